#pragma once
// The language the panel speaks: Simplified Chinese where the user's languages
// ask for it before English, English (the source) everywhere else.

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace vessik {

// The translation for these languages, most wanted first (as QLocale::uiLanguages()
// gives them): "zh_CN" for Simplified Chinese, empty for English.
QString translation_for(const QStringList& ui_languages);

// Installs the panel's own translation and Qt's for the system's languages.
void install_translations(QCoreApplication& app);

}  // namespace vessik
