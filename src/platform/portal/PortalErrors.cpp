/*
 * Builds the PortalError values a portal conversation ends with when it fails. Each function picks
 * a PortalFailure kind and composes an English message from the step name, the bus error or the
 * time bound its caller passes in. Wording that depends on the feature comes from one of two
 * function-local tables, which wordsFor chooses between. The functions share no state beyond those
 * tables, which are built once on first use and never change.
 */
#include "platform/portal/PortalErrors.h"

namespace ostrel::platform::portal {

namespace {

PortalError failure(PortalFailure kind, std::string message) { return {kind, std::move(message)}; }

// Rounds up to whole seconds, so a bound is never shown shorter than it was: 1500 ms gives (1500 +
// 999) / 1000 = 2, so "2 s"; 1000 ms gives "1 s"; 0 ms gives "0 s".
std::string seconds(std::chrono::milliseconds bound) {
  return std::to_string((bound.count() + 999) / 1000) + " s";
}

// What the user reads about each feature.
struct FeatureWords {
  // The fields are positional: the aggregate initialisers in wordsFor fill them in declaration
  // order, so reordering fields here silently swaps the texts.
  const char* name;  // as it stands inside a sentence
  const char* dialog;
  const char* needs;        // why the session bus matters
  const char* missing;      // what to do when the portal does not offer it
  const char* cancelled;    // after a no in the dialog
  const char* unanswered;   // what to do after a dialog nobody answered
  const char* interrupted;  // the caller stopped waiting
};

// Any feature other than GlobalShortcuts gets the screen cast words. The statics are built once,
// and C++ guards their first construction against concurrent callers. The returned reference stays
// valid for the rest of the program.
const FeatureWords& wordsFor(PortalFeature feature) {
  static const FeatureWords screenCast{
      "screen sharing",
      "the screen sharing dialog",
      "screen capture on Wayland goes through the desktop portal, which needs it",
      "The desktop portal offers no screen capture: install the portal backend of your desktop "
      "(xdg-desktop-portal-gnome, -kde or -wlr, for example).",
      "Screen sharing was cancelled in the desktop's dialog; start again and allow it to record the screen.",
      "start again and choose a screen",
      "Screen sharing was stopped before it began."};
  static const FeatureWords shortcuts{
      "global shortcuts",
      "the shortcuts dialog",
      "global shortcuts on Wayland go through the desktop portal, which needs it",
      "The desktop portal offers no global shortcuts (KDE Plasma 5.27 and GNOME 48 or later do); use the "
      "program's window or tray icon instead.",
      "The global shortcuts were cancelled in the desktop's dialog; set them again and accept them.",
      "set them again and accept them",
      "Setting the global shortcuts was stopped before it finished."};
  return feature == PortalFeature::GlobalShortcuts ? shortcuts : screenCast;
}

}  // namespace

// The reason goes in parentheses in the middle of the sentence, and the feature's needs text
// finishes it. This failure is reported as PortalMissing, like an absent portal.
PortalError noSessionBusError(const std::string& reason, PortalFeature feature) {
  return failure(PortalFailure::PortalMissing,
                 "Cannot reach the D-Bus session bus (" + reason + "); " + wordsFor(feature).needs + ".");
}

// Names are compared exactly, so an error with an empty name matches none of the three.
bool isUnknownMethod(const BusError& error) {
  return error.name == "org.freedesktop.DBus.Error.UnknownMethod" ||
         error.name == "org.freedesktop.DBus.Error.UnknownInterface" ||
         error.name == "org.freedesktop.DBus.Error.UnknownObject";
}

// An unowned portal name is tested first, then a missing method or interface; anything else
// becomes Refused. For example, step "CreateSession" with an access error gives "The desktop
// portal refused CreateSession: " followed by the error's text.
PortalError callError(const BusError& error, const char* step, PortalFeature feature) {
  if (error.name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
      error.name == "org.freedesktop.DBus.Error.NameHasNoOwner")
    return failure(PortalFailure::PortalMissing,
                   "No desktop portal answers on the session bus: install xdg-desktop-portal and the portal "
                   "backend of your desktop.");
  if (isUnknownMethod(error)) return missingFeatureError(feature);
  return failure(PortalFailure::Refused,
                 std::string("The desktop portal refused ") + step + ": " + error.text() + ".");
}

// The missing text is a full sentence of its own, so it is used as it stands.
PortalError missingFeatureError(PortalFeature feature) {
  return failure(PortalFailure::PortalMissing, wordsFor(feature).missing);
}

// For example, step "CreateSession" and a bound of 25000 ms give "The desktop portal did not
// answer CreateSession within 25 s; ...".
PortalError callTimeoutError(const char* step, std::chrono::milliseconds bound) {
  return failure(PortalFailure::TimedOut, std::string("The desktop portal did not answer ") + step +
                                              " within " + seconds(bound) +
                                              "; it may be stuck (restarting the session helps).");
}

// With dialog set, the step is not used and the words come from the feature. For screen sharing
// with 120000 ms, that gives "Nobody answered the screen sharing dialog within 120 s; start again
// and choose a screen." Without dialog, the feature is not used.
PortalError responseTimeoutError(const char* step, std::chrono::milliseconds bound, bool dialog,
                                 PortalFeature feature) {
  if (dialog)
    return failure(PortalFailure::TimedOut, std::string("Nobody answered ") + wordsFor(feature).dialog +
                                                " within " + seconds(bound) + "; " +
                                                wordsFor(feature).unanswered + ".");
  return failure(PortalFailure::TimedOut, std::string("The desktop portal did not finish ") + step +
                                              " within " + seconds(bound) +
                                              "; it may be stuck (restarting the session helps).");
}

// Only code 1 counts as Cancelled; every other code becomes Refused, and the number itself never
// appears in the message.
PortalError responseError(uint32_t code, const char* step, PortalFeature feature) {
  const FeatureWords& words = wordsFor(feature);
  if (code == 1) return failure(PortalFailure::Cancelled, words.cancelled);
  return failure(PortalFailure::Refused, std::string("The desktop portal refused ") + words.name + " (" +
                                             step + " ended with an error); its log may say why.");
}

PortalError interruptedError(PortalFeature feature) {
  return failure(PortalFailure::Interrupted, wordsFor(feature).interrupted);
}

// The same wording serves both features, since it names only the step and the bus error.
PortalError brokenError(const char* step, const BusError& error) {
  return failure(PortalFailure::Refused,
                 std::string("The desktop portal's ") + step + " failed: " + error.text() + ".");
}

// Both strings are placed as given, for example step "CreateSession" with missing "a session
// handle".
PortalError incompleteAnswerError(const char* step, const char* missing) {
  return failure(PortalFailure::Refused, std::string("The desktop portal answered ") + step + " without " +
                                             missing + "; it may be too old or broken.");
}

// The wording is about screens only, so only the screen cast flow has use for it.
PortalError noScreenChosenError() {
  return failure(PortalFailure::Refused,
                 "The desktop portal started screen sharing without any screen in it; choose a monitor in "
                 "the dialog.");
}

PortalError noPipeWireError(const BusError& error) {
  return failure(PortalFailure::Refused, "The desktop portal could not connect to PipeWire (" + error.text() +
                                             "); check that the pipewire and wireplumber services run.");
}

}  // namespace ostrel::platform::portal
