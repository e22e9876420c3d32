// One language at a time: English or Simplified Chinese, compiled into the program.
#pragma once

#include <optional>

#include <QLocale>
#include <QString>
#include <QStringList>

class QCoreApplication;

// The languages the console speaks, as accepted by --lang and the "language" setting.
QStringList SupportedLanguages();

// The language to use: `option` (--lang) if given, else `setting`, else the one matching
// `system`. Nullopt when `option` names no supported language; a setting that does is ignored.
std::optional<QString> ChooseLanguage(const QString& option, const QString& setting,
                                      const QLocale& system);

// Installs the console's translation for `language` (and the toolkit's own, when the system
// has it). False if the console's translation cannot be loaded.
bool InstallLanguage(QCoreApplication& app, const QString& language);
