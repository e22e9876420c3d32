/*
 * Picks the display language from option, setting and system locale, and loads the translators for
 * a given language code into the application.
 */
#include "language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QStringList SupportedLanguages() {
    return {QStringLiteral("en"), QStringLiteral("zh_CN")};
}

std::optional<QString> ChooseLanguage(const QString& option, const QString& setting,
                                      const QLocale& system) {
    if (!option.isEmpty()) {
        if (!SupportedLanguages().contains(option)) {
            return std::nullopt;
        }
        return option;
    }
    if (SupportedLanguages().contains(setting)) {
        return setting;
    }
    // Looks at the language alone, so a Traditional Chinese locale gets zh_CN too.
    return system.language() == QLocale::Chinese ? QStringLiteral("zh_CN") : QStringLiteral("en");
}

bool InstallLanguage(QCoreApplication& app, const QString& language) {
    // Owned by the application: translators must live as long as any text is shown.
    auto* own = new QTranslator(&app);
    // This load comes first so that a failure returns with no translator installed.
    if (!own->load(QStringLiteral(":/i18n/lumarcsoft_%1.qm").arg(language))) {
        delete own;
        return false;
    }
    auto* toolkit = new QTranslator(&app);
    if (toolkit->load(QStringLiteral("qtbase_%1").arg(language),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(toolkit);
    } else {
        delete toolkit;  // the toolkit's texts then stay in English
    }
    // Qt asks the most recently installed translator first, so the console's texts take precedence
    // over the toolkit's.
    QCoreApplication::installTranslator(own);
    return true;
}
