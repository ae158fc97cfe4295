// The about box: program name with its version, authors and licence, the versions of Qt and GStreamer in use.

#include "app/dialogs/CAboutDlg.h"
#include "platform/gstreamer/GstRuntime.h"
#include "tests/app/dialogs/DialogTestSupport.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

namespace kodeon::test {

// Builds the real dialog and reads its labels by object name, so renaming a label in the dialog
// breaks these checks.
class AboutDlgTest : public QObject {
    Q_OBJECT
private slots:
    void showsNameVersionsAndMaker() {
        CAboutDlg dialog(nullptr);
        const auto line = [&](const char* name) {
            const auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(name));
            // A missing label gives an empty text, so the check fails with a message instead of
            // dereferencing null.
            return label != nullptr ? label->text() : QString();
        };
        QCOMPARE(dialog.windowTitle(), QStringLiteral("关于 Kodeon"));
        QCOMPARE(line("name"), QStringLiteral("Kodeon 1.31 版"));
        QCOMPARE(CAboutDlg::programVersion(), QStringLiteral("1.31"));
        QVERIFY(line("authors").contains(QStringLiteral("Kodeon 作者")));
        QVERIFY(line("licence").contains(QStringLiteral("MIT")));
        // QVERIFY leaves the test on failure, so GstRuntime::version() is asked only after
        // ensure() has succeeded.
        QVERIFY(GstRuntime::ensure());
        QVERIFY2(line("versions").contains(QString::fromLatin1(qVersion())), qPrintable(line("versions")));
        QVERIFY2(line("versions").contains(QString::fromStdString(GstRuntime::version())),
                 qPrintable(line("versions")));
        const auto* icon = dialog.findChild<QLabel*>(QStringLiteral("icon"));
        QVERIFY(icon != nullptr && !icon->pixmap().isNull());
    }

    void okCloses() {
        CAboutDlg dialog(nullptr);
        // exec() blocks in its own event loop, so the click is queued beforehand and runs once
        // that loop starts. Queued after exec(), it would never be reached.
        QTimer::singleShot(0, &dialog, [&] { clickControl(dialog, 1); });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    }
};

KODEON_DIALOG_SUITE(AboutDlgTest);

} // namespace kodeon::test

#include "AboutDlgTest.moc"
