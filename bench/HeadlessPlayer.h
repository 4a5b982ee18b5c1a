#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "playback/PlayerInterfaces.h"

// The player's view and timer for benchmarks that run it without a window:
// a 1920 × 1080 screen, errors on standard error, nothing else shown.
namespace ostrel::bench {

struct HeadlessView : playback::PlayerView {
  std::filesystem::path cache;
  std::filesystem::path cacheFolder() const override { return cache; }
  playback::ScreenSize screenSize() const override { return {1920, 1080}; }
  void setCaption(const std::string&) override {}
  bool controlWindowExists() const override { return true; }
  void drawProgress(int) override {}
  void drawOverlay(const playback::Overlay&) override {}
  void showError(const playback::PlaybackError& error) override {
    std::fprintf(stderr, "error: %s\n", error.detail.c_str());
  }
  void destroyPlayerWindow() override {}
};

// Ticks come from the benchmark itself.
struct IdleTimer : playback::FrameTimer {
  void setPeriod(int) override {}
};

}  // namespace ostrel::bench
