#include "shell/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace ostrel::shell {

bool installQtTranslations(QCoreApplication& app) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // The interface is Chinese whatever the system's locale says. "qtbase" holds
  // the widgets' texts; "qt" is the older catalogue that gathers all modules.
  for (const char* catalogue : {"qtbase_zh_CN", "qt_zh_CN"}) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QString::fromLatin1(catalogue), folder)) continue;
    QCoreApplication::installTranslator(translator.get());
    translator.release()->setParent(&app);  // the application owns it from here
    return true;
  }
  return false;
}

}  // namespace ostrel::shell
