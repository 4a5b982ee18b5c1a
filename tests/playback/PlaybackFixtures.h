#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/zip/ZipWriter.h"
#include "playback/Player.h"
#include "playback/PlayerInterfaces.h"
#include "support/ScratchFolder.h"

// Small helpers shared by the playback tests.
namespace ostrel::playback::testing {

using TempFolder = ostrel::testing::ScratchFolder;

inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string asText(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// A recording file at `recording` whose data member is `stream`, one frame
// every 40 ms; its members are written beside it first.
inline bool writeRecording(const std::filesystem::path& recording, std::string_view stream) {
  const std::filesystem::path folder = recording.parent_path();
  writeFile(folder / "data", stream);
  writeFile(folder / "config",
            "[\xCA\xD3\xC6\xB5\xC9\xE8\xD6\xC3]\r\n\xD6\xDC\xC6\xDA=40\r\n");  // [视频设置] 周期=40
  const platform::ZipMemberSource members[] = {{kRecordingDataMember, folder / "data"},
                                               {kSettingsMember, folder / "config"}};
  return platform::writeZipArchive(recording, members).ok;
}

// A player view of a 64 × 48 screen that keeps what it is told.
struct QuietView : PlayerView {
  std::filesystem::path cache;
  std::vector<std::string> captions, errors;
  std::vector<PlaybackProblem> problems;
  std::filesystem::path cacheFolder() const override { return cache; }
  ScreenSize screenSize() const override { return {64, 48}; }
  void setCaption(const std::string& text) override { captions.push_back(text); }
  bool controlWindowExists() const override { return true; }
  void drawProgress(int) override {}
  void drawOverlay(const Overlay&) override {}
  void showError(const PlaybackError& error) override {
    errors.push_back(error.detail);
    problems.push_back(error.problem);
  }
  void destroyPlayerWindow() override {}
};

// A frame timer that only remembers its period; the test ticks by hand.
struct ManualTimer : FrameTimer {
  int period = 0;
  void setPeriod(int milliseconds) override { period = milliseconds; }
};

}  // namespace ostrel::playback::testing
