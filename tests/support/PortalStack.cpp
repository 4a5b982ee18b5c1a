#include "support/PortalStack.h"

#include <stdlib.h>
#include <systemd/sd-bus.h>

#include <fstream>
#include <memory>
#include <thread>

extern char** environ;

#ifndef OSTREL_TEST_SUPPORT_DIR
#error "OSTREL_TEST_SUPPORT_DIR must name tests/support"
#endif

namespace ostrel::test {

namespace {

namespace fs = std::filesystem;

constexpr const char* kDesktopName = "ostreltest";
constexpr const char* kBackendName = "org.freedesktop.impl.portal.desktop.ostreltest";

struct BusUnref {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using BusPtr = std::unique_ptr<sd_bus, BusUnref>;

BusPtr connectTo(const std::string& address) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return nullptr;
  BusPtr owned(bus);
  if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
      sd_bus_set_method_call_timeout(bus, 5'000'000) < 0 || sd_bus_start(bus) < 0)
    return nullptr;
  return owned;
}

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

bool writeFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  return static_cast<bool>(out.flush());
}

std::string pairJson(const std::array<int, 2>& pair) {
  return "[" + std::to_string(pair[0]) + ", " + std::to_string(pair[1]) + "]";
}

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
         "\", \"cursor_modes\": " + std::to_string(options.cursorModes) + "}\n";
}

// A bus of our own with no service folders: nothing is started behind the
// test's back (the system's service files would start the real portal).
std::string busConfig(const fs::path& socket) {
  return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" +
         socket.string() +
         R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

}  // namespace

PortalStack::PortalStack(PortalStackOptions options) {
  if (!start(options)) stop();
}

PortalStack::~PortalStack() {
  stop();
  std::error_code ignored;
  if (!folder_.empty()) fs::remove_all(folder_, ignored);
}

bool PortalStack::fail(const std::string& message) {
  error_ = message;
  return false;
}

bool PortalStack::start(const PortalStackOptions& options) {
  deadline_ = std::chrono::steady_clock::now() + options.startTimeout;
  std::string pattern = (fs::temp_directory_path() / "ostrel-portal-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return fail("no temporary folder");  // mkdtemp makes it 0700
  folder_ = pattern;
  for (const char* sub : {"home", "config", "data", "state", "cache", "portals"})
    fs::create_directory(folder_ / sub);
  const fs::path socket = folder_ / "bus";
  busAddress_ = "unix:path=" + socket.string();

  // Everything the servers would look at lives in the private folder; without
  // a display nobody finds a desktop of the user's.
  const std::vector<std::string> overrides = {
      "HOME=" + (folder_ / "home").string(),
      "XDG_RUNTIME_DIR=" + folder_.string(),
      "XDG_CONFIG_HOME=" + (folder_ / "config").string(),
      "XDG_DATA_HOME=" + (folder_ / "data").string(),
      "XDG_STATE_HOME=" + (folder_ / "state").string(),
      "XDG_CACHE_HOME=" + (folder_ / "cache").string(),
      "DBUS_SESSION_BUS_ADDRESS=" + busAddress_,
      "XDG_CURRENT_DESKTOP=" + std::string(kDesktopName),
      "XDG_DESKTOP_PORTAL_DIR=" + (folder_ / "portals").string(),
      "GSETTINGS_BACKEND=memory",
      "GIO_USE_VFS=local",
  };
  const std::vector<std::string> dropped = {"DISPLAY",          "WAYLAND_DISPLAY",
                                            "PIPEWIRE_REMOTE",  "PIPEWIRE_RUNTIME_DIR",
                                            "XDG_SESSION_TYPE", "LD_PRELOAD"};
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    bool skip = false;
    for (const std::string& drop : dropped) skip = skip || name == drop;
    for (const std::string& override : overrides) skip = skip || override.starts_with(name + "=");
    if (!skip) environment_.push_back(text);
  }
  environment_.insert(environment_.end(), overrides.begin(), overrides.end());

  if (!writeFile(folder_ / "bus.conf", busConfig(socket)) ||
      !writeFile(folder_ / "portals" / (std::string(kDesktopName) + ".portal"),
                 "[portal]\nDBusName=" + std::string(kBackendName) +
                     "\nInterfaces=org.freedesktop.impl.portal.ScreenCast;\nUseIn=" + kDesktopName + "\n") ||
      !writeFile(folder_ / "backend.json", backendConfig(options)))
    return fail("cannot write the stack's files in " + folder_.string());

  if (!startProcess(
          bus_, "dbus-daemon",
          {"dbus-daemon", "--config-file=" + (folder_ / "bus.conf").string(), "--nofork", "--nopidfile"}) ||
      !waitFor("the session bus", bus_, "dbus-daemon", [&] { return connectTo(busAddress_) != nullptr; }))
    return false;

  if (!startProcess(permissionStore_, "xdg-permission-store",
                    {"/usr/libexec/xdg-permission-store", "--replace"}) ||
      !waitForName("org.freedesktop.impl.portal.PermissionStore", permissionStore_, "xdg-permission-store"))
    return false;

  if (options.pipeWire) {
    if (!startProcess(pipeWire_, "pipewire", {"pipewire"}) ||
        !waitFor("PipeWire's socket", pipeWire_, "pipewire",
                 [&] { return fs::exists(folder_ / "pipewire-0"); }) ||
        !startProcess(wirePlumber_, "wireplumber", {"wireplumber"}))
      return false;
  }

  // The frontend reads the backend's properties when it starts, so the backend comes first.
  const std::string script = std::string(OSTREL_TEST_SUPPORT_DIR) + "/fake_screencast_backend.py";
  if (!startProcess(backend_, "backend",
                    {"/usr/bin/python3", script, kBackendName, (folder_ / "backend.json").string(),
                     (folder_ / "backend-calls.jsonl").string()}) ||
      !waitForName(kBackendName, backend_, "backend"))
    return false;

  if (options.frontend) {
    if (!startProcess(frontend_, "xdg-desktop-portal", {"/usr/libexec/xdg-desktop-portal", "--verbose"}) ||
        !waitForName("org.freedesktop.portal.Desktop", frontend_, "xdg-desktop-portal"))
      return false;
  }
  return true;
}

bool PortalStack::startProcess(ServerProcess& process, const std::string& name,
                               const std::vector<std::string>& args) {
  if (process.start(args, environment_, folder_ / (name + ".log"))) return true;
  return fail("cannot start " + name);
}

bool PortalStack::waitFor(const std::string& what, ServerProcess& process, const std::string& processName,
                          const std::function<bool()>& ready) {
  for (;;) {
    if (ready()) return true;
    if (!process.alive())
      return fail(processName + " ended before " + what +
                  " was ready:" + logTail(folder_ / (processName + ".log")));
    if (std::chrono::steady_clock::now() >= deadline_)
      return fail(what + " was not ready in time:" + logTail(folder_ / (processName + ".log")));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool PortalStack::waitForName(const std::string& busName, ServerProcess& process,
                              const std::string& processName) {
  BusPtr bus = connectTo(busAddress_);
  if (!bus) return fail("cannot connect to the stack's own bus");
  return waitFor(busName + " on the bus", process, processName,
                 [&] { return nameHasOwner(bus.get(), busName); });
}

std::vector<std::string> PortalStack::backendCalls(std::string_view method) const {
  std::vector<std::string> calls;
  std::ifstream in(folder_ / "backend-calls.jsonl");
  const std::string key = "{\"method\": \"" + std::string(method) + "\"";
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(key)) calls.push_back(line);
  return calls;
}

void PortalStack::stop() {
  frontend_.stop();
  backend_.stop();
  wirePlumber_.stop();
  pipeWire_.stop();
  permissionStore_.stop();
  bus_.stop();
}

}  // namespace ostrel::test
