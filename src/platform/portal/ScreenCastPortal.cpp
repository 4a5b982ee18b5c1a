/*
 * Runs the screen cast conversation with the desktop portal. It connects to the bus, reads the
 * interface's properties and subscribes to responses, then calls CreateSession, SelectSources,
 * Start and OpenPipeWireRemote, each only after the one before it succeeded. ScreenCastRequest
 * keeps the connection, session handle and streams between steps, and errors are recorded through
 * PortalCalls, from which run copies them out. On success these move into a PortalSession whose
 * destructor closes the session. On failure, run closes any session already created.
 */
#include "platform/portal/ScreenCastPortal.h"

#include <fcntl.h>

#include "platform/portal/PortalCalls.h"
#include "platform/portal/PortalConnection.h"
#include "platform/portal/PortalErrors.h"
#include "platform/portal/RestoreTokenFile.h"

namespace ostrel::platform::portal {

namespace {

constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";
// This is the portal's source-type bit for monitors; the cursor mode bits are 2 for a cursor drawn
// into the frames and 4 for a cursor sent as metadata.
constexpr uint32_t kMonitorSources = 1;
constexpr uint32_t kCursorEmbedded = 2;
constexpr uint32_t kCursorMetadata = 4;
// This persist_mode value keeps the permission until the user revokes it.
constexpr uint32_t kPersistUntilRevoked = 2;
// Restore tokens and persist_mode came with version 4 of the interface.
constexpr uint32_t kFirstPersistingVersion = 4;

// The session as handed to the caller: the connection must live as long as
// the session, since the portal ends a session whose owner leaves the bus.
class PortalSession final : public ScreenCastSession {
 public:
  // The streams, cursor flag and descriptor are inherited from ScreenCastSession, so they are
  // assigned in the body rather than in the initialiser list.
  PortalSession(std::unique_ptr<PortalConnection> connection, std::string handle,
                std::vector<PortalStream> streams, bool cursorAsMetadata, UniqueFd pipeWireFd)
      : connection_(std::move(connection)), handle_(std::move(handle)) {
    streams_ = std::move(streams);
    cursorAsMetadata_ = cursorAsMetadata;
    pipeWireFd_ = std::move(pipeWireFd);
  }
  // The close is sent on the same connection that made the session, before that connection is
  // destroyed.
  ~PortalSession() override { connection_->sendClose(handle_, "org.freedesktop.portal.Session"); }

 private:
  std::unique_ptr<PortalConnection> connection_;
  std::string handle_;
};

// One run of the portal conversation; `error` holds why it stopped.
class ScreenCastRequest {
 public:
  // connection_ is declared before calls_, so it is already built when calls_ binds to it.
  // options_ is kept by reference, so options must outlive the request.
  explicit ScreenCastRequest(const ScreenCastOptions& options)
      : options_(options),
        connection_(std::make_unique<PortalConnection>()),
        // Refers to the connection itself, which stays where it is when the
        // session takes it over at the end.
        calls_(*connection_, PortalFeature::ScreenCast, options.callTimeout) {}

  // sessionHandle_ is non-empty here only when a session was created but not handed over, because
  // runSteps clears it on success.
  std::unique_ptr<ScreenCastSession> run(ScreenCastError& error) {
    std::unique_ptr<ScreenCastSession> session = runSteps();
    error = calls_.error();
    // A session that got no further is closed again, so no dialog or stream lingers.
    if (!session && !sessionHandle_.empty())
      connection_->sendClose(sessionHandle_, "org.freedesktop.portal.Session");
    return session;
  }

 private:
  std::unique_ptr<ScreenCastSession> runSteps() {
    std::string reason;
    if (!connection_->connect(options_.busAddress, reason)) {
      calls_.fail(noSessionBusError(reason, PortalFeature::ScreenCast));
      return nullptr;
    }
    connection_->setInterruptCheck(options_.interrupted);
    // A failing readProperties records its own error, but watchResponses only fills reason; the
    // kind check keeps the first error and adds the AddMatch one only when none is set.
    if (!readProperties() || !connection_->watchResponses(reason)) {
      if (calls_.error().kind == PortalFailure::None) calls_.fail(brokenError("AddMatch", {"", reason}));
      return nullptr;
    }
    if (!createSession() || !selectSources() || !start()) return nullptr;
    UniqueFd pipeWireFd = openPipeWireRemote();
    if (!pipeWireFd) return nullptr;
    // After this move connection_ is null; calls_ still refers to the same connection object, now
    // owned by the session.
    auto session =
        std::make_unique<PortalSession>(std::move(connection_), sessionHandle_, std::move(streams_),
                                        cursorMode_ == kCursorMetadata, std::move(pipeWireFd));
    // Cleared so that run does not close the session it has just handed over.
    sessionHandle_.clear();
    return session;
  }

  bool readProperties() {
    const MessagePtr properties = calls_.interfaceProperties(kScreenCast);
    if (!properties) return false;
    uint32_t cursorModes = 0;
    // version_ starts at 0 and stays 0 when the property is absent, so a portal without it counts
    // as having no screen cast.
    if (!readScreenCastProperties(properties.get(), version_, cursorModes) || version_ == 0) {
      calls_.fail(missingFeatureError(PortalFeature::ScreenCast));
      return false;
    }
    // Metadata is preferred over an embedded cursor, which is preferred over none. For example,
    // modes 7 give 4, modes 3 give 2, and modes 1 give 0, so no cursor_mode is sent.
    cursorMode_ = (cursorModes & kCursorMetadata)   ? kCursorMetadata
                  : (cursorModes & kCursorEmbedded) ? kCursorEmbedded
                                                    : 0;
    return true;
  }

  bool createSession() {
    sessionHandle_ = calls_.createSession(kScreenCast);
    return !sessionHandle_.empty();
  }

  bool selectSources() {
    MessagePtr message = connection_->newCall(kScreenCast, "SelectSources");
    if (!message) return calls_.request(nullptr, "SelectSources", options_.callTimeout, ignored_);
    const std::string token = newPortalToken("request");
    // Restore tokens are loaded and persist_mode is sent only from version 4 on; an empty token is
    // left out of the options.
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
    // No dialog is expected here, so the call timeout also bounds the wait for the Response, whose
    // contents go unread.
    return calls_.request(std::move(message), "SelectSources", options_.callTimeout, ignored_);
  }

  bool start() {
    MessagePtr message = connection_->newCall(kScreenCast, "Start");
    const std::string token = newPortalToken("request");
    // The arguments are the session, an empty parent window, and an options dictionary with one
    // entry.
    if (message)
      sd_bus_message_append(message.get(), "osa{sv}", sessionHandle_.c_str(), "", 1, "handle_token", "s",
                            token.c_str());
    PortalResults results;
    // Start may show the user a dialog, so it waits for the dialog bound and passes the dialog
    // flag that selects the wording for a timeout.
    if (!calls_.request(std::move(message), "Start", options_.dialogTimeout, results, true)) return false;
    // Tokens are good once: keep the newest, or the next run shows the dialog again.
    if (!results.restoreToken.empty()) saveRestoreToken(options_.restoreTokenFile, results.restoreToken);
    if (results.streams.empty()) {
      calls_.fail(noScreenChosenError());
      return false;
    }
    streams_ = std::move(results.streams);
    return true;
  }

  UniqueFd openPipeWireRemote() {
    MessagePtr message = connection_->newCall(kScreenCast, "OpenPipeWireRemote");
    // The options dictionary is empty, so its entry count is 0.
    if (message) sd_bus_message_append(message.get(), "oa{sv}", sessionHandle_.c_str(), 0);
    PortalConnection::CallResult result = calls_.call(std::move(message));
    // A call that ended without a reply is taken as PipeWire being unreachable; other outcomes are
    // left to finished.
    if (result.end == WaitEnd::Done && !result.reply) {
      calls_.fail(noPipeWireError(result.error));
      return {};
    }
    if (!calls_.finished(result, "OpenPipeWireRemote")) return {};
    int fd = -1;
    if (sd_bus_message_read_basic(result.reply.get(), 'h', &fd) < 0 || fd < 0) {
      calls_.fail(incompleteAnswerError("OpenPipeWireRemote", "a connection"));
      return {};
    }
    // The descriptor belongs to the reply message; the stream gets a copy of its own.
    UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
    if (!copy)
      calls_.fail(brokenError("OpenPipeWireRemote", {"", "no file descriptor left for its connection"}));
    return copy;
  }

  const ScreenCastOptions& options_;
  std::unique_ptr<PortalConnection> connection_;
  PortalCalls calls_;
  // Stays 0 until readProperties fills it in; it is compared with kFirstPersistingVersion.
  uint32_t version_ = 0;
  uint32_t cursorMode_ = 0;
  std::string sessionHandle_;
  std::vector<PortalStream> streams_;
  // Receives SelectSources results, which the flow does not read.
  PortalResults ignored_;
};

}  // namespace

// The error is reset first. The temporary request lives until the end of the statement, while the
// returned session owns the connection on its own.
std::unique_ptr<ScreenCastSession> openScreenCast(const ScreenCastOptions& options, ScreenCastError& error) {
  error = {};
  return ScreenCastRequest(options).run(error);
}

}  // namespace ostrel::platform::portal
