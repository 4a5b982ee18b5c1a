#include "platform/portal/ScreenCastPortal.h"

#include <fcntl.h>

#include <atomic>
#include <random>

#include "platform/portal/PortalConnection.h"
#include "platform/portal/RestoreTokenFile.h"

namespace ostrel::platform::portal {

namespace {

constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";
constexpr uint32_t kMonitorSources = 1;
constexpr uint32_t kCursorEmbedded = 2;
constexpr uint32_t kCursorMetadata = 4;
constexpr uint32_t kPersistUntilRevoked = 2;
// Restore tokens and persist_mode came with version 4 of the interface.
constexpr uint32_t kFirstPersistingVersion = 4;

// Request and session tokens must be unique on this connection and should be
// hard to guess for other clients; a counter and a random part give both.
std::string newToken(const char* kind) {
  static std::atomic<unsigned> counter{0};
  static const unsigned salt = std::random_device{}();
  return std::string("ostrel_") + kind + "_" + std::to_string(salt) + "_" + std::to_string(++counter);
}

ScreenCastError failure(ScreenCastFailure kind, std::string message) { return {kind, std::move(message)}; }

std::string seconds(std::chrono::milliseconds bound) {
  return std::to_string((bound.count() + 999) / 1000) + " s";
}

ScreenCastError noScreenCastError() {
  return failure(ScreenCastFailure::PortalMissing,
                 "The desktop portal offers no screen capture: install the portal backend of your desktop "
                 "(xdg-desktop-portal-gnome, -kde or -wlr, for example).");
}

ScreenCastError interruptedError() {
  return failure(ScreenCastFailure::Interrupted, "Screen sharing was stopped before it began.");
}

ScreenCastError brokenError(const char* step, const BusError& error) {
  return failure(ScreenCastFailure::Refused,
                 std::string("The desktop portal's ") + step + " failed: " + error.text() + ".");
}

// The session as handed to the caller: the connection must live as long as
// the session, since the portal ends a session whose owner leaves the bus.
class PortalSession final : public ScreenCastSession {
 public:
  PortalSession(std::unique_ptr<PortalConnection> connection, std::string handle,
                std::vector<PortalStream> streams, bool cursorAsMetadata, UniqueFd pipeWireFd)
      : connection_(std::move(connection)), handle_(std::move(handle)) {
    streams_ = std::move(streams);
    cursorAsMetadata_ = cursorAsMetadata;
    pipeWireFd_ = std::move(pipeWireFd);
  }
  ~PortalSession() override { connection_->sendClose(handle_, "org.freedesktop.portal.Session"); }

 private:
  std::unique_ptr<PortalConnection> connection_;
  std::string handle_;
};

// One run of the portal conversation; `error` holds why it stopped.
class ScreenCastRequest {
 public:
  explicit ScreenCastRequest(const ScreenCastOptions& options)
      : options_(options), connection_(std::make_unique<PortalConnection>()) {}

  std::unique_ptr<ScreenCastSession> run(ScreenCastError& error) {
    std::unique_ptr<ScreenCastSession> session = runSteps();
    error = error_;
    // A session that got no further is closed again, so no dialog or stream lingers.
    if (!session && !sessionHandle_.empty())
      connection_->sendClose(sessionHandle_, "org.freedesktop.portal.Session");
    return session;
  }

 private:
  std::unique_ptr<ScreenCastSession> runSteps() {
    std::string reason;
    if (!connection_->connect(options_.busAddress, reason)) {
      error_ = failure(ScreenCastFailure::PortalMissing,
                       "Cannot reach the D-Bus session bus (" + reason +
                           "); screen capture on Wayland goes through the desktop portal, which needs it.");
      return nullptr;
    }
    connection_->setInterruptCheck(options_.interrupted);
    if (!readProperties() || !connection_->watchResponses(reason)) {
      if (error_.kind == ScreenCastFailure::None)
        error_ = failure(ScreenCastFailure::Refused, "Cannot watch the desktop portal's answers: " + reason);
      return nullptr;
    }
    if (!createSession() || !selectSources() || !start()) return nullptr;
    UniqueFd pipeWireFd = openPipeWireRemote();
    if (!pipeWireFd) return nullptr;
    auto session =
        std::make_unique<PortalSession>(std::move(connection_), sessionHandle_, std::move(streams_),
                                        cursorMode_ == kCursorMetadata, std::move(pipeWireFd));
    sessionHandle_.clear();
    return session;
  }

  bool readProperties() {
    MessagePtr message = connection_->newCall("org.freedesktop.DBus.Properties", "GetAll");
    if (message) sd_bus_message_append(message.get(), "s", kScreenCast);
    PortalConnection::CallResult result = connection_->call(std::move(message), options_.callTimeout);
    if (!finishedCall(result, "GetAll")) {
      // A portal without the interface answers "no such interface" (InvalidArgs).
      if (error_.kind == ScreenCastFailure::Refused && result.end == WaitEnd::Done)
        error_ = noScreenCastError();
      return false;
    }
    uint32_t cursorModes = 0;
    if (!readScreenCastProperties(result.reply.get(), version_, cursorModes) || version_ == 0) {
      error_ = noScreenCastError();
      return false;
    }
    cursorMode_ = (cursorModes & kCursorMetadata)   ? kCursorMetadata
                  : (cursorModes & kCursorEmbedded) ? kCursorEmbedded
                                                    : 0;
    return true;
  }

  bool createSession() {
    MessagePtr message = connection_->newCall(kScreenCast, "CreateSession");
    const std::string token = newToken("request");
    if (message)
      sd_bus_message_append(message.get(), "a{sv}", 2, "handle_token", "s", token.c_str(),
                            "session_handle_token", "s", newToken("session").c_str());
    PortalResults results;
    if (!request(std::move(message), "CreateSession", options_.callTimeout, results)) return false;
    if (results.sessionHandle.empty()) {
      error_ = failure(ScreenCastFailure::Refused,
                       "The desktop portal created a screen cast session without "
                       "naming it; it may be too old or broken.");
      return false;
    }
    sessionHandle_ = results.sessionHandle;
    return true;
  }

  bool selectSources() {
    MessagePtr message = connection_->newCall(kScreenCast, "SelectSources");
    if (!message) return request(nullptr, "SelectSources", options_.callTimeout, ignored_);
    const std::string token = newToken("request");
    const bool persist = version_ >= kFirstPersistingVersion;
    const std::string restoreToken = persist ? loadRestoreToken(options_.restoreTokenFile) : std::string();
    // Integer options are `u`: the portal refuses an `i` where it wants one.
    sd_bus_message_append(message.get(), "o", sessionHandle_.c_str());
    sd_bus_message_open_container(message.get(), 'a', "{sv}");
    sd_bus_message_append(message.get(), "{sv}", "handle_token", "s", token.c_str());
    sd_bus_message_append(message.get(), "{sv}", "types", "u", kMonitorSources);
    sd_bus_message_append(message.get(), "{sv}", "multiple", "b", 1);
    if (cursorMode_ != 0) sd_bus_message_append(message.get(), "{sv}", "cursor_mode", "u", cursorMode_);
    if (persist) sd_bus_message_append(message.get(), "{sv}", "persist_mode", "u", kPersistUntilRevoked);
    if (!restoreToken.empty())
      sd_bus_message_append(message.get(), "{sv}", "restore_token", "s", restoreToken.c_str());
    sd_bus_message_close_container(message.get());
    return request(std::move(message), "SelectSources", options_.callTimeout, ignored_);
  }

  bool start() {
    MessagePtr message = connection_->newCall(kScreenCast, "Start");
    const std::string token = newToken("request");
    if (message)
      sd_bus_message_append(message.get(), "osa{sv}", sessionHandle_.c_str(), "", 1, "handle_token", "s",
                            token.c_str());
    PortalResults results;
    if (!request(std::move(message), "Start", options_.dialogTimeout, results, true)) return false;
    // Tokens are good once: keep the newest, or the next run shows the dialog again.
    if (!results.restoreToken.empty()) saveRestoreToken(options_.restoreTokenFile, results.restoreToken);
    if (results.streams.empty()) {
      error_ = failure(ScreenCastFailure::Refused,
                       "The desktop portal started screen sharing without any "
                       "screen in it; choose a monitor in the dialog.");
      return false;
    }
    streams_ = std::move(results.streams);
    return true;
  }

  UniqueFd openPipeWireRemote() {
    MessagePtr message = connection_->newCall(kScreenCast, "OpenPipeWireRemote");
    if (message) sd_bus_message_append(message.get(), "oa{sv}", sessionHandle_.c_str(), 0);
    PortalConnection::CallResult result = connection_->call(std::move(message), options_.callTimeout);
    if (result.end == WaitEnd::Done && !result.reply) {
      error_ = failure(ScreenCastFailure::Refused,
                       "The desktop portal could not connect to PipeWire (" + result.error.text() +
                           "); check that the pipewire and wireplumber services run.");
      return {};
    }
    if (!finishedCall(result, "OpenPipeWireRemote")) return {};
    int fd = -1;
    if (sd_bus_message_read_basic(result.reply.get(), 'h', &fd) < 0 || fd < 0) {
      error_ = failure(ScreenCastFailure::Refused,
                       "The desktop portal answered OpenPipeWireRemote without a "
                       "connection.");
      return {};
    }
    // The descriptor belongs to the reply message; the stream gets a copy of its own.
    UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
    if (!copy)
      error_ = failure(ScreenCastFailure::Refused, "Out of file descriptors for the PipeWire connection.");
    return copy;
  }

  // Makes a portal call that answers with a request, then waits for the request's Response.
  // `dialog`: the Response waits for a person, not for the portal.
  bool request(MessagePtr message, const char* step, std::chrono::milliseconds responseBound,
               PortalResults& results, bool dialog = false) {
    PortalConnection::CallResult call = connection_->call(std::move(message), options_.callTimeout);
    if (!finishedCall(call, step)) return false;
    const char* handle = nullptr;
    if (sd_bus_message_read_basic(call.reply.get(), 'o', &handle) < 0 || !handle) {
      error_ = failure(ScreenCastFailure::Refused,
                       std::string("The desktop portal answered ") + step + " without a request handle.");
      return false;
    }
    const std::string requestHandle = handle;
    PortalConnection::ResponseResult response = connection_->waitForResponse(requestHandle, responseBound);
    if (response.end != WaitEnd::Done) {
      // Take the dialog off the screen: nobody waits for its answer any more.
      connection_->sendClose(requestHandle, "org.freedesktop.portal.Request");
      if (response.end == WaitEnd::Interrupted) {
        error_ = interruptedError();
      } else if (response.end == WaitEnd::TimedOut) {
        error_ =
            dialog ? failure(ScreenCastFailure::TimedOut,
                             "Nobody answered the screen sharing dialog within " + seconds(responseBound) +
                                 "; start again and choose a screen.")
                   : failure(ScreenCastFailure::TimedOut, std::string("The desktop portal did not finish ") +
                                                              step + " within " + seconds(responseBound) +
                                                              "; it may be stuck (restarting the session "
                                                              "helps).");
      } else {
        error_ = brokenError(step, response.error);
      }
      return false;
    }
    results = std::move(response.results);
    if (results.code == 0) return true;
    if (results.code == 1) {
      error_ = failure(ScreenCastFailure::Cancelled,
                       "Screen sharing was cancelled in the desktop's dialog; start again and allow it to "
                       "record the screen.");
    } else {
      error_ =
          failure(ScreenCastFailure::Refused, std::string("The desktop portal refused screen sharing (") +
                                                  step + " ended with an error); its log may say why.");
    }
    return false;
  }

  // True for a call that got its reply; otherwise sets `error_` from how it ended.
  bool finishedCall(const PortalConnection::CallResult& result, const char* step) {
    switch (result.end) {
      case WaitEnd::Done:
        if (result.reply) return true;
        error_ = callError(result.error, step);
        return false;
      case WaitEnd::TimedOut:
        error_ =
            failure(ScreenCastFailure::TimedOut, std::string("The desktop portal did not answer ") + step +
                                                     " within " + seconds(options_.callTimeout) +
                                                     "; it may be stuck (restarting the session helps).");
        return false;
      case WaitEnd::Interrupted:
        error_ = interruptedError();
        return false;
      case WaitEnd::Broken:
        break;
    }
    error_ = brokenError(step, result.error);
    return false;
  }

  static ScreenCastError callError(const BusError& error, const char* step) {
    if (error.name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
        error.name == "org.freedesktop.DBus.Error.NameHasNoOwner")
      return failure(ScreenCastFailure::PortalMissing,
                     "No desktop portal answers on the session bus: install xdg-desktop-portal and the "
                     "portal backend of your desktop.");
    if (error.name == "org.freedesktop.DBus.Error.UnknownMethod" ||
        error.name == "org.freedesktop.DBus.Error.UnknownInterface" ||
        error.name == "org.freedesktop.DBus.Error.UnknownObject")
      return noScreenCastError();
    return failure(ScreenCastFailure::Refused,
                   std::string("The desktop portal refused ") + step + ": " + error.text() + ".");
  }

  const ScreenCastOptions& options_;
  std::unique_ptr<PortalConnection> connection_;
  ScreenCastError error_;
  uint32_t version_ = 0;
  uint32_t cursorMode_ = 0;
  std::string sessionHandle_;
  std::vector<PortalStream> streams_;
  PortalResults ignored_;
};

}  // namespace

std::unique_ptr<ScreenCastSession> openScreenCast(const ScreenCastOptions& options, ScreenCastError& error) {
  error = {};
  return ScreenCastRequest(options).run(error);
}

}  // namespace ostrel::platform::portal
