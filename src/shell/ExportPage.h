#pragma once

#include <QObject>
#include <QString>
#include <stop_token>
#include <thread>

#include "export/ExportRequest.h"

class QWidget;

namespace ostrel::shell {

struct MainWindowForm;

// The 后期制作 page at work: proposes where the file goes, runs the export
// on a thread of its own (the window stays responsive), shows its progress,
// stops it on 取消, and at the end says where the file went.
class ExportPage : public QObject {
  Q_OBJECT

 public:
  ExportPage(QWidget& window, MainWindowForm& form);
  // Stops a running export and waits for it; what it wrote is removed.
  ~ExportPage() override;

  bool running() const { return worker_.joinable(); }

 signals:
  // The export ended and the page says how (for tests that wait for it).
  void finished();

 private:
  void chooseSource();
  void chooseTarget();
  void proposeTarget();
  void start();
  void showProgress(double share, qint64 frames);
  void finish(const video::ExportResult& result);
  void setRunning(bool running);

  QWidget& window_;
  MainWindowForm& form_;
  std::jthread worker_;
  QString proposedTarget_;
};

// The sentence the page shows for a failed export, in Chinese, with the detail after it.
QString exportFailureText(const video::ExportResult& result);

}  // namespace ostrel::shell
