#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/portal/GlobalShortcutsPortal.h"
#include "platform/portal/ScreenCastPortal.h"

namespace ostrel::platform::portal {

// What a Request::Response signal carries that the program uses. Each call
// fills only some of it: CreateSession the session handle, the screen
// cast's Start the streams and the restore token, BindShortcuts the shortcuts.
struct PortalResults {
  uint32_t code = 2;  // 0 granted, 1 cancelled by the user, 2 ended otherwise
  std::string sessionHandle;
  std::vector<PortalStream> streams;
  std::string restoreToken;
  // Absent when the Response did not list them (some portals answer without).
  std::optional<std::vector<BoundShortcut>> shortcuts;
};

// Reads the `u` response code and the `a{sv}` results of a Response signal.
// Entries of unexpected types are skipped, as the portal is free to add
// more; false only when the message itself does not have that shape.
bool readPortalResults(sd_bus_message* message, PortalResults& results);

// Reads a `a{sv}` of properties, taking the two `u` ones the flow needs;
// absent ones stay as they are.
bool readScreenCastProperties(sd_bus_message* message, uint32_t& version, uint32_t& cursorModes);

}  // namespace ostrel::platform::portal
