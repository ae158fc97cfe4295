/*
 * Chooses the interface language from environment values, then swaps the application's translator
 * to match. The choice depends only on the lookup function passed in, while installing shares one
 * static pointer, so at most one translator from here is active.
 */
#include "app/dialogs/Translations.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTranslator>
#include <cstdlib>
#include <string_view>

namespace kodeon {

namespace {

// The language part of a locale name: "en" of "en_GB.UTF-8" or "en@euro".
std::string_view languageOf(std::string_view locale) {
    // Without a separator the search gives npos and substr keeps the whole string, so "en" stays
    // "en".
    return locale.substr(0, locale.find_first_of("_.@-"));
}

bool isPosixLocale(std::string_view locale) {
    return languageOf(locale) == "C" || locale == "POSIX";
}

// The translation in use, owned by the application.
QPointer<QTranslator>& installedTranslator() {
    // QPointer becomes null when the application deletes the translator, so a later call cannot
    // delete it twice.
    static QPointer<QTranslator> translator;
    return translator;
}

} // namespace

UiLanguage uiLanguageFor(const std::function<const char*(const char*)>& getenv) {
    // This view borrows the string returned by the lookup, which must therefore stay valid through
    // the later lookup of LANGUAGE.
    std::string_view locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getenv(name);
        if (value != nullptr && *value != '\0') {
            locale = value;
            break;
        }
    }
    if (locale.empty() || isPosixLocale(locale)) {
        return UiLanguage::Source;
    }
    // With LANG=de_DE.UTF-8 and LANGUAGE=fr:en_GB:zh, "fr" matches neither test and is passed
    // over, then "en" decides for English before "zh" is reached.
    if (const char* list = getenv("LANGUAGE"); list != nullptr) {
        std::string_view rest = list;
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            const std::string_view language = languageOf(rest.substr(0, colon));
            if (language == "en") {
                return UiLanguage::English;
            }
            if (language == "zh") {
                return UiLanguage::Source;
            }
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    return languageOf(locale) == "en" ? UiLanguage::English : UiLanguage::Source;
}

UiLanguage uiLanguageFromEnvironment() {
    return uiLanguageFor([](const char* name) { return std::getenv(name); });
}

bool installTranslations(QCoreApplication& app, UiLanguage language) {
    QPointer<QTranslator>& installed = installedTranslator();
    // The old translator goes before the new one loads, so a failed load leaves the source texts.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    if (language == UiLanguage::Source) {
        return true;
    }
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral(":/i18n/kodeon_en.qm"))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

bool installTranslations(QCoreApplication& app) {
    return installTranslations(app, uiLanguageFromEnvironment());
}

} // namespace kodeon
