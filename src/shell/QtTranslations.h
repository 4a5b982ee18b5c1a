#pragma once

class QCoreApplication;

namespace ostrel::shell {

// Loads the toolkit's own Chinese texts (standard buttons, file dialogs,
// context menus) into `app`, so they match the rest of the interface. The
// catalogue comes from the toolkit's installed translations folder; false
// when none could be loaded, and the toolkit's English stays.
bool installQtTranslations(QCoreApplication& app);

}  // namespace ostrel::shell
