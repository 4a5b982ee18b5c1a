/*
 * Brings up a private desktop portal on top of a PipeWireServer: it makes a "portal" folder inside
 * that server's runtime folder, writes the backend's portal file and its JSON config there, then
 * starts the permission store, the fake backend and the xdg-desktop-portal frontend in that order.
 * Each start waits until its bus name has an owner on the private bus, and all waits share one
 * deadline. The first failure goes into error_, which also decides running(). Once it runs, tests
 * steer the backend by rewriting backend.json, press shortcuts over the bus, and read the
 * backend's call log.
 */
#include "support/PortalStack.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>

#include <deque>
#include <fstream>
#include <memory>
#include <thread>

#ifndef OSTREL_TEST_SUPPORT_DIR
#error "OSTREL_TEST_SUPPORT_DIR must name tests/support"
#endif

namespace ostrel::test {

namespace {

namespace fs = std::filesystem;

// The same name goes into XDG_CURRENT_DESKTOP and the portal file's UseIn line, so the two match.
constexpr const char* kDesktopName = "ostreltest";
constexpr const char* kBackendName = "org.freedesktop.impl.portal.desktop.ostreltest";

// Flushes queued messages before closing and dropping the connection.
struct BusUnref {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using BusPtr = std::unique_ptr<sd_bus, BusUnref>;

// Returns null on any failure; `owned` takes the bus before the setup calls so an early return
// frees it. The method call timeout is in microseconds: 5 s.
BusPtr connectTo(const std::string& address) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return nullptr;
  BusPtr owned(bus);
  if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
      sd_bus_set_method_call_timeout(bus, 5'000'000) < 0 || sd_bus_start(bus) < 0)
    return nullptr;
  return owned;
}

// False both when the call fails and when the name has no owner, since `owned` stays 0 unless a
// reply is read.
bool nameHasOwner(sd_bus* bus, const std::string& name) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int owned = 0;
  const int result =
      sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "NameHasOwner", &error, &reply, "s", name.c_str());
  if (result >= 0) sd_bus_message_read(reply, "b", &owned);
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  return owned != 0;
}

// Written beside and renamed over, so a reader sees the old text or the new.
bool writeFile(const fs::path& path, const std::string& text) {
  // For "backend.json" the text goes first to "backend.json.new".
  const fs::path temporary = path.string() + ".new";
  {
    std::ofstream out(temporary);
    out << text;
    if (!out.flush()) return false;
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  return !error;
}

// The last lines of a log, for an error message.
std::string logTail(const fs::path& log) {
  std::ifstream in(log);
  std::deque<std::string> last;
  for (std::string line; std::getline(in, line);) {
    last.push_back(line);
    // Keeps at most the 8 newest lines.
    if (last.size() > 8) last.pop_front();
  }
  std::string text;
  for (const std::string& line : last) text += "\n  " + line;
  return text;
}

// {640, 480} becomes "[640, 480]".
std::string pairJson(const std::array<int, 2>& pair) {
  return "[" + std::to_string(pair[0]) + ", " + std::to_string(pair[1]) + "]";
}

// The answers table follows the enum order Grant, Cancel, Fail, Never. The default options give
// {"streams": [{"node_id": 42, "position": [0, 0], "size": [640, 480]}], "answer": "grant",
// "shortcuts_answer": "grant", "cursor_modes": 7}.
std::string backendConfig(const PortalStackOptions& options) {
  static const char* const answers[] = {"grant", "cancel", "fail", "never"};
  std::string streams;
  for (const FakePortalStream& stream : options.streams) {
    if (!streams.empty()) streams += ", ";
    streams += "{\"node_id\": " + std::to_string(stream.nodeId);
    if (stream.position) streams += ", \"position\": " + pairJson(*stream.position);
    if (stream.size) streams += ", \"size\": " + pairJson(*stream.size);
    streams += "}";
  }
  return "{\"streams\": [" + streams + "], \"answer\": \"" + answers[static_cast<int>(options.answer)] +
         "\", \"shortcuts_answer\": \"" + answers[static_cast<int>(options.shortcutsAnswer)] +
         "\", \"cursor_modes\": " + std::to_string(options.cursorModes) + "}\n";
}

}  // namespace

// session_ is declared first, so the private PipeWire and bus are up before start runs; a failed
// start tears down whatever did start.
PortalStack::PortalStack(const PortalStackOptions& options)
    : session_({.pipeWire = options.pipeWire, .startTimeout = options.startTimeout}), options_(options) {
  if (!start(options)) stop();
}

PortalStack::~PortalStack() { stop(); }

// Returns false so callers can write `return fail(...)`; any message set here makes running()
// false.
bool PortalStack::fail(const std::string& message) {
  error_ = message;
  return false;
}

// deadline_ gives the portal's own processes one startTimeout in total, counted after the PipeWire
// is up.
bool PortalStack::start(const PortalStackOptions& options) {
  if (!session_.running()) return fail("the private PipeWire did not start: " + session_.error());
  deadline_ = std::chrono::steady_clock::now() + options.startTimeout;
  folder_ = fs::path(session_.runtimeDir()) / "portal";
  std::error_code error;
  for (const char* sub : {"home", "config", "data", "cache", "portals", "client-state"})
    fs::create_directories(folder_ / sub, error);

  // What the portal would look at lives in the private folder: its
  // permission store writes under XDG_DATA_HOME. Without a display nobody
  // finds a desktop of the user's.
  environment_ = session_.environment();
  // These are appended after the PipeWire's entries; DISPLAY and WAYLAND_DISPLAY are set to empty
  // strings.
  for (const std::string& entry : {
           "HOME=" + (folder_ / "home").string(),
           "XDG_CONFIG_HOME=" + (folder_ / "config").string(),
           "XDG_DATA_HOME=" + (folder_ / "data").string(),
           "XDG_CACHE_HOME=" + (folder_ / "cache").string(),
           "XDG_CURRENT_DESKTOP=" + std::string(kDesktopName),
           "XDG_DESKTOP_PORTAL_DIR=" + (folder_ / "portals").string(),
           std::string("GSETTINGS_BACKEND=memory"),
           std::string("GIO_USE_VFS=local"),
           std::string("DISPLAY="),
           std::string("WAYLAND_DISPLAY="),
       })
    environment_.push_back(entry);

  // Without a backend the frontend learns of none, as on a desktop whose
  // portal cannot cast screens; without the shortcuts interface it offers none.
  const std::string interfaces =
      std::string("org.freedesktop.impl.portal.ScreenCast;") +
      (options.globalShortcuts ? "org.freedesktop.impl.portal.GlobalShortcuts;" : "");
  // The portal file exists only with a backend; backend.json is always written, since setStreams
  // and setShortcutsAnswer rewrite it later.
  if ((options.backend && !writeFile(folder_ / "portals" / (std::string(kDesktopName) + ".portal"),
                                     "[portal]\nDBusName=" + std::string(kBackendName) +
                                         "\nInterfaces=" + interfaces + "\nUseIn=" + kDesktopName + "\n")) ||
      !writeFile(folder_ / "backend.json", backendConfig(options)))
    return fail("cannot write the portal's files in " + folder_.string());

  // The permission store must own its bus name before the backend and frontend start.
  if (!startProcess(permissionStore_, "xdg-permission-store",
                    {"/usr/libexec/xdg-permission-store", "--replace"}) ||
      !waitForName("org.freedesktop.impl.portal.PermissionStore", permissionStore_, "xdg-permission-store"))
    return false;

  // The frontend reads the backend's properties when it starts, so the backend comes first.
  const std::string script = std::string(OSTREL_TEST_SUPPORT_DIR) + "/fake_portal_backend.py";
  // The backend gets its bus name, the config it rereads and the file it logs calls to, which
  // backendCalls reads.
  if (options.backend &&
      (!startProcess(backend_, "backend",
                     {"/usr/bin/python3", script, kBackendName, (folder_ / "backend.json").string(),
                      (folder_ / "backend-calls.jsonl").string()}) ||
       !waitForName(kBackendName, backend_, "backend")))
    return false;

  // The frontend starts last, after the backend's name is on the bus.
  if (options.frontend &&
      (!startProcess(frontend_, "xdg-desktop-portal", {"/usr/libexec/xdg-desktop-portal", "--verbose"}) ||
       !waitForName("org.freedesktop.portal.Desktop", frontend_, "xdg-desktop-portal")))
    return false;
  return true;
}

// stdout and stderr share one log named after `name`, the same file waitFor quotes in its errors.
bool PortalStack::startProcess(ChildProcess& process, const std::string& name,
                               const std::vector<std::string>& args) {
  const fs::path log = folder_ / (name + ".log");
  UniqueFd logFd(::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  std::string why;
  if (process.start(
          {.args = args, .environment = environment_, .stdoutFd = logFd.get(), .stderrFd = logFd.get()}, why))
    return true;
  return fail("cannot start " + name + ": " + why);
}

// Polls every 20 ms. Readiness is checked before exit, so a process that got ready and then ended
// still counts as ready.
bool PortalStack::waitFor(const std::string& what, ChildProcess& process, const std::string& name,
                          const std::function<bool()>& ready) {
  for (;;) {
    if (ready()) return true;
    int status = 0;
    if (process.exited(&status))
      return fail(name + " ended (status " + std::to_string(status) + ") before " + what +
                  " was ready:" + logTail(folder_ / (name + ".log")));
    if (std::chrono::steady_clock::now() >= deadline_)
      return fail(what + " was not ready in time:" + logTail(folder_ / (name + ".log")));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// One bus connection serves every poll of this wait and closes on return.
bool PortalStack::waitForName(const std::string& busName, ChildProcess& process, const std::string& name) {
  BusPtr bus = connectTo(busAddress());
  if (!bus) return fail("cannot connect to the stack's own bus");
  return waitFor(busName + " on the bus", process, name, [&] { return nameHasOwner(bus.get(), busName); });
}

// Only the streams change; the rest of options_ is written out again as it was.
bool PortalStack::setStreams(const std::vector<FakePortalStream>& streams) {
  options_.streams = streams;
  return rewriteBackendConfig();
}

bool PortalStack::setShortcutsAnswer(PortalStackOptions::Answer answer) {
  options_.shortcutsAnswer = answer;
  return rewriteBackendConfig();
}

// False when start never got as far as setting folder_.
bool PortalStack::rewriteBackendConfig() {
  return !folder_.empty() && writeFile(folder_ / "backend.json", backendConfig(options_));
}

// Calls the backend's own Press method directly, not through the frontend; a failed connection or
// call gives false.
bool PortalStack::pressShortcut(const std::string& id) {
  BusPtr bus = connectTo(busAddress());
  if (!bus) return false;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  const int result =
      sd_bus_call_method(bus.get(), kBackendName, "/org/freedesktop/portal/desktop",
                         "org.ostrel.test.FakeDesktop", "Press", &error, nullptr, "s", id.c_str());
  sd_bus_error_free(&error);
  return result >= 0;
}

// The key ends with the closing quote, so "Start" does not match a line for a longer method name
// beginning with Start.
std::vector<std::string> PortalStack::backendCalls(std::string_view method) const {
  std::vector<std::string> calls;
  std::ifstream in(folder_ / "backend-calls.jsonl");
  const std::string key = "{\"method\": \"" + std::string(method) + "\"";
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(key)) calls.push_back(line);
  return calls;
}

// Reverse of the start order; session_ goes last, and its stop removes the runtime folder with the
// portal's files.
void PortalStack::stop() {
  frontend_.stop();
  backend_.stop();
  permissionStore_.stop();
  session_.stop();
}

}  // namespace ostrel::test
