/*
 * Builds the ScreenCastError values for a screen cast conversation that fails. Each function picks
 * a ScreenCastFailure kind and an English message that says what to do. The screen sharing texts
 * are written out in each function rather than taken from a table, and the word "screen" is fixed
 * in them. No state is shared between the functions.
 */
#include "platform/portal/ScreenCastErrors.h"

namespace ostrel::platform::portal {

namespace {

ScreenCastError failure(ScreenCastFailure kind, std::string message) { return {kind, std::move(message)}; }

// Rounds up to whole seconds: 2001 ms gives (2001 + 999) / 1000 = 3, so "3 s".
std::string seconds(std::chrono::milliseconds bound) {
  return std::to_string((bound.count() + 999) / 1000) + " s";
}

}  // namespace

// The reason sits in parentheses. The failure is reported as PortalMissing, the same kind as an
// absent portal.
ScreenCastError noSessionBusError(const std::string& reason) {
  return failure(ScreenCastFailure::PortalMissing,
                 "Cannot reach the D-Bus session bus (" + reason +
                     "); screen capture on Wayland goes through the desktop portal, which needs it.");
}

// A portal name with no owner is tested first; then a missing method, interface or object;
// anything else is Refused, with the step and the error's text.
ScreenCastError callError(const BusError& error, const char* step) {
  if (error.name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
      error.name == "org.freedesktop.DBus.Error.NameHasNoOwner")
    return failure(ScreenCastFailure::PortalMissing,
                   "No desktop portal answers on the session bus: install xdg-desktop-portal and the portal "
                   "backend of your desktop.");
  // These are the three names that mean the portal lacks the screen cast interface rather than
  // failing a call.
  if (error.name == "org.freedesktop.DBus.Error.UnknownMethod" ||
      error.name == "org.freedesktop.DBus.Error.UnknownInterface" ||
      error.name == "org.freedesktop.DBus.Error.UnknownObject")
    return noScreenCastError();
  return failure(ScreenCastFailure::Refused,
                 std::string("The desktop portal refused ") + step + ": " + error.text() + ".");
}

ScreenCastError noScreenCastError() {
  return failure(ScreenCastFailure::PortalMissing,
                 "The desktop portal offers no screen capture: install the portal backend of your desktop "
                 "(xdg-desktop-portal-gnome, -kde or -wlr, for example).");
}

// This is used when the method call itself got no reply within the bound, as opposed to its later
// Response.
ScreenCastError callTimeoutError(const char* step, std::chrono::milliseconds bound) {
  return failure(ScreenCastFailure::TimedOut, std::string("The desktop portal did not answer ") + step +
                                                  " within " + seconds(bound) +
                                                  "; it may be stuck (restarting the session helps).");
}

// When dialog is set the step is not shown, since the wait was for a person and not for the
// portal.
ScreenCastError responseTimeoutError(const char* step, std::chrono::milliseconds bound, bool dialog) {
  if (dialog)
    return failure(ScreenCastFailure::TimedOut, "Nobody answered the screen sharing dialog within " +
                                                    seconds(bound) + "; start again and choose a screen.");
  return failure(ScreenCastFailure::TimedOut, std::string("The desktop portal did not finish ") + step +
                                                  " within " + seconds(bound) +
                                                  "; it may be stuck (restarting the session helps).");
}

// Only code 1 means the user cancelled; any other code, including an unexpected one, becomes
// Refused.
ScreenCastError responseError(uint32_t code, const char* step) {
  if (code == 1)
    return failure(ScreenCastFailure::Cancelled,
                   "Screen sharing was cancelled in the desktop's dialog; start again and allow it to record "
                   "the screen.");
  return failure(ScreenCastFailure::Refused, std::string("The desktop portal refused screen sharing (") +
                                                 step + " ended with an error); its log may say why.");
}

// Used when the caller asked to stop while a reply or Response was awaited.
ScreenCastError interruptedError() {
  return failure(ScreenCastFailure::Interrupted, "Screen sharing was stopped before it began.");
}

// The step is placed after the possessive, for example "The desktop portal's AddMatch failed:
// ...".
ScreenCastError brokenError(const char* step, const BusError& error) {
  return failure(ScreenCastFailure::Refused,
                 std::string("The desktop portal's ") + step + " failed: " + error.text() + ".");
}

// The missing part is named as given, such as "a connection".
ScreenCastError incompleteAnswerError(const char* step, const char* missing) {
  return failure(ScreenCastFailure::Refused, std::string("The desktop portal answered ") + step +
                                                 " without " + missing + "; it may be too old or broken.");
}

// Used when Start succeeded but listed no streams.
ScreenCastError noScreenChosenError() {
  return failure(ScreenCastFailure::Refused,
                 "The desktop portal started screen sharing without any screen in it; choose a monitor in "
                 "the dialog.");
}

// The error's text goes in parentheses before the advice about the services.
ScreenCastError noPipeWireError(const BusError& error) {
  return failure(ScreenCastFailure::Refused, "The desktop portal could not connect to PipeWire (" +
                                                 error.text() +
                                                 "); check that the pipewire and wireplumber services run.");
}

}  // namespace ostrel::platform::portal
