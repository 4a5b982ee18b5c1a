#include "platform/portal/GlobalShortcutsPortal.h"

#include <utility>

#include "platform/portal/PortalCalls.h"
#include "platform/portal/PortalConnection.h"
#include "platform/portal/PortalErrors.h"
#include "platform/portal/PortalResults.h"

namespace ostrel::platform::portal {

namespace {

constexpr const char* kGlobalShortcuts = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kSession = "org.freedesktop.portal.Session";

class PortalShortcuts final : public GlobalShortcutsSession {
 public:
  explicit PortalShortcuts(const GlobalShortcutsOptions& options)
      : options_(options), calls_(connection_, PortalFeature::GlobalShortcuts, options.callTimeout) {}
  ~PortalShortcuts() override { closeSession(); }

  bool open() {
    std::string reason;
    if (!connection_.connect(options_.busAddress, reason)) {
      calls_.fail(noSessionBusError(reason, PortalFeature::GlobalShortcuts));
      return false;
    }
    // The registration must come before any other call on this connection.
    registerApplication();
    if (!offered()) return false;
    const std::string rule = std::string("type='signal',sender='") + kPortalService + "',interface='" +
                             kGlobalShortcuts + "',member='Activated',path='" + kPortalPath + "'";
    if (!connection_.watchResponses(reason) ||
        !(activatedMatch_ = connection_.watchSignals(rule, &PortalShortcuts::onActivated, this, reason))) {
      calls_.fail(brokenError("AddMatch", {"", reason}));
      return false;
    }
    return true;
  }

  std::optional<std::vector<BoundShortcut>> bind(const std::vector<ShortcutRequest>& shortcuts,
                                                 PortalError& error) override {
    // A session takes one BindShortcuts only: asking again starts a new one.
    closeSession();
    if (shortcuts.empty()) return std::vector<BoundShortcut>{};
    if (!createSession()) {
      error = calls_.error();
      return std::nullopt;
    }
    MessagePtr message = connection_.newCall(kGlobalShortcuts, "BindShortcuts");
    if (message && !appendShortcuts(message.get(), shortcuts)) message.reset();
    PortalResults results;
    if (!calls_.request(std::move(message), "BindShortcuts", options_.dialogTimeout, results, true)) {
      error = calls_.error();
      closeSession();
      return std::nullopt;
    }
    return std::move(results.shortcuts);
  }

  int fileDescriptor() const override { return connection_.fileDescriptor(); }

  std::vector<std::string> takeActivated() override {
    if (!broken_ && !connection_.processPending()) broken_ = true;
    return std::exchange(activated_, {});
  }

  bool broken() const override { return broken_; }

  PortalError error() const { return calls_.error(); }

 private:
  void registerApplication() {
    if (options_.applicationId.empty()) return;
    MessagePtr message = connection_.newCall("org.freedesktop.host.portal.Registry", "Register");
    if (message) sd_bus_message_append(message.get(), "sa{sv}", options_.applicationId.c_str(), 0);
    // Portals before the registry answer "unknown method" and tell programs
    // apart themselves; a refusal leaves the same guess. Neither stops us.
    calls_.call(std::move(message));
  }

  bool offered() {
    MessagePtr message = connection_.newCall("org.freedesktop.DBus.Properties", "Get");
    if (message) sd_bus_message_append(message.get(), "ss", kGlobalShortcuts, "version");
    const PortalConnection::CallResult result = calls_.call(std::move(message));
    if (calls_.finished(result, "Get")) return true;
    // A portal without the interface answers "no such interface" (InvalidArgs).
    if (calls_.error().kind == PortalFailure::Refused && result.end == WaitEnd::Done)
      calls_.fail(missingFeatureError(PortalFeature::GlobalShortcuts));
    return false;
  }

  bool createSession() {
    MessagePtr message = connection_.newCall(kGlobalShortcuts, "CreateSession");
    if (message)
      sd_bus_message_append(message.get(), "a{sv}", 2, "handle_token", "s", newPortalToken("request").c_str(),
                            "session_handle_token", "s", newPortalToken("session").c_str());
    PortalResults results;
    if (!calls_.request(std::move(message), "CreateSession", options_.callTimeout, results)) return false;
    if (results.sessionHandle.empty()) {
      calls_.fail(incompleteAnswerError("CreateSession", "a session handle"));
      return false;
    }
    sessionHandle_ = results.sessionHandle;
    return true;
  }

  bool appendShortcuts(sd_bus_message* message, const std::vector<ShortcutRequest>& shortcuts) const {
    if (sd_bus_message_append(message, "o", sessionHandle_.c_str()) < 0 ||
        sd_bus_message_open_container(message, 'a', "(sa{sv})") < 0)
      return false;
    for (const ShortcutRequest& shortcut : shortcuts) {
      if (sd_bus_message_open_container(message, 'r', "sa{sv}") < 0 ||
          sd_bus_message_append(message, "s", shortcut.id.c_str()) < 0 ||
          sd_bus_message_open_container(message, 'a', "{sv}") < 0 ||
          sd_bus_message_append(message, "{sv}", "description", "s", shortcut.description.c_str()) < 0)
        return false;
      if (!shortcut.preferredTrigger.empty() &&
          sd_bus_message_append(message, "{sv}", "preferred_trigger", "s",
                                shortcut.preferredTrigger.c_str()) < 0)
        return false;
      if (sd_bus_message_close_container(message) < 0 || sd_bus_message_close_container(message) < 0)
        return false;
    }
    return sd_bus_message_close_container(message) >= 0 &&
           sd_bus_message_append(message, "sa{sv}", "", 1, "handle_token", "s",
                                 newPortalToken("request").c_str()) >= 0;
  }

  void closeSession() {
    if (sessionHandle_.empty()) return;
    connection_.sendClose(sessionHandle_, kSession);
    sessionHandle_.clear();
  }

  static int onActivated(sd_bus_message* message, void* self, sd_bus_error*) {
    auto* shortcuts = static_cast<PortalShortcuts*>(self);
    const char* session = nullptr;
    const char* id = nullptr;
    if (sd_bus_message_read(message, "os", &session, &id) < 0 || !session || !id) return 0;
    // A press still on its way from a session closed since belongs to no shortcut of ours.
    if (session == shortcuts->sessionHandle_) shortcuts->activated_.emplace_back(id);
    return 0;
  }

  const GlobalShortcutsOptions options_;
  PortalConnection connection_;
  PortalCalls calls_;
  SlotPtr activatedMatch_;
  std::string sessionHandle_;
  std::vector<std::string> activated_;
  bool broken_ = false;
};

}  // namespace

std::unique_ptr<GlobalShortcutsSession> GlobalShortcutsSession::open(const GlobalShortcutsOptions& options,
                                                                     PortalError& error) {
  auto shortcuts = std::make_unique<PortalShortcuts>(options);
  if (!shortcuts->open()) {
    error = shortcuts->error();
    return nullptr;
  }
  error = {};
  return shortcuts;
}

}  // namespace ostrel::platform::portal
