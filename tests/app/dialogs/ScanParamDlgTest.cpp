// The scan-parameter dialog: what it shows on opening, what OK writes, Cancel, the independence of its two
// groups, and its keyboard use.

#include "app/dialogs/CScanParamDlg.h"
#include "tests/app/dialogs/DialogTestSupport.h"

#include <QApplication>
#include <QTest>

namespace kodeon::test {

using Dlg = CScanParamDlg;

// The tests use the record's codes, not the numbers on the buttons. In the rows below a speed code
// is 30 divided by the scans per second (6 for 5/s), and a delay code is 20 times the factor (30
// for 1.5x).
class ScanParamDlgTest : public QObject {
    Q_OBJECT
private slots:
    // Between them the rows open the dialog once or more on each speed and delay button, then on
    // codes that must leave both groups without a check.
    void opensWithTheCurrentCodes_data() {
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("delay");
        QTest::addColumn<QList<int>>("checked");
        QTest::newRow("defaults") << 1 << 0 << QList<int>{Dlg::IDC_SPEED_30, Dlg::IDC_DELAY_0};
        QTest::newRow("15/s, 0.5x") << 2 << 10 << QList<int>{Dlg::IDC_SPEED_15, Dlg::IDC_DELAY_05};
        QTest::newRow("10/s, 1x") << 3 << 20 << QList<int>{Dlg::IDC_SPEED_10, Dlg::IDC_DELAY_1};
        QTest::newRow("5/s, 1.5x") << 6 << 30 << QList<int>{Dlg::IDC_SPEED_5, Dlg::IDC_DELAY_15};
        QTest::newRow("3/s, 2x") << 10 << 40 << QList<int>{Dlg::IDC_SPEED_3, Dlg::IDC_DELAY_2};
        QTest::newRow("3x") << 1 << 60 << QList<int>{Dlg::IDC_SPEED_30, Dlg::IDC_DELAY_3};
        QTest::newRow("unknown codes check nothing") << -1 << -1 << QList<int>{};
        // 0 is a delay code only, 60 a delay code only, 7 no code at all.
        QTest::newRow("codes of the other group") << 0 << 6 << QList<int>{};
        // The numbers on the buttons are not codes: 15/s is speed code 2, and 1.5x is delay code
        // 30.
        QTest::newRow("no such code") << 7 << 15 << QList<int>{};
    }
    void opensWithTheCurrentCodes() {
        QFETCH(int, speed);
        QFETCH(int, delay);
        QFETCH(QList<int>, checked);
        ScratchSettings scratch;
        scratch.settings().setScanSpeed(speed);
        scratch.settings().setScanDelay(delay);
        Dlg dialog(scratch.settings(), nullptr);
        // checkedIds() returns ascending ids, so the row's list is brought into the same order.
        std::sort(checked.begin(), checked.end());
        QCOMPARE(checkedIds(dialog), checked);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("扫描参数设定"));
    }

    // The file holds other numbers than the record: speed code 10 is written as "3", and delay
    // code 60 as "3000", which is 50 times the code.
    void okWritesTheCheckedChoices_data() {
        QTest::addColumn<int>("speed"); // before
        QTest::addColumn<int>("delay");
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QList<int>>("checked"); // before OK
        QTest::addColumn<int>("newSpeed");
        QTest::addColumn<int>("newDelay");
        QTest::addColumn<QString>("speedValue"); // ScanSpeep in the file
        QTest::addColumn<QString>("delayValue"); // scanDelayAfterSuccess in the file
        // The delay goes from 0 to 40 to 60. The checked column would show a 2x button left on
        // beside 3x, even if the saved code were right.
        QTest::newRow("2x then 3x leaves only 3x")
            << 1 << 0 << QList<int>{Dlg::IDC_DELAY_2, Dlg::IDC_DELAY_3}
            << QList<int>{Dlg::IDC_SPEED_30, Dlg::IDC_DELAY_3} << 1 << 60 << "30"
            << "3000";
        QTest::newRow("0.5x") << 1 << 0 << QList<int>{Dlg::IDC_DELAY_05}
                              << QList<int>{Dlg::IDC_SPEED_30, Dlg::IDC_DELAY_05} << 1 << 10 << "30"
                              << "500";
        // The 30/s button is checked at the start, so it is clicked only after others, where the
        // click has to move the check back. The delay is not clicked and must keep code 20,
        // written as "1000".
        QTest::newRow("every speed, 3/s last")
            << 1 << 20
            << QList<int>{Dlg::IDC_SPEED_15, Dlg::IDC_SPEED_10, Dlg::IDC_SPEED_5, Dlg::IDC_SPEED_30,
                          Dlg::IDC_SPEED_3}
            << QList<int>{Dlg::IDC_SPEED_3, Dlg::IDC_DELAY_1} << 10 << 20 << "3"
            << "1000";
        // No delay button is checked at first, so the click sets a check without clearing another.
        // The untouched speed code 6 is still written, as "5".
        QTest::newRow("1.5x from an unknown delay")
            << 6 << -1 << QList<int>{Dlg::IDC_DELAY_15} << QList<int>{Dlg::IDC_SPEED_5, Dlg::IDC_DELAY_15}
            << 6 << 30 << "5"
            << "1500";
        // Both keys are expected in the file with an empty value; an absent key would read as
        // "<missing>".
        QTest::newRow("nothing checked keeps the unknown codes")
            << -1 << -1 << QList<int>{} << QList<int>{} << -1 << -1 << ""
            << "";
    }
    void okWritesTheCheckedChoices() {
        QFETCH(int, speed);
        QFETCH(int, delay);
        QFETCH(QList<int>, clicks);
        QFETCH(QList<int>, checked);
        QFETCH(int, newSpeed);
        QFETCH(int, newDelay);
        QFETCH(QString, speedValue);
        QFETCH(QString, delayValue);
        ScratchSettings scratch;
        scratch.settings().setScanSpeed(speed);
        scratch.settings().setScanDelay(delay);
        Dlg dialog(scratch.settings(), nullptr);
        QVERIFY(showAndActivate(dialog));
        for (int id : clicks) {
            clickControl(dialog, id);
        }
        std::sort(checked.begin(), checked.end());
        // Compared before OK, so that a wrong check on screen is told apart from a wrong value
        // saved.
        QCOMPARE(checkedIds(dialog), checked);
        clickControl(dialog, Dlg::IDOK);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(scratch.settings().getScanSpeed(), newSpeed);
        QCOMPARE(scratch.settings().getScanDelay(), newDelay);
        QCOMPARE(QString::fromStdString(scratch.fileValue("ScanSpeep")), speedValue);
        QCOMPARE(QString::fromStdString(scratch.fileValue("scanDelayAfterSuccess")), delayValue);
    }

    void cancelChangesNothing_data() {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Cancel button") << false;
        QTest::newRow("Escape key") << true;
    }
    void cancelChangesNothing() {
        QFETCH(bool, byEscape);
        ScratchSettings scratch;
        scratch.settings().loadSettings();
        // Codes 3 and 20 differ from the defaults 1 and 0, so a Cancel that fell back to the
        // defaults would be noticed as well.
        scratch.settings().setScanSpeed(3);
        scratch.settings().setScanDelay(20);
        scratch.settings().saveSettings();
        // Taken after saveSettings(), since the comparison at the end needs the bytes that hold 3
        // and 20.
        const QByteArray before = scratch.fileBytes();
        Dlg dialog(scratch.settings(), nullptr);
        QVERIFY(showAndActivate(dialog));
        // This is the 3/s button, whose code is 10. The current code 3 belongs to the 10/s button,
        // so the click does change the choice.
        clickControl(dialog, Dlg::IDC_SPEED_3);
        clickControl(dialog, Dlg::IDC_DELAY_3);
        if (byEscape) {
            QTest::keyClick(&dialog, Qt::Key_Escape);
        } else {
            clickControl(dialog, Dlg::IDCANCEL);
        }
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(scratch.settings().getScanSpeed(), 3);
        QCOMPARE(scratch.settings().getScanDelay(), 20);
        QCOMPARE(scratch.fileBytes(), before);
    }

    void clickingNeverUnchecksTheOtherGroup() {
        const QList<int> speeds{Dlg::IDC_SPEED_30, Dlg::IDC_SPEED_15, Dlg::IDC_SPEED_10, Dlg::IDC_SPEED_5,
                                Dlg::IDC_SPEED_3};
        const QList<int> delays{Dlg::IDC_DELAY_0,  Dlg::IDC_DELAY_05, Dlg::IDC_DELAY_1,
                                Dlg::IDC_DELAY_15, Dlg::IDC_DELAY_2,  Dlg::IDC_DELAY_3};
        ScratchSettings scratch;
        Dlg dialog(scratch.settings(), nullptr);
        QVERIFY(showAndActivate(dialog));
        int speed = Dlg::IDC_SPEED_30;
        int delay = Dlg::IDC_DELAY_0;
        // Alternate between the groups so that every click lands beside a check in the other group.
        for (int i = 0; i < delays.size() * 2; ++i) {
            // Steps of 3 through five speeds give the indices 0, 3, 1, 4, 2 and then repeat. As 3
            // and 5 share no factor, no button is left out, and neighbours in the list are not
            // clicked one after the other.
            speed = speeds[(i * 3) % speeds.size()];
            // Steps of 5 through six delays walk the list backwards after the first: 0, 5, 4, 3,
            // 2, 1. The twelve passes visit each delay twice, beside a different speed the second
            // time.
            delay = delays[(i * 5) % delays.size()];
            clickControl(dialog, speed);
            QList<int> expected{speed, delay};
            clickControl(dialog, delay);
            std::sort(expected.begin(), expected.end());
            // The whole list is compared, so a missing check and a surplus one both fail.
            QCOMPARE(checkedIds(dialog), expected);
        }
    }

    void keyboard() {
        ScratchSettings scratch;
        Dlg dialog(scratch.settings(), nullptr); // speed 1, delay 0
        QVERIFY(showAndActivate(dialog));
        const auto focusName = [] { return QApplication::focusWidget()->objectName().toInt(); };
        radio(dialog, Dlg::IDC_SPEED_30)->setFocus(Qt::TabFocusReason);
        QList<int> order;
        // Four presses go once round: the checked delay, OK, Cancel, and back to the checked
        // speed.
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order.append(focusName());
        }
        QCOMPARE(order, (QList<int>{Dlg::IDC_DELAY_0, Dlg::IDOK, Dlg::IDCANCEL, Dlg::IDC_SPEED_30}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right); // the delay column is another group
        // Two presses of Down lead from 30/s past 15/s to 10/s. Right must then leave the focus
        // there and not jump to a delay button.
        QCOMPARE(focusName(), int(Dlg::IDC_SPEED_10));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        // Tab entered the delay group at its checked button, 0, and Down moved that check to 0.5x,
        // while the speed chosen before stays checked.
        QCOMPARE(checkedIds(dialog), (QList<int>{Dlg::IDC_SPEED_10, Dlg::IDC_DELAY_05}));
        // Key_Enter is the keypad's key, which Qt reports separately from Key_Return; it has to
        // accept the dialog too.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Code 3 is 10/s and code 10 is 0.5x, the two buttons reached with the arrow keys.
        QCOMPARE(scratch.settings().getScanSpeed(), 3);
        QCOMPARE(scratch.settings().getScanDelay(), 10);
    }
};

// Runs during static initialisation and stores a factory only; the suite object is made when that
// factory is called.
KODEON_DIALOG_SUITE(ScanParamDlgTest);

} // namespace kodeon::test

#include "ScanParamDlgTest.moc"
