/*
 * Maps a screen-sharing failure kind to the message the user sees. Both screenProblemText and
 * screenLostText pass their text through withDetail, so the libraries' detail is added the same
 * way to every message.
 */
#include "shell/ScreenProblemText.h"

#include <utility>

namespace ostrel::shell {

std::string withDetail(std::string text, const std::string& detail) {
  // An empty detail adds nothing, so the message never ends with an empty detail heading.
  if (!detail.empty()) text += "\n\n详细信息：" + detail;
  return text;
}

std::string screenProblemText(platform::ScreenFailure failure, const std::string& detail) {
  using platform::ScreenFailure;
  // A kind missing from this table, such as Unavailable, keeps the generic text set below. The
  // loop has no break, so a kind listed twice would take its last entry.
  static const std::pair<ScreenFailure, const char*> kReasons[] = {
      {ScreenFailure::PortalMissing,
       "这个桌面没有可用的屏幕共享门户（xdg-desktop-portal）。请安装与桌面相配的门户后再试。"},
      {ScreenFailure::Cancelled, "屏幕共享已被取消。开始录制时，请在系统的共享对话框中允许共享屏幕。"},
      {ScreenFailure::Refused, "桌面门户拒绝了屏幕共享。"},
      {ScreenFailure::TimedOut, "没有人回答系统的屏幕共享对话框。"},
      {ScreenFailure::NoPictures, "桌面已同意共享屏幕，但 PipeWire 没有送来画面。请确认 PipeWire 正在运行。"},
  };
  std::string text = "无法读取屏幕。";
  for (const auto& [kind, reason] : kReasons) {
    if (kind == failure) text = reason;
  }
  return withDetail(std::move(text), detail);
}

std::string screenLostText(const std::string& detail) {
  return withDetail("桌面结束了屏幕共享。再次开始录制时会重新请求共享屏幕。", detail);
}

}  // namespace ostrel::shell
