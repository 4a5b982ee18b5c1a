#pragma once

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

// CPU seconds of a running process, all its threads, from the scheduler's
// counts in /proc/<pid>/task/*/schedstat.
inline double cpuSecondsOf(pid_t pid) {
  double total = 0;
  std::error_code ignored;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
    std::ifstream schedstat(task.path() / "schedstat");
    unsigned long long ns = 0;
    if (schedstat >> ns) total += double(ns) * 1e-9;
  }
  return total;
}
