/*
 * Gives the desktop program system-wide hotkeys and the page that sets them. GlobalHotkeys picks
 * one backend when it is built: X11 key grabs, the desktop portal's global shortcuts, or neither,
 * in which case it keeps a reason in Chinese. Either backend's descriptor is watched by a socket
 * notifier that calls deliverPressed, which hands each pressed hotkey to the registry on the
 * interface thread. HotkeyPage turns key presses in the two key-code boxes into key numbers and
 * modifier boxes, then registers both groups, calls confirm for the portal case, and builds the
 * text the user sees.
 */
#include "shell/GlobalHotkeys.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>

#include "platform/keys/VirtualKeys.h"
#include "platform/portal/GlobalShortcutsPortal.h"
#include "platform/screens/ScreenSourceFactory.h"
#include "platform/x11/X11HotkeyGrabber.h"
#include "shell/CaptionedMessageBox.h"
#include "shell/MainWindow.h"
#include "shell/ScreenProblemText.h"

namespace ostrel::shell {

namespace {

// These bits must match the `state` encoding documented on OnKeyCodeKeyDown; they differ from the
// recording::kHotkey* values that registerGroup sums.
constexpr int kStateCtrl = 1;
constexpr int kStateShift = 2;
constexpr int kStateAlt = 4;
// Index 0 is the start/stop group and index 1 the pause/resume group, in the same order as the
// form's boxes and routines_.
const char* const kGroupTitles[2] = {"开始/结束", "暂停/继续"};
// The ids are what the portal knows each shortcut by; confirm groups requests by them and
// boundIdentifier_ maps activations back through them.
const HotkeyPurpose kGroupPurposes[2] = {{"start-stop", QStringLiteral("开始/结束录制")},
                                         {"pause-resume", QStringLiteral("暂停/继续录制")}};
// The base name of the program's .desktop file, as portals know programs by it.
constexpr const char* kApplicationId = "ostrel";

// In Chinese; the portal's own words go under it as the detail.
QString portalProblemText(const platform::portal::PortalError& error) {
  using platform::portal::PortalFailure;
  QString text;
  switch (error.kind) {
    case PortalFailure::PortalMissing:
      text = QStringLiteral(
          "此桌面不提供全局快捷键（需要桌面门户的“全局快捷键”接口，KDE Plasma 5.27、GNOME 48 "
          "及更新的版本提供）。请使用窗口或托盘图标来开始、暂停和结束录制。");
      break;
    case PortalFailure::Cancelled:
      text = QStringLiteral("快捷键没有设置：系统的快捷键对话框已被取消。");
      break;
    case PortalFailure::TimedOut:
      text = QStringLiteral("快捷键没有设置：桌面门户或它的快捷键对话框没有及时回答。");
      break;
    // Every other failure kind gets the generic refusal text; the portal's message still goes in
    // as the detail.
    default:
      text = QStringLiteral("快捷键没有设置：桌面门户拒绝了全局快捷键。");
      break;
  }
  return text;
}

QString withDetail(const QString& text, const std::string& detail) {
  // Converts around the shared std::string helper so callers can pass a Chinese QString straight
  // through.
  return QString::fromStdString(shell::withDetail(text.toStdString(), detail));
}

}  // namespace

GlobalHotkeys::GlobalHotkeys() {
  // A Wayland session's keys reach the program only through its desktop's
  // portal; X11 grabs there would see the XWayland windows' keys alone.
  const std::optional<platform::ScreenChoice> screen = platform::chooseScreen({}, nullptr);
  // With no screen choice and a platform other than xcb, neither backend opens, so grab later
  // refuses every hotkey.
  if (screen && screen->kind == platform::ScreenChoice::Kind::Portal) {
    openPortal();
  } else if ((screen && screen->kind == platform::ScreenChoice::Kind::X11) ||
             QGuiApplication::platformName() == QStringLiteral("xcb")) {
    openX11();
  } else {
    unavailableReason_ = QStringLiteral("没有可用的 X 服务器，全局快捷键无法设置。");
  }
}

GlobalHotkeys::~GlobalHotkeys() = default;

void GlobalHotkeys::openX11() {
  std::string error;
  // On failure no notifier is created, and grab returns false because neither backend is open.
  grabber_ = platform::X11HotkeyGrabber::open({}, &error);
  if (!grabber_) {
    unavailableReason_ = QStringLiteral("无法连接 X 服务器，全局快捷键无法设置。");
    unavailableDetail_ = error;
    return;
  }
  watch(grabber_->fileDescriptor());
}

void GlobalHotkeys::openPortal() {
  platform::portal::GlobalShortcutsOptions options;
  options.applicationId = kApplicationId;
  platform::portal::PortalError error;
  // On failure shortcuts_ stays null, so grab refuses and confirm returns an empty confirmation.
  shortcuts_ = platform::portal::GlobalShortcutsSession::open(options, error);
  if (!shortcuts_) {
    unavailableReason_ = portalProblemText(error);
    unavailableDetail_ = error.message;
    return;
  }
  watch(shortcuts_->fileDescriptor());
}

void GlobalHotkeys::watch(int fileDescriptor) {
  // Assigning the unique_ptr deletes any notifier made before; only one descriptor is watched at a
  // time.
  notifier_ = std::make_unique<QSocketNotifier>(fileDescriptor, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &GlobalHotkeys::deliverPressed);
}

int32_t GlobalHotkeys::RegisterGlobalHotkey(int32_t modifiers, int32_t keyCode,
                                            recording::HotkeyRoutine routine, const HotkeyPurpose& purpose) {
  // Set before registering so that a grab made during this registration carries the purpose; with
  // the default empty purpose a portal grab is refused.
  nextPurpose_ = purpose;
  const int32_t identifier = registry_.RegisterGlobalHotkey(modifiers, keyCode, std::move(routine));
  // Waiting for the grab's answer may have queued events without waking the notifier.
  if (grabber_) QTimer::singleShot(0, this, &GlobalHotkeys::deliverPressed);
  return identifier;
}

bool GlobalHotkeys::grab(int32_t identifier, int32_t modifiers, int32_t keyCode) {
  if (grabber_) return grabber_->grab(identifier, modifiers, keyCode);
  // Without a backend, or on the portal with no purpose id, the registration is refused.
  if (!shortcuts_ || nextPurpose_.id.empty()) return false;
  // Held until confirm asks the desktop for the whole set.
  wanted_[identifier] = {modifiers, keyCode, nextPurpose_};
  return true;
}

void GlobalHotkeys::release(int32_t identifier) {
  if (grabber_) grabber_->release(identifier);
  // Erasing is a no-op for identifiers that were never held for the portal, so this runs for both
  // backends.
  wanted_.erase(identifier);
}

HotkeyConfirmation GlobalHotkeys::confirm() {
  HotkeyConfirmation confirmation;
  // On X11 or with no backend there is nothing to bind: no problem, no refusals, no keys.
  if (!shortcuts_) return confirmation;
  // One shortcut per purpose: a later registration for it replaces an earlier one.
  std::map<std::string, int32_t> identifierOf;
  // wanted_ is ordered by identifier, so for a shared purpose id the highest identifier wins; for
  // example 3 and 5 both under "start-stop" leave 5.
  for (const auto& [identifier, wanted] : wanted_) identifierOf[wanted.purpose.id] = identifier;
  std::vector<platform::portal::ShortcutRequest> requests;
  for (const auto& [id, identifier] : identifierOf) {
    const Wanted& wanted = wanted_.at(identifier);
    requests.push_back({id, wanted.purpose.description.toStdString(),
                        platform::ShortcutTrigger(wanted.modifiers, wanted.keyCode)});
  }
  platform::portal::PortalError error;
  const auto bound = shortcuts_->bind(requests, error);
  // Presses that came while the desktop was asked are handled once this returns.
  QTimer::singleShot(0, this, &GlobalHotkeys::deliverPressed);
  if (!bound) {
    // The set bound before stays in force.
    confirmation.problem = withDetail(portalProblemText(error), error.message);
    // Every requested identifier is refused, while boundIdentifier_ keeps the previous mapping, so
    // earlier shortcuts still deliver.
    for (const auto& [id, identifier] : identifierOf) confirmation.refused.insert(identifier);
    return confirmation;
  }
  // Rebuilt from the desktop's answer alone; a purpose it did not return stops delivering.
  boundIdentifier_.clear();
  for (const platform::portal::BoundShortcut& shortcut : *bound) {
    const auto found = identifierOf.find(shortcut.id);
    // A shortcut the desktop left without keys is not set.
    if (found == identifierOf.end() || shortcut.triggerDescription.empty()) continue;
    boundIdentifier_[shortcut.id] = found->second;
    confirmation.keys[found->second] = QString::fromStdString(shortcut.triggerDescription);
  }
  // A requested purpose missing from the answer, or left without keys, is reported as refused.
  for (const auto& [id, identifier] : identifierOf)
    if (!boundIdentifier_.contains(id)) confirmation.refused.insert(identifier);
  return confirmation;
}

void GlobalHotkeys::deliverPressed() {
  if (grabber_) {
    // Drains every press queued since the last call, so a single notifier wake-up may deliver
    // several hotkeys.
    for (int32_t identifier : grabber_->takePressed()) registry_.Deliver(identifier);
  } else if (shortcuts_) {
    // Activations whose id was not in the last successful bind are dropped.
    for (const std::string& id : shortcuts_->takeActivated())
      if (const auto found = boundIdentifier_.find(id); found != boundIdentifier_.end())
        registry_.Deliver(found->second);
  }
  // A lost connection would keep the socket readable for ever.
  const bool broken = (grabber_ && grabber_->broken()) || (shortcuts_ && shortcuts_->broken());
  // Once disabled the notifier is not enabled again here, so a broken backend delivers nothing
  // more.
  if (broken && notifier_) notifier_->setEnabled(false);
}

HotkeyPage::HotkeyPage(MainWindow& window, GlobalHotkeys& hotkeys, recording::HotkeyRoutine startStop,
                       recording::HotkeyRoutine pauseResume)
    : window_(window), hotkeys_(hotkeys), routines_{std::move(startStop), std::move(pauseResume)} {
  MainWindowForm& form = window.form();
  // Both boxes feed eventFilter, which works out the group from the box that received the key.
  for (QLineEdit* box : form.keyCode) box->installEventFilter(this);
  if (!hotkeys.unavailableReason().isEmpty()) {
    form.hotkeyNotice->setText(hotkeys.unavailableReason());
    form.hotkeyNotice->show();
  }
  connect(form.setHotkeys, &QPushButton::clicked, this, [this] {
    const QString text = applyHotkeys();
    // The message icon is chosen by the success prefix that applyHotkeys puts on its text; every
    // other text counts as a warning.
    const bool applied = text.startsWith(QStringLiteral("设置成功！"));
    showCaptionedMessage(&window_, applied ? QMessageBox::Information : QMessageBox::Warning,
                         QStringLiteral("信息："), text);
  });
}

bool HotkeyPage::OnKeyCodeKeyDown(int group, int32_t keyCode, int state) {
  // These are the three codes the header lists as a modifier key pressed alone; they leave the
  // boxes untouched and tell the filter to swallow the key.
  if (keyCode == 16 || keyCode == 17 || keyCode == 18) return false;
  MainWindowForm& form = window_.form();
  form.shift[group]->setChecked(state & kStateShift);
  form.alt[group]->setChecked(state & kStateAlt);
  form.ctrl[group]->setChecked(state & kStateCtrl);
  // Stored as decimal text; registerGroup reads it back with toInt. For example, Ctrl+Shift and a
  // key numbered 120 give state 3, ticks Ctrl and Shift, and shows "120".
  form.keyCode[group]->setText(QString::number(keyCode));
  return true;
}

bool HotkeyPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  MainWindowForm& form = window_.form();
  const int group = watched == form.keyCode[0] ? 0 : watched == form.keyCode[1] ? 1 : -1;
  if (group < 0) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  const int32_t keyCode = platform::KeysymToVirtualKey(key->nativeVirtualKey());
  // Consumed so the box keeps its previous key.
  if (keyCode == 0) return true;  // a key with no virtual-key number: nothing to show
  const Qt::KeyboardModifiers held = key->modifiers();
  const int state = (held & Qt::ControlModifier ? kStateCtrl : 0) |
                    (held & Qt::ShiftModifier ? kStateShift : 0) | (held & Qt::AltModifier ? kStateAlt : 0);
  // The box is read-only: passing the key on changes nothing but keeps Tab working.
  return !OnKeyCodeKeyDown(group, keyCode, state);
}

int32_t HotkeyPage::registerGroup(int group) {
  MainWindowForm& form = window_.form();
  const int32_t modifiers = (form.shift[group]->isChecked() ? recording::kHotkeyShift : 0) +
                            (form.ctrl[group]->isChecked() ? recording::kHotkeyCtrl : 0) +
                            (form.alt[group]->isChecked() ? recording::kHotkeyAlt : 0);
  // Empty or non-numeric text gives 0.
  const int32_t key = form.keyCode[group]->text().toInt();
  return hotkeys_.RegisterGlobalHotkey(modifiers, key, routines_[group], kGroupPurposes[group]);
}

QString HotkeyPage::applyHotkeys() {
  if (!hotkeys_.unavailableReason().isEmpty())
    return withDetail(hotkeys_.unavailableReason(), hotkeys_.unavailableDetail());
  MainWindowForm& form = window_.form();
  // A group with no key number above 0 is not wanted, so its failure is not reported.
  const bool wanted[2] = {form.keyCode[0]->text().toInt() > 0, form.keyCode[1]->text().toInt() > 0};
  // The second group is registered first, so on the portal it gets the lower identifier.
  int32_t second = registerGroup(1);
  int32_t first = registerGroup(0);
  const HotkeyConfirmation confirmation = hotkeys_.confirm();
  if (!confirmation.problem.isEmpty()) return confirmation.problem;
  // An identifier of 0 is treated as not set, whether the registration or the desktop refused it.
  if (confirmation.refused.contains(first)) first = 0;
  if (confirmation.refused.contains(second)) second = 0;
  QStringList problems;
  if (wanted[0] && first == 0)
    problems << QStringLiteral("快捷键“%1”无法设置，可能已被其他程序占用。")
                    .arg(QString::fromUtf8(kGroupTitles[0]));
  // Only the key numbers are compared, not the modifiers; when they match this message replaces
  // the second group's refusal message.
  if (wanted[1] && wanted[0] && form.keyCode[0]->text().toInt() == form.keyCode[1]->text().toInt())
    problems
        << QStringLiteral("两组快捷键使用同一个键，只有“%1”有效。").arg(QString::fromUtf8(kGroupTitles[0]));
  else if (wanted[1] && second == 0)
    problems << QStringLiteral("快捷键“%1”无法设置，可能已被其他程序占用。")
                    .arg(QString::fromUtf8(kGroupTitles[1]));
  if (!problems.isEmpty()) return problems.join(QLatin1Char('\n'));
  // A desktop that hands out the keys itself says which it bound, in its own words.
  QString text = QStringLiteral("设置成功！");
  // Empty on X11, and when the desktop described no key, so the bare success text is shown.
  if (confirmation.keys.empty()) return text;
  text += QStringLiteral("桌面设定的快捷键：");
  const int32_t identifiers[2] = {first, second};
  for (int group = 0; group < 2; ++group) {
    const auto keys = confirmation.keys.find(identifiers[group]);
    if (keys != confirmation.keys.end())
      text += QStringLiteral("\n%1：%2").arg(QString::fromUtf8(kGroupTitles[group]), keys->second);
  }
  return text;
}

}  // namespace ostrel::shell
