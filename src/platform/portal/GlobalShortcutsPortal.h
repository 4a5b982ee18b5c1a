#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/portal/PortalError.h"

// System-wide shortcuts where the desktop hands them out through its portal
// (org.freedesktop.portal.GlobalShortcuts on the session bus), as Wayland
// desktops do: the program names what a shortcut does and proposes keys; the
// desktop decides, often in a dialog of its own, and says when one is pressed.
namespace ostrel::platform::portal {

// A shortcut as the program asks for it.
struct ShortcutRequest {
  std::string id;           // kept the same from run to run: the desktop files the user's choice under it
  std::string description;  // what it does, shown by the desktop
  std::string preferredTrigger;  // keys in the XDG shortcuts notation ("CTRL+ALT+F9"); empty: none
};

// A shortcut the desktop bound, with how it is triggered in the desktop's
// words; empty when the desktop left it without keys.
struct BoundShortcut {
  std::string id;
  std::string triggerDescription;
  bool operator==(const BoundShortcut&) const = default;
};

struct GlobalShortcutsOptions {
  // The bus to find the portal on; empty is the user's session bus.
  std::string busAddress;
  // Made known to portals that have org.freedesktop.host.portal.Registry
  // (the base name of the program's .desktop file), so the desktop shows
  // the program's name; older portals guess it themselves.
  std::string applicationId;
  std::chrono::milliseconds callTimeout{10000};
  // Bound for the desktop's dialog when binding, which a person answers.
  std::chrono::milliseconds dialogTimeout{120000};
};

// The program's shortcuts at the portal. It owns its bus connection: the
// portal forgets a program's shortcuts when it leaves the bus.
class GlobalShortcutsSession {
 public:
  // Null, with `error` filled, when there is no portal or it offers no
  // global shortcuts (PortalFailure::PortalMissing) or it fails.
  static std::unique_ptr<GlobalShortcutsSession> open(const GlobalShortcutsOptions& options,
                                                      PortalError& error);
  virtual ~GlobalShortcutsSession() = default;

  // Asks for `shortcuts`, in place of all asked for before; the desktop may
  // show a dialog first. The ones it bound (possibly to other keys, possibly
  // fewer than asked), or nothing with `error` filled. An empty list lets go
  // of every shortcut.
  virtual std::optional<std::vector<BoundShortcut>> bind(const std::vector<ShortcutRequest>& shortcuts,
                                                         PortalError& error) = 0;

  // Watch this for readability, then call takeActivated.
  virtual int fileDescriptor() const = 0;
  // The ids of the shortcuts pressed since the last call, in order.
  virtual std::vector<std::string> takeActivated() = 0;
  // The bus connection is gone: nothing more will arrive.
  virtual bool broken() const = 0;

 protected:
  GlobalShortcutsSession() = default;
};

}  // namespace ostrel::platform::portal
