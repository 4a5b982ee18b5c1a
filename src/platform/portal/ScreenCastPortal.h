#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/UniqueFd.h"
#include "platform/portal/PortalError.h"

// Asks the desktop portal (org.freedesktop.portal.ScreenCast on the session
// bus) for the user's monitors as PipeWire streams. Plain D-Bus, no toolkit:
// the command line uses it as well as the desktop program.
namespace ostrel::platform::portal {

// One shared monitor: its PipeWire node, and where it sits on the desktop in
// logical coordinates. The portal may leave out position and size; they are
// 0 then (a size that is not positive is reported as 0 × 0 too).
struct PortalStream {
  uint32_t nodeId = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PortalStream&) const = default;
};

using ScreenCastFailure = PortalFailure;
using ScreenCastError = PortalError;

struct ScreenCastOptions {
  // The bus to find the portal on; empty is the user's session bus
  // ($DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus).
  std::string busAddress;
  // Where the portal's restore token is kept between runs, so the share
  // dialog appears only the first time; empty keeps none.
  std::filesystem::path restoreTokenFile;
  // Bound for each portal call that needs no human.
  std::chrono::milliseconds callTimeout{10000};
  // Bound for the share dialog, which a person answers.
  std::chrono::milliseconds dialogTimeout{120000};
  // Asked at least every 100 ms, and whenever a signal interrupts a wait;
  // true ends the wait with ScreenCastFailure::Interrupted (a SIGINT
  // handler's flag belongs here).
  std::function<bool()> interrupted;
};

// $XDG_STATE_HOME/ostrel/screencast-restore-token (~/.local/state/... when
// unset); empty when there is no home to put it in.
std::filesystem::path defaultRestoreTokenFile();

// A running screen cast. It owns the bus connection and the portal session:
// dropping it closes the session, and the portal stops the streams.
class ScreenCastSession {
 public:
  virtual ~ScreenCastSession() = default;

  const std::vector<PortalStream>& streams() const { return streams_; }
  // True when the cursor comes as PipeWire cursor metadata, false when it is
  // drawn into the pictures (or absent, where the portal offers neither).
  bool cursorAsMetadata() const { return cursorAsMetadata_; }
  // The connection to PipeWire that sees only the shared streams, for
  // pw_context_connect_fd (which takes the descriptor over). Empty once taken.
  UniqueFd takePipeWireFd() { return std::move(pipeWireFd_); }

 protected:
  ScreenCastSession() = default;
  std::vector<PortalStream> streams_;
  bool cursorAsMetadata_ = false;
  UniqueFd pipeWireFd_;
};

// Runs the whole portal conversation: CreateSession, SelectSources (monitors,
// several allowed, cursor as metadata where offered, else embedded; persistent
// with last run's restore token), Start (the share dialog), OpenPipeWireRemote.
// Every wait is bounded. Null, with `error` filled, when it fails; the portal
// session is closed again then.
std::unique_ptr<ScreenCastSession> openScreenCast(const ScreenCastOptions& options, ScreenCastError& error);

}  // namespace ostrel::platform::portal
