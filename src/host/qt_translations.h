#pragma once
class QCoreApplication;

// Qt's own texts (the standard buttons of the About box and of every other
// standard dialog) in the interface's language, Simplified Chinese, whatever
// the system's locale. Reads Qt's installed catalogue; false when it is
// missing, and Qt's texts then stay in English.
bool installQtTranslations(QCoreApplication* app);
