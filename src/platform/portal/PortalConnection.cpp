/*
 * Wraps one sd-bus connection and runs it only inside wait or processPending, so every callback
 * fires on the caller's thread. call sends asynchronously and runs wait until the reply callback
 * sets a flag on its stack; onResponse files each Response under its request path in responses_,
 * where waitForResponse picks it up and removes it. wait mixes sd_bus_process, the interrupt check
 * and sd_bus_wait in slices of at most kWaitSlice, so a stop request is seen within about that
 * time. The sender_ name set in connect shapes the request and session paths and the Response
 * match.
 */
#include "platform/portal/PortalConnection.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace ostrel::platform::portal {

namespace {

using Clock = std::chrono::steady_clock;

// Long enough between looks at the interrupt check that it costs nothing,
// short enough that a stop request feels immediate.
constexpr std::chrono::milliseconds kWaitSlice{100};

// sd-bus returns negative errno values, so the code is negated for strerror.
BusError errorFromCode(const char* what, int code) {
  return {"org.freedesktop.DBus.Error.Failed", std::string(what) + ": " + std::strerror(-code)};
}

// A null or unset error still yields a named Failed error instead of an empty one.
BusError errorOf(const sd_bus_error* error) {
  if (!error || !sd_bus_error_is_set(error)) return {"org.freedesktop.DBus.Error.Failed", "unknown error"};
  return {error->name, error->message ? error->message : ""};
}

bool isTimeout(const BusError& error) {
  // sd-bus makes up this reply itself when a call's time runs out.
  return error.name == "org.freedesktop.DBus.Error.Timeout" ||
         error.name == "org.freedesktop.DBus.Error.NoReply";
}

}  // namespace

bool PortalConnection::connect(const std::string& address, std::string& error) {
  sd_bus* raw = nullptr;
  int result = 0;
  // An empty address opens the user's bus; any other is built step by step as a bus client that
  // accepts file descriptors, then started.
  if (address.empty()) {
    result = sd_bus_open_user(&raw);
  } else {
    result = sd_bus_new(&raw);
    if (result >= 0) {
      // bus_ owns the new bus at once, so a later failing step frees it through the reset below.
      bus_.reset(raw);
      raw = nullptr;
      // The PipeWire connection arrives as a descriptor in a reply.
      if ((result = sd_bus_set_address(bus_.get(), address.c_str())) >= 0 &&
          (result = sd_bus_set_bus_client(bus_.get(), 1)) >= 0 &&
          (result = sd_bus_negotiate_fds(bus_.get(), 1)) >= 0)
        result = sd_bus_start(bus_.get());
    }
  }
  // Only sd_bus_open_user leaves raw set; on its failure raw stays null.
  if (raw) bus_.reset(raw);
  const char* unique = nullptr;
  // The unique name is required: the paths and the Response match are built from it.
  if (result >= 0) result = sd_bus_get_unique_name(bus_.get(), &unique);
  if (result < 0) {
    bus_.reset();
    error = std::strerror(-result);
    return false;
  }
  // ":1.42" becomes "1_42" in the portal's object paths.
  sender_ = unique + (unique[0] == ':' ? 1 : 0);
  for (char& c : sender_)
    if (c == '.') c = '_';
  return true;
}

std::string PortalConnection::requestPath(const std::string& token) const {
  return std::string(kPortalPath) + "/request/" + sender_ + "/" + token;
}

std::string PortalConnection::sessionPath(const std::string& token) const {
  return std::string(kPortalPath) + "/session/" + sender_ + "/" + token;
}

bool PortalConnection::watchResponses(std::string& error) {
  // One match for all of this connection's requests; sd_bus_add_match
  // returns once the bus has the rule, so no answer can slip past it.
  const std::string rule =
      "type='signal',interface='org.freedesktop.portal.Request',member='Response',path_namespace='" +
      std::string(kPortalPath) + "/request/" + sender_ + "'";
  // path_namespace covers every request path under this sender, so one slot serves all requests;
  // it lives in responseMatch_.
  responseMatch_ = watchSignals(rule, &PortalConnection::onResponse, this, error);
  return responseMatch_ != nullptr;
}

int PortalConnection::onResponse(sd_bus_message* message, void* self, sd_bus_error*) {
  auto* connection = static_cast<PortalConnection*>(self);
  const char* path = sd_bus_message_get_path(message);
  if (!path) return 0;
  PortalResults results;
  // An unreadable answer is stored as empty so the waiter stops and reports it, instead of waiting
  // out its bound; a later Response for the same path replaces an earlier one.
  if (readPortalResults(message, results)) {
    connection->responses_[path] = std::move(results);
  } else {
    connection->responses_[path] = std::nullopt;
  }
  return 0;
}

MessagePtr PortalConnection::newCall(const char* interface, const char* member, const char* path) {
  sd_bus_message* message = nullptr;
  if (sd_bus_message_new_method_call(bus_.get(), &message, kPortalService, path, interface, member) < 0)
    return nullptr;
  return MessagePtr(message);
}

PortalConnection::CallResult PortalConnection::call(MessagePtr message, std::chrono::milliseconds timeout) {
  CallResult outcome;
  // A null message stays at the default end, Broken, with a building error.
  if (!message) {
    outcome.error = errorFromCode("building the call", -ENOMEM);
    return outcome;
  }
  struct Pending {
    bool answered = false;
    MessagePtr reply;
  } pending;
  // The lambda captures nothing, so it converts to the plain function pointer sd-bus takes;
  // `pending` reaches it as userdata.
  const auto onReply = [](sd_bus_message* reply, void* state, sd_bus_error*) -> int {
    auto* waiting = static_cast<Pending*>(state);
    waiting->answered = true;
    waiting->reply.reset(sd_bus_message_ref(reply));
    return 0;
  };
  sd_bus_slot* raw = nullptr;
  // sd-bus counts microseconds: 10000 ms becomes 10,000,000.
  const uint64_t usec = static_cast<uint64_t>(timeout.count()) * 1000u;
  const int sent = sd_bus_call_async(bus_.get(), &raw, message.get(), onReply, &pending, usec);
  if (sent < 0) {
    outcome.error = errorFromCode("sending the call", sent);
    return outcome;
  }
  // Dropping the slot before `pending` goes keeps a late reply from landing in it.
  SlotPtr slot(raw);
  // sd-bus ends the call itself at `timeout`; the extra second only guards that.
  outcome.end =
      wait([&] { return pending.answered; }, Clock::now() + timeout + std::chrono::seconds(1), outcome.error);
  if (outcome.end != WaitEnd::Done) return outcome;
  // An error reply keeps end Done, so finished reports the portal's refusal; a timeout made up by
  // sd-bus becomes TimedOut instead.
  if (sd_bus_message_is_method_error(pending.reply.get(), nullptr)) {
    outcome.error = errorOf(sd_bus_message_get_error(pending.reply.get()));
    if (isTimeout(outcome.error)) outcome.end = WaitEnd::TimedOut;
    return outcome;
  }
  outcome.reply = std::move(pending.reply);
  return outcome;
}

PortalConnection::ResponseResult PortalConnection::waitForResponse(const std::string& handle,
                                                                   std::chrono::milliseconds timeout) {
  ResponseResult outcome;
  // Only this handle's entry ends the wait; Responses for other requests stay in the map.
  outcome.end = wait([&] { return responses_.contains(handle); }, Clock::now() + timeout, outcome.error);
  if (outcome.end != WaitEnd::Done) return outcome;
  // The entry is erased once taken, so the map holds only answers nobody has collected yet.
  auto answer = std::move(responses_[handle]);
  responses_.erase(handle);
  if (!answer) {
    outcome.end = WaitEnd::Broken;
    outcome.error = {"org.freedesktop.DBus.Error.InvalidSignature",
                     "the portal's answer has an unknown shape"};
    return outcome;
  }
  outcome.results = std::move(*answer);
  return outcome;
}

void PortalConnection::sendClose(const std::string& path, const char* interface) {
  MessagePtr message = newCall(interface, "Close", path.c_str());
  if (!message) return;
  // No reply is expected, so no slot is needed and nothing waits; failures to build or send are
  // ignored.
  sd_bus_message_set_expect_reply(message.get(), 0);
  sd_bus_send(bus_.get(), message.get(), nullptr);
}

SlotPtr PortalConnection::watchSignals(const std::string& rule, sd_bus_message_handler_t handler,
                                       void* userdata, std::string& error) {
  sd_bus_slot* slot = nullptr;
  // The slot returned owns the match; dropping it removes the rule and stops the handler.
  const int result = sd_bus_add_match(bus_.get(), &slot, rule.c_str(), handler, userdata);
  if (result < 0) {
    error = std::strerror(-result);
    return nullptr;
  }
  return SlotPtr(slot);
}

// -1 when there is no connection.
int PortalConnection::fileDescriptor() const { return bus_ ? sd_bus_get_fd(bus_.get()) : -1; }

bool PortalConnection::processPending() {
  if (!bus_) return false;
  // Keeps processing until sd-bus reports nothing left, then reports whether the bus is still
  // open.
  for (;;) {
    const int processed = sd_bus_process(bus_.get(), nullptr);
    if (processed < 0) return false;
    if (processed == 0) return sd_bus_is_open(bus_.get()) > 0;
  }
}

WaitEnd PortalConnection::wait(const std::function<bool()>& done, Clock::time_point deadline,
                               BusError& error) {
  for (;;) {
    // Handle everything that has arrived before looking at the clock, so an
    // answer that came in time is never reported as late.
    const int processed = sd_bus_process(bus_.get(), nullptr);
    if (processed < 0) {
      error = errorFromCode("the session bus connection broke", processed);
      return WaitEnd::Broken;
    }
    if (done()) return WaitEnd::Done;
    // Something was handled, so more may be queued: loop again without sleeping or checking the
    // clock.
    if (processed > 0) continue;
    // The interrupt check runs only once the queue is empty.
    if (interrupted_ && interrupted_()) return WaitEnd::Interrupted;
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    if (left.count() <= 0) return WaitEnd::TimedOut;
    // With 250 ms left the waits are 100, 100 and then 50 ms.
    const auto slice = std::min<std::chrono::microseconds>(left, kWaitSlice);
    const int waited = sd_bus_wait(bus_.get(), static_cast<uint64_t>(slice.count()));
    // A signal interrupting the wait is not an error; the loop simply processes and waits again.
    if (waited < 0 && waited != -EINTR) {
      error = errorFromCode("waiting on the session bus", waited);
      return WaitEnd::Broken;
    }
  }
}

}  // namespace ostrel::platform::portal
