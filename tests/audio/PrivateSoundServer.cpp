#include "audio/PrivateSoundServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace ostrel::testing {

namespace {

std::optional<pid_t> spawnWith(const std::vector<std::string>& args,
                               const std::vector<std::string>& environment, bool quiet) {
  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  const int result = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) return std::nullopt;
  return pid;
}

int waitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

void stopProcess(pid_t pid) {
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitFor(pid);
}

PrivateSoundServer::PrivateSoundServer() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-pulse-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    error_ = "no temporary folder";
    return;
  }
  folder_ = pattern;
  const std::string socket = (folder_ / "native").string();
  server_ = "unix:" + socket;

  // Everything the server and its clients would look at lives in the private
  // folder; without DISPLAY nobody publishes or finds a server through X11.
  const std::vector<std::string> overrides = {
      "HOME=" + folder_.string(),
      "XDG_RUNTIME_DIR=" + folder_.string(),
      "XDG_CONFIG_HOME=" + (folder_ / "config").string(),
      "PULSE_RUNTIME_PATH=" + (folder_ / "runtime").string(),
      "PULSE_STATE_PATH=" + (folder_ / "state").string(),
      "PULSE_COOKIE=" + (folder_ / "cookie").string(),
      "PULSE_SERVER=" + server_,
  };
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    bool replaced = name == "DISPLAY";
    for (const auto& override : overrides) replaced = replaced || override.starts_with(name + "=");
    if (!replaced) environment_.push_back(text);
  }
  environment_.insert(environment_.end(), overrides.begin(), overrides.end());

  daemon_ = spawnWith({"pulseaudio", "-n", "--daemonize=no", "--system=false", "--exit-idle-time=-1",
                       "--use-pid-file=no", "--log-target=stderr", "--log-level=error",
                       "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket,
                       "--load=module-null-sink sink_name=test_sink"},
                      environment_, true);
  if (!daemon_) {
    error_ = "pulseaudio would not start";
    return;
  }
  bool answered = false;
  for (int i = 0; i < 100 && !answered; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    answered = std::filesystem::exists(socket) && run({"pactl", "info"}) == 0;
  }
  if (!answered || run({"pactl", "set-default-source", "test_sink.monitor"}) != 0) {
    error_ = "pulseaudio does not answer";
    return;
  }
  // The code under test finds the server through the client library's own lookup.
  if (const char* old = std::getenv("PULSE_SERVER")) savedServer_ = old;
  setenv("PULSE_SERVER", server_.c_str(), 1);
  pointedHere_ = true;
}

PrivateSoundServer::~PrivateSoundServer() {
  monitorReader_.reset();
  if (pointedHere_ && savedServer_) {
    setenv("PULSE_SERVER", savedServer_->c_str(), 1);
  } else if (pointedHere_) {
    unsetenv("PULSE_SERVER");
  }
  if (daemon_) stopProcess(*daemon_);
  std::error_code error;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, error);
}

bool PrivateSoundServer::playTone(int hz) {
  // The tone is made inside the server (module-sine plays into the null
  // sink): a player process would underrun on a busy machine, and the
  // monitor would then carry silence that no recorder could have avoided.
  if (run({"pactl", "load-module", "module-sine", "sink=test_sink", "frequency=" + std::to_string(hz)}) !=
      0) {
    return false;
  }
  // A null sink renders ahead in blocks as long as the shortest latency its
  // streams ask for, two seconds when nobody asks. This reader of the
  // monitor asks for 20 ms for as long as the server runs, so a capture
  // gets its sound within 20 ms of asking, from its first moment on.
  platform::PulseAudioInput::Options options;
  options.server = server_;
  options.source = "test_sink.monitor";
  options.clientName = "latency keeper";
  monitorReader_ = std::make_unique<platform::PulseAudioInput>(options);
  if (!monitorReader_->open({1, 8000, 16},
                            [this](std::span<const uint8_t> bytes) { monitorBytes_ += bytes.size(); }) ||
      !monitorReader_->start()) {
    return false;
  }
  // The sink takes up the shorter blocks when its current one ends.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (monitorBytes_ < 16000 / 10 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return monitorBytes_ >= 16000 / 10;
}

void PrivateSoundServer::signalServer(int signal) const {
  if (daemon_) kill(*daemon_, signal);
}

int PrivateSoundServer::run(const std::vector<std::string>& args) const {
  const auto pid = spawnWith(args, environment_, true);
  return pid ? waitFor(*pid) : -1;
}

}  // namespace ostrel::testing
