/*
 * Runs the desktop's GlobalShortcuts portal over a bus connection that each session owns. open
 * must go in order: connect, register the application id, check the interface with GetAll, then
 * install the Response and Activated matches; a failure at any step leaves its reason in calls_.
 * bind creates a fresh portal session for each set of shortcuts and replaces sessionHandle_ only
 * once BindShortcuts is granted, so a failed rebind keeps the old set bound. onActivated keeps
 * only presses from sessionHandle_ and queues them until takeActivated drains them, which is also
 * the call that runs the pending bus traffic.
 */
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
  // calls_ keeps a reference to connection_, which is declared before it and so is built first;
  // reordering those fields would hand calls_ a connection that is not yet constructed.
  explicit PortalShortcuts(const GlobalShortcutsOptions& options)
      : options_(options), calls_(connection_, PortalFeature::GlobalShortcuts, options.callTimeout) {}
  // Closes the bound session; when nothing was bound the handle is empty and closeSession sends
  // nothing.
  ~PortalShortcuts() override { closeSession(sessionHandle_); }

  bool open() {
    std::string reason;
    if (!connection_.connect(options_.busAddress, reason)) {
      calls_.fail(noSessionBusError(reason, PortalFeature::GlobalShortcuts));
      return false;
    }
    // The registration must come before any other call on this connection.
    registerApplication();
    // GetAll on the GlobalShortcuts interface doubles as the check that the portal offers it;
    // interfaceProperties turns a refusal into a missing-feature error.
    if (!calls_.interfaceProperties(kGlobalShortcuts)) return false;
    // Limits the match to Activated signals from the portal service on its main object path.
    const std::string rule = std::string("type='signal',sender='") + kPortalService + "',interface='" +
                             kGlobalShortcuts + "',member='Activated',path='" + kPortalPath + "'";
    // The Response match goes in before any request, because bind's request waits depend on it;
    // the Activated slot is kept in activatedMatch_ so its handler stays registered for this
    // object's life.
    if (!connection_.watchResponses(reason) ||
        !(activatedMatch_ = connection_.watchSignals(rule, &PortalShortcuts::onActivated, this, reason))) {
      calls_.fail(brokenError("AddMatch", {"", reason}));
      return false;
    }
    return true;
  }

  std::optional<std::vector<BoundShortcut>> bind(const std::vector<ShortcutRequest>& shortcuts,
                                                 PortalError& error) override {
    // Letting go of every shortcut needs no portal call beyond closing the bound session.
    if (shortcuts.empty()) {
      closeSession(sessionHandle_);
      return std::vector<BoundShortcut>{};
    }
    // A session takes one BindShortcuts only, so each set gets a new one; the
    // set bound before stays until the new one is.
    const std::string session = calls_.createSession(kGlobalShortcuts);
    std::optional<std::vector<BoundShortcut>> bound;
    if (!session.empty()) bound = bindIn(session, shortcuts);
    // createSession already set the error when it returned empty; closeSession skips an empty
    // handle, so only a session that was created is closed.
    if (!bound) {
      error = withRegistration(calls_.error());
      closeSession(session);
      return std::nullopt;
    }
    // The old session is closed only after the new one is bound, so some set is bound at every
    // moment.
    closeSession(sessionHandle_);
    sessionHandle_ = session;
    return bound;
  }

  int fileDescriptor() const override { return connection_.fileDescriptor(); }

  std::vector<std::string> takeActivated() override {
    // Once processing fails, broken_ stays set and the bus is not processed again; ids already
    // queued are still handed out.
    if (!broken_ && !connection_.processPending()) broken_ = true;
    return std::exchange(activated_, {});
  }

  bool broken() const override { return broken_; }

  PortalError error() const { return withRegistration(calls_.error()); }

 private:
  void registerApplication() {
    if (options_.applicationId.empty()) return;
    MessagePtr message = connection_.newCall("org.freedesktop.host.portal.Registry", "Register");
    if (message) sd_bus_message_append(message.get(), "sa{sv}", options_.applicationId.c_str(), 0);
    // Portals before the registry answer "unknown method" and tell programs
    // apart themselves. A refusal is kept: newer portals may then refuse the
    // shortcuts, and the reason belongs with that.
    const PortalConnection::CallResult result = calls_.call(std::move(message));
    // An unknown-method answer means an older portal and is ignored; any other failure, including
    // no reply, is kept for withRegistration.
    if (!result.reply && !isUnknownMethod(result.error))
      registration_ = "registering the application id \"" + options_.applicationId +
                      "\" failed: " + (result.error.empty() ? "no answer" : result.error.text());
  }

  PortalError withRegistration(PortalError error) const {
    // An error reading "X" becomes "X (registering the application id "app" failed: no answer)".
    if (!registration_.empty()) error.message += " (" + registration_ + ")";
    return error;
  }

  std::optional<std::vector<BoundShortcut>> bindIn(const std::string& session,
                                                   const std::vector<ShortcutRequest>& shortcuts) {
    MessagePtr message = connection_.newCall(kGlobalShortcuts, "BindShortcuts");
    // If appending fails the message is dropped; the null message then makes call report a
    // building error, so a half-built body is never sent.
    if (message && !appendShortcuts(message.get(), session, shortcuts)) message.reset();
    PortalResults results;
    // The Response is bounded by dialogTimeout instead of callTimeout, since a person may have to
    // answer a dialog.
    if (!calls_.request(std::move(message), "BindShortcuts", options_.dialogTimeout, results, true))
      return std::nullopt;
    if (results.shortcuts) return std::move(*results.shortcuts);
    // Granted without a list: bound as asked.
    std::vector<BoundShortcut> asked;
    for (const ShortcutRequest& shortcut : shortcuts)
      asked.push_back({shortcut.id, shortcut.preferredTrigger});
    return asked;
  }

  // Builds the BindShortcuts body: the session path, an array of (id, options) structs whose
  // options hold the description and, when set, preferred_trigger, then an empty parent window and
  // the request's handle_token.
  static bool appendShortcuts(sd_bus_message* message, const std::string& session,
                              const std::vector<ShortcutRequest>& shortcuts) {
    if (sd_bus_message_append(message, "o", session.c_str()) < 0 ||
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
      // The first close ends the options dictionary and the second the struct; they must close in
      // the reverse order of opening.
      if (sd_bus_message_close_container(message) < 0 || sd_bus_message_close_container(message) < 0)
        return false;
    }
    // Closes the outer array before the parent window string and the one-entry options dictionary
    // are appended.
    return sd_bus_message_close_container(message) >= 0 &&
           sd_bus_message_append(message, "sa{sv}", "", 1, "handle_token", "s",
                                 newPortalToken("request").c_str()) >= 0;
  }

  void closeSession(const std::string& session) {
    if (!session.empty()) connection_.sendClose(session, kSession);
  }

  // Returns 0 in every case; a signal that cannot be read as a path and an id is dropped.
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
  std::string sessionHandle_;  // the session whose shortcuts are bound
  std::string registration_;   // why the application id was refused, if it was
  std::vector<std::string> activated_;
  bool broken_ = false;
};

}  // namespace

// The error includes any refusal of the application id, and it is cleared on success.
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
