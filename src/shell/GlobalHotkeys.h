#pragma once

#include <QObject>
#include <QString>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "recording/HotkeyRegistry.h"

class QSocketNotifier;

namespace ostrel::platform {
class X11HotkeyGrabber;
namespace portal {
class GlobalShortcutsSession;
}
}  // namespace ostrel::platform

namespace ostrel::shell {

class MainWindow;

// What a hotkey is for, as a desktop that hands out shortcuts itself shows
// it: an id kept from run to run and a description.
struct HotkeyPurpose {
  std::string id;
  QString description;
};

// What came of asking the desktop for the registered hotkeys.
struct HotkeyConfirmation {
  QString problem;            // why none were bound, in Chinese; empty when the desktop answered
  std::set<int32_t> refused;  // identifiers the desktop did not bind
  // The keys of each hotkey bound, by identifier, in the desktop's words
  // (only where the desktop hands out the keys itself).
  std::map<int32_t, QString> keys;
};

// System-wide hotkeys for the desktop program: the registration list over
// the system's keys, and the delivery of pressed hotkeys to their routines on
// the interface thread. On X11 each hotkey is a key grab; a Wayland session
// has them only through the desktop portal's global shortcuts, which binds a
// whole set at once (confirm), often after asking the user. Without either
// every registration is refused, and unavailableReason says why.
class GlobalHotkeys : public QObject, private recording::KeyGrabber {
  Q_OBJECT

 public:
  GlobalHotkeys();
  ~GlobalHotkeys() override;

  int32_t RegisterGlobalHotkey(int32_t modifiers, int32_t keyCode, recording::HotkeyRoutine routine,
                               const HotkeyPurpose& purpose = {});
  // Asks the desktop for the hotkeys registered since the last call, where
  // it binds them as a set; X11 grabs bind at registration, so there is
  // nothing to ask then.
  HotkeyConfirmation confirm();
  // Why this session has no system-wide hotkeys, in Chinese; empty when it has.
  const QString& unavailableReason() const { return unavailableReason_; }
  // The system's own words on it, for the detail line.
  const std::string& unavailableDetail() const { return unavailableDetail_; }
  const recording::HotkeyRegistry& registry() const { return registry_; }

 private:
  bool grab(int32_t identifier, int32_t modifiers, int32_t keyCode) override;
  void release(int32_t identifier) override;
  void openX11();
  void openPortal();
  void watch(int fileDescriptor);
  void deliverPressed();

  struct Wanted {
    int32_t modifiers;
    int32_t keyCode;
    HotkeyPurpose purpose;
  };

  std::unique_ptr<platform::X11HotkeyGrabber> grabber_;
  std::unique_ptr<platform::portal::GlobalShortcutsSession> shortcuts_;
  std::map<int32_t, Wanted> wanted_;                // portal: the hotkeys to bind, by identifier
  std::map<std::string, int32_t> boundIdentifier_;  // portal: a bound shortcut's identifier, by id
  HotkeyPurpose nextPurpose_;                       // for the grab a registration is making
  QString unavailableReason_;
  std::string unavailableDetail_;
  std::unique_ptr<QSocketNotifier> notifier_;
  recording::HotkeyRegistry registry_{*this};
};

// The 快捷键 page: the key-code boxes take the pressed key, "设置" registers
// both groups (the second first) and says what came of it. Where the session
// has no system-wide hotkeys the page says so.
class HotkeyPage : public QObject {
  Q_OBJECT

 public:
  HotkeyPage(MainWindow& window, GlobalHotkeys& hotkeys, recording::HotkeyRoutine startStop,
             recording::HotkeyRoutine pauseResume);

  // The key-pressed handler of a group's key-code box. `state`: 1 Ctrl, 2 Shift,
  // 4 Alt. False when the key is swallowed (Shift, Ctrl or Alt alone).
  bool OnKeyCodeKeyDown(int group, int32_t keyCode, int state);

  // Registers both groups; returns the text shown to the user.
  QString applyHotkeys();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int32_t registerGroup(int group);

  MainWindow& window_;
  GlobalHotkeys& hotkeys_;
  recording::HotkeyRoutine routines_[2];
};

}  // namespace ostrel::shell
