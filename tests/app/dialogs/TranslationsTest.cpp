// The program's languages: which one the environment asks for, the English translation of every dialog text,
// nothing cut in either language, and the pictures of the dialogs in both.

#include "app/dialogs/Translations.h"

#include "app/dialogs/CAboutDlg.h"
#include "app/dialogs/COutputModeDlg.h"
#include "app/dialogs/CScanParamDlg.h"
#include "tests/app/dialogs/DialogTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <map>
#include <memory>

Q_DECLARE_METATYPE(kodeon::UiLanguage)

namespace kodeon::test {
namespace {

// Every text the dialog shows: its title, labels and buttons.
QStringList shownTexts(QDialog& dialog) {
    QStringList texts{dialog.windowTitle()};
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            texts.append(label->text());
        }
    }
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        texts.append(button->text());
    }
    return texts;
}

bool hasHanCharacters(const QString& text) {
    for (const QChar c : text) {
        if (c.script() == QChar::Script_Han) {
            return true;
        }
    }
    return false;
}

std::unique_ptr<QDialog> makeDialog(const QString& which, ScanSettings& settings) {
    if (which == QLatin1String("output-mode")) {
        return std::make_unique<COutputModeDlg>(settings, nullptr);
    }
    if (which == QLatin1String("scan-parameters")) {
        return std::make_unique<CScanParamDlg>(settings, nullptr);
    }
    return std::make_unique<CAboutDlg>(nullptr);
}

} // namespace

class TranslationsTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { installTranslations(*QCoreApplication::instance(), UiLanguage::Source); }

    void languageFromTheEnvironment_data() {
        QTest::addColumn<QString>("lcAll");
        QTest::addColumn<QString>("lcMessages");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("language"); // LANGUAGE
        QTest::addColumn<UiLanguage>("expected");
        const QString unset; // a null string stands for an unset variable
        const auto en = UiLanguage::English;
        const auto src = UiLanguage::Source;
        QTest::newRow("nothing set") << unset << unset << unset << unset << src;
        QTest::newRow("en_US.UTF-8") << unset << unset << "en_US.UTF-8" << unset << en;
        QTest::newRow("en_GB") << unset << unset << "en_GB" << unset << en;
        QTest::newRow("en alone") << unset << unset << "en" << unset << en;
        QTest::newRow("en_IE@euro") << unset << unset << "en_IE@euro" << unset << en;
        QTest::newRow("zh_CN.UTF-8") << unset << unset << "zh_CN.UTF-8" << unset << src;
        QTest::newRow("de_DE.UTF-8") << unset << unset << "de_DE.UTF-8" << unset << src;
        QTest::newRow("C") << unset << unset << "C" << unset << src;
        QTest::newRow("C.UTF-8") << unset << unset << "C.UTF-8" << unset << src;
        QTest::newRow("POSIX") << unset << unset << "POSIX" << unset << src;
        QTest::newRow("enx is not English") << unset << unset << "enx_XX" << unset << src;
        QTest::newRow("LC_ALL before LANG") << "zh_CN.UTF-8" << unset << "en_US.UTF-8" << unset << src;
        QTest::newRow("LC_ALL=C before LANG") << "C" << unset << "en_US.UTF-8" << unset << src;
        QTest::newRow("LC_MESSAGES before LANG") << unset << "en_US.UTF-8"
                                                 << "zh_CN.UTF-8" << unset << en;
        QTest::newRow("empty LC_ALL does not count") << "" << unset << "en_US.UTF-8" << unset << en;
        QTest::newRow("LANGUAGE list, English first") << unset << unset << "de_DE.UTF-8"
                                                      << "en_GB:de" << en;
        QTest::newRow("LANGUAGE list, Chinese first") << unset << unset << "en_US.UTF-8"
                                                      << "zh_CN:en" << src;
        QTest::newRow("LANGUAGE list, English after others") << unset << unset << "fr_FR"
                                                             << "fr:de:en" << en;
        QTest::newRow("LANGUAGE list without either") << unset << unset << "en_US"
                                                      << "fr:de" << en;
        QTest::newRow("LANGUAGE ignored under C") << unset << unset << "C"
                                                  << "en" << src;
    }
    void languageFromTheEnvironment() {
        QFETCH(QString, lcAll);
        QFETCH(QString, lcMessages);
        QFETCH(QString, lang);
        QFETCH(QString, language);
        QFETCH(UiLanguage, expected);
        std::map<std::string, QByteArray> env;
        const auto set = [&](const char* name, const QString& value) {
            if (!value.isNull()) {
                env[name] = value.toUtf8();
            }
        };
        set("LC_ALL", lcAll);
        set("LC_MESSAGES", lcMessages);
        set("LANG", lang);
        set("LANGUAGE", language);
        const auto getenv = [&](const char* name) -> const char* {
            const auto it = env.find(name);
            return it == env.end() ? nullptr : it->second.constData();
        };
        QCOMPARE(uiLanguageFor(getenv), expected);
    }

    void everyTextInBothLanguages_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QStringList>("sourceTexts"); // a few of the source texts that must be shown
        QTest::addColumn<QStringList>("englishTexts");
        QTest::newRow("output-mode")
            << "output-mode" << QStringList{"设定输出模式", "WM消息模式", "窗口名：", "自动添加回车", "确定"}
            << QStringList{"Set output mode", "Window-message mode", "Window name:", "Add an Enter", "OK",
                           "Cancel"};
        QTest::newRow("scan-parameters")
            << "scan-parameters"
            << QStringList{"扫描参数设定", "设定扫描速度 (次数/秒)", "0.5倍标准延时", "取消"}
            << QStringList{"Scan parameters", "Set scan speed (scans per second)", "Half the standard delay",
                           "30 per second", "OK"};
        QTest::newRow("about") << "about" << QStringList{"关于 Kodeon", "确定"}
                               << QStringList{"About Kodeon", "Kodeon version 1.31", "OK"};
    }
    void everyTextInBothLanguages() {
        QFETCH(QString, which);
        QFETCH(QStringList, sourceTexts);
        QFETCH(QStringList, englishTexts);
        for (const UiLanguage language : {UiLanguage::Source, UiLanguage::English}) {
            const bool english = language == UiLanguage::English;
            QVERIFY(installTranslations(*QCoreApplication::instance(), language));
            ScratchSettings scratch;
            scratch.settings().loadSettings();
            std::unique_ptr<QDialog> dialog = makeDialog(which, scratch.settings());
            QVERIFY(showAndActivate(*dialog));
            const QStringList texts = shownTexts(*dialog);
            for (const QString& expected : english ? englishTexts : sourceTexts) {
                QVERIFY2(texts.contains(expected), qPrintable(expected + " not in: " + texts.join(" | ")));
            }
            if (english) {
                for (const QString& text : texts) {
                    QVERIFY2(!hasHanCharacters(text), qPrintable("untranslated: " + text));
                }
            }
            // Nothing is cut: every label and button is at least as wide as its text needs.
            for (QWidget* widget : dialog->findChildren<QWidget*>()) {
                if (qobject_cast<QLabel*>(widget) != nullptr ||
                    qobject_cast<QAbstractButton*>(widget) != nullptr) {
                    QVERIFY2(widget->width() >= widget->sizeHint().width(),
                             qPrintable(QStringLiteral("cut: ") + widget->objectName()));
                }
            }
            const QString path = saveScreenshot(*dialog, which + (english ? "-en" : "-zh"));
            const QImage picture(path);
            QVERIFY2(!picture.isNull() && picture.size() == dialog->size() * dialog->devicePixelRatio(),
                     qPrintable(path));
        }
    }

    void chineseTextsUseACjkFont() {
        ScratchSettings scratch;
        COutputModeDlg dialog(scratch.settings(), nullptr);
        // The first family of the dialog's list that writes Chinese is a CJK face: the one the Chinese
        // texts are shown in (the Latin ones take the sans-serif family in front of it).
        QString chinese;
        for (const QString& family : dialog.font().families()) {
            if (QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese)) {
                chinese = family;
                break;
            }
        }
        QVERIFY2(chinese.contains("CJK") || chinese.contains("WenQuanYi") || chinese.contains("SimSun") ||
                     chinese.contains("宋体"),
                 qPrintable(dialog.font().families().join(", ")));
        QCOMPARE(dialog.font().pointSize(), 10);
    }
};

KODEON_DIALOG_SUITE(TranslationsTest);

} // namespace kodeon::test

#include "TranslationsTest.moc"
