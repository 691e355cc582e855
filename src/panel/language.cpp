#include "panel/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace vessik {

QString translation_for(const QStringList& ui_languages) {
    for (const QString& name : ui_languages) {
        const QLocale wanted(name);
        // Singapore writes Simplified characters as the mainland does; Taiwan,
        // Hong Kong and Macao write Traditional ones, which this translation is not.
        if (wanted.language() == QLocale::Chinese && wanted.script() == QLocale::SimplifiedHanScript)
            return QStringLiteral("zh_CN");
        if (wanted.language() == QLocale::English) return {};
    }
    return {};
}

void install_translations(QCoreApplication& app) {
    const QString name = translation_for(QLocale::system().uiLanguages());
    if (name.isEmpty()) return;
    auto* own = new QTranslator(&app);
    if (own->load(QStringLiteral(":/i18n/vessik_") + name))
        QCoreApplication::installTranslator(own);
    // Qt's own words (the message box's buttons): the system's Qt translations
    // where it has them; a Windows build carries them in the program.
    auto* qt = new QTranslator(&app);
    const QString qt_file = QStringLiteral("qtbase_") + name;
    if (qt->load(qt_file, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        qt->load(qt_file, QStringLiteral(":/i18n")))
        QCoreApplication::installTranslator(qt);
}

}  // namespace vessik
