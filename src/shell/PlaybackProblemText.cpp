/*
 * Picks the user's message for a playback problem, each naming the recording's path on a line of
 * its own through %1.
 */
#include "shell/PlaybackProblemText.h"

namespace ostrel::shell {

QString playbackProblemText(playback::PlaybackProblem problem, const QString& file) {
  using playback::PlaybackProblem;
  switch (problem) {
    case PlaybackProblem::NoFileChosen:
      return QStringLiteral("没有选择要播放的录像文件。");
    case PlaybackProblem::FileMissing:
      return QStringLiteral("找不到录像文件:\n%1\n文件不存在,可能已被移动或删除。").arg(file);
    case PlaybackProblem::FileUnreadable:
      return QStringLiteral("无法读取录像文件:\n%1\n没有读取该文件的权限。").arg(file);
    case PlaybackProblem::NotARecording:
      return QStringLiteral("不是录像文件:\n%1\n请选择扩展名为 .ORec 的录像文件。").arg(file);
    case PlaybackProblem::Damaged:
      return QStringLiteral("录像文件已损坏,无法播放:\n%1").arg(file);
    case PlaybackProblem::CacheUnusable:
      return QStringLiteral("无法在缓存文件夹中解压录像文件:\n%1\n请检查缓存文件夹是否可写、空间是否足够。")
          .arg(file);
    // DataUnreadable and None, like any value not listed, fall through to the general message
    // below, which says the recording's data could not be read.
    case PlaybackProblem::DataUnreadable:
    case PlaybackProblem::None:
      break;
  }
  return QStringLiteral("读取录像数据失败,录像文件可能已损坏:\n%1").arg(file);
}

}  // namespace ostrel::shell
