#pragma once
// The program's languages. Its own texts (Chinese captions, prompts and dialog texts; English menu texts) are
// the source; one translation, English, is built into the program and loaded when the user's messages locale
// is English. On C/POSIX and every other locale the source texts stay.
//
// Which language the user asks for follows gettext's rules: the messages locale is the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty; C and POSIX (also C.UTF-8) mean the source texts whatever
// else is set; otherwise the LANGUAGE list, when set, is read in order and its first English or Chinese entry
// decides; without one the messages locale's own language does ("en", "en_GB.UTF-8", "en_US@euro" are
// English).
//
// User-interface thread; installTranslations before the first window is created.

#include <QString>
#include <functional>

class QCoreApplication;

namespace kodeon {

enum class UiLanguage { Source, English };

// The language the environment asks for; `getenv` answers a variable's value, or null when it is unset.
UiLanguage uiLanguageFor(const std::function<const char*(const char*)>& getenv);
// The same for the process's environment.
UiLanguage uiLanguageFromEnvironment();

// Installs the translation for `language` into the application, replacing any earlier one (Source removes
// it). Returns false when the English translation could not be loaded; the source texts stay then.
bool installTranslations(QCoreApplication& app, UiLanguage language);
// The translation that the process's environment asks for.
bool installTranslations(QCoreApplication& app);

} // namespace kodeon
