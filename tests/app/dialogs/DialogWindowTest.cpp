// The dialogs' windows: fixed size without a maximize button, and Latin text in the desktop's sans-serif
// family rather than the Chinese Song face (which serves the Chinese texts only).

#include "app/dialogs/CAboutDlg.h"
#include "app/dialogs/COutputModeDlg.h"
#include "app/dialogs/CScanParamDlg.h"
#include "app/dialogs/DialogUnits.h"
#include "tests/app/dialogs/DialogTestSupport.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QTest>
#include <functional>
#include <memory>

namespace kodeon::test {

class DialogWindowTest : public QObject {
    Q_OBJECT
private slots:
    void fixedSizeWithoutMaximizeAndSansSerifLatin() {
        ScratchSettings scratch;
        const std::function<std::unique_ptr<QDialog>()> makers[] = {
            [&] { return std::make_unique<COutputModeDlg>(scratch.settings(), nullptr); },
            [&] { return std::make_unique<CScanParamDlg>(scratch.settings(), nullptr); },
            [] { return std::make_unique<CAboutDlg>(nullptr); },
        };
        const QString sans = QFontInfo(QFontDatabase::systemFont(QFontDatabase::GeneralFont)).family();
        for (const auto& make : makers) {
            const std::unique_ptr<QDialog> dialog = make();
            QVERIFY(showAndActivate(*dialog));
            const QString name = dialog->metaObject()->className();
            QVERIFY2(!dialog->windowFlags().testFlag(Qt::WindowMaximizeButtonHint), qPrintable(name));
            QVERIFY2(!dialog->windowFlags().testFlag(Qt::WindowMinimizeButtonHint), qPrintable(name));
            QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
            const QString used = QFontInfo(dialog->font()).family();
            QVERIFY2(used == sans, qPrintable(name + QStringLiteral(": ") + used));
            QVERIFY2(!used.contains(QStringLiteral("Serif CJK")) && !used.contains(QStringLiteral("SimSun")),
                     qPrintable(used));
            // The Chinese faces follow for the characters the sans-serif family lacks.
            QVERIFY(dialog->font().families().size() > 1);
            dialog->close();
        }
    }
};

KODEON_DIALOG_SUITE(DialogWindowTest);

} // namespace kodeon::test

#include "DialogWindowTest.moc"
