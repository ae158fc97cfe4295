// The output-mode dialog: what it shows on opening, what OK writes into the settings and the file, Cancel,
// the independence of its three groups, and its keyboard use.

#include "app/dialogs/COutputModeDlg.h"
#include "tests/app/dialogs/DialogTestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace kodeon::test {
namespace {

using Dlg = COutputModeDlg;

// Filled by position in the tests, so the field order matters: {1010, 1150, 1210} means key mode,
// current window, no suffix.
struct Codes {
    int input;
    int receive;
    int data;
};

// Changes the record through its setters and does not call saveSettings(), so a test that uses it
// starts from codes of its own choice, even ones that no button stands for.
void applyCodes(ScanSettings& settings, const Codes& codes, const std::string& name) {
    settings.setInputMode(codes.input);
    settings.setReceiveMode(codes.receive);
    settings.setDataMode(codes.data);
    settings.setReceiveAppName(name);
}

// The result is not checked for null here or by the callers, which rely on the dialog having this
// edit.
QLineEdit* nameEdit(QDialog& dialog) {
    return dialog.findChild<QLineEdit*>(QString::number(Dlg::IDC_APP_NAME));
}

} // namespace

// Each test builds its own ScratchSettings and dialog, so no choice or file carries over to the
// next one. A slot ending in _data supplies the rows for the slot of the same name, which runs
// once per row.
class OutputModeDlgTest : public QObject {
    Q_OBJECT
private slots:
    void firstOpeningShowsOwnWindowByMessage() {
        ScratchSettings scratch;
        scratch.settings().loadSettings();
        // The dialog is never shown in this test, so the checks and the name must already be in
        // place when its constructor returns.
        Dlg dialog(scratch.settings(), nullptr);
        // Window-message mode to the named window "Kodeon", no suffix.
        QCOMPARE(checkedIds(dialog),
                 (QList<int>{Dlg::IDC_RECEIVE_APP, Dlg::IDC_DATA_DEF, Dlg::IDC_WINMESSAGE}));
        QCOMPARE(nameEdit(dialog)->text(), QStringLiteral("Kodeon"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("设定输出模式"));
    }

    // The rows pair the three codes with the buttons they should check. 1010 and 1030 are the
    // input codes, 1150 and 1160 the receive codes, 1210, 1220 and 1230 the data codes.
    void opensWithTheCurrentCodes_data() {
        QTest::addColumn<int>("input");
        QTest::addColumn<int>("receive");
        QTest::addColumn<int>("data");
        QTest::addColumn<QList<int>>("checked");
        QTest::addColumn<QString>("shownName");
        // The record holds a window name in this row too, but with receive code 1150 the edit is
        // expected to be empty. QCOMPARE takes a null QString and an empty one as equal.
        QTest::newRow("key mode, foreground window, Tab")
            << 1010 << 1150 << 1220 << QList<int>{Dlg::IDC_DATA_TAB, Dlg::IDC_RECEIVE_TOP, Dlg::IDC_KEYPRESS}
            << QString();
        QTest::newRow("message mode, named window, Enter")
            << 1030 << 1160 << 1230
            << QList<int>{Dlg::IDC_RECEIVE_APP, Dlg::IDC_DATA_ENTER, Dlg::IDC_WINMESSAGE}
            << QStringLiteral("记事本 – Notes");
        QTest::newRow("no suffix") << 1010 << 1160 << 1210
                                   << QList<int>{Dlg::IDC_RECEIVE_APP, Dlg::IDC_DATA_DEF, Dlg::IDC_KEYPRESS}
                                   << QStringLiteral("记事本 – Notes");
        // A code without a button is not replaced by a default: its group simply opens with no
        // check.
        QTest::newRow("unknown codes check nothing") << -1 << -1 << -1 << QList<int>{} << QString();
        // 1160 is a receive code, not an input or data code: each group looks only at its own codes.
        QTest::newRow("codes of other settings") << 1160 << 1010 << 1150 << QList<int>{} << QString();
    }
    void opensWithTheCurrentCodes() {
        QFETCH(int, input);
        QFETCH(int, receive);
        QFETCH(int, data);
        QFETCH(QList<int>, checked);
        QFETCH(QString, shownName);
        ScratchSettings scratch;
        // The same name goes in for each row, so a row that expects an empty edit proves that the
        // dialog holds the name back unless the receive code is 1160.
        applyCodes(scratch.settings(), {input, receive, data}, "记事本 – Notes");
        Dlg dialog(scratch.settings(), nullptr);
        // The rows name the buttons in any order, while checkedIds() returns them ascending, so
        // the expected list must be sorted before the comparison.
        std::sort(checked.begin(), checked.end());
        QCOMPARE(checkedIds(dialog), checked);
        QCOMPARE(nameEdit(dialog)->text(), shownName);
        // The edit stays enabled whatever the receive code, which is why a name can be typed while
        // the current window is checked.
        QVERIFY(nameEdit(dialog)->isEnabled());
    }

    // Each row starts from input 1030, receive 1160, data 1210 and the name "Kodeon". A group that
    // is not clicked must therefore come out with its start-up code.
    void okWritesTheCheckedChoices_data() {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QString>("typedName"); // replaces the edit's text when not null
        QTest::addColumn<int>("input");
        QTest::addColumn<int>("receive");
        QTest::addColumn<int>("data");
        QTest::addColumn<QString>("name");
        // The four strings are compared by position with the list built at the end of the test, so
        // both must keep the same order.
        QTest::addColumn<QStringList>("file"); // InputMode, DataMode, ReceiveMode, ReceiveAppName
        // From the start-up settings (message mode to the window "Kodeon", no suffix).
        QTest::newRow("key mode, current window, Enter")
            << QList<int>{Dlg::IDC_KEYPRESS, Dlg::IDC_RECEIVE_TOP, Dlg::IDC_DATA_ENTER} << QString() << 1010
            << 1150 << 1230 << QStringLiteral("Kodeon")
            << QStringList{"MODE_INPUT_KEYPRESS", "CONF_DATAMODE_ENTER", "CONF_RECEIVEMODE_TOP", "<missing>"};
        // QStringLiteral("") is empty but not null, so the test does clear the edit. The file must
        // then hold the key with an empty value, which fileValue() tells apart from "<missing>".
        QTest::newRow("named window with an empty name")
            << QList<int>{Dlg::IDC_RECEIVE_APP} << QStringLiteral("") << 1030 << 1160 << 1210 << QString()
            << QStringList{"MODE_INPUT_WINMESSAGE", "CONF_DATAMODE_DEF", "CONF_RECEIVEMODE_APP", ""};
        // Only the suffix is clicked; the named window is already checked from the start-up
        // settings, so the typed name is taken.
        QTest::newRow("named window, name with CJK characters")
            << QList<int>{Dlg::IDC_DATA_TAB} << QStringLiteral("记事本") << 1030 << 1160 << 1220
            << QStringLiteral("记事本")
            << QStringList{"MODE_INPUT_WINMESSAGE", "CONF_DATAMODE_TAB", "CONF_RECEIVEMODE_APP", "记事本"};
        // The name is taken only with a named window checked.
        QTest::newRow("name typed but the current window checked")
            << QList<int>{Dlg::IDC_RECEIVE_TOP} << QStringLiteral("Other") << 1030 << 1150 << 1210
            << QStringLiteral("Kodeon")
            << QStringList{"MODE_INPUT_WINMESSAGE", "CONF_DATAMODE_DEF", "CONF_RECEIVEMODE_TOP", "<missing>"};
        // Tab then Enter must end as 1230, and key mode then message mode as 1030. A dialog that
        // acted on the first click, or kept both, would fail here.
        QTest::newRow("last click in a group wins")
            << QList<int>{Dlg::IDC_DATA_TAB, Dlg::IDC_DATA_ENTER, Dlg::IDC_KEYPRESS, Dlg::IDC_WINMESSAGE}
            << QString() << 1030 << 1160 << 1230 << QStringLiteral("Kodeon")
            << QStringList{"MODE_INPUT_WINMESSAGE", "CONF_DATAMODE_ENTER", "CONF_RECEIVEMODE_APP", "Kodeon"};
    }
    void okWritesTheCheckedChoices() {
        QFETCH(QList<int>, clicks);
        QFETCH(QString, typedName);
        QFETCH(int, input);
        QFETCH(int, receive);
        QFETCH(int, data);
        QFETCH(QString, name);
        QFETCH(QStringList, file);
        ScratchSettings scratch;
        scratch.settings().loadSettings();
        Dlg dialog(scratch.settings(), nullptr);
        QVERIFY(showAndActivate(dialog));
        for (int id : clicks) {
            clickControl(dialog, id);
        }
        // A null name means the row leaves the edit alone, so the name shown on opening is what OK
        // reads.
        if (!typedName.isNull()) {
            // Typing goes in at the cursor, so the old text is selected and deleted first;
            // otherwise "Kodeon" would remain as part of the new name.
            nameEdit(dialog)->selectAll();
            QTest::keyClick(nameEdit(dialog), Qt::Key_Backspace);
            typeText(nameEdit(dialog), typedName);
        }
        clickControl(dialog, Dlg::IDOK);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        // The record is checked through its getters and the file by reading it again, because OK
        // has to update both.
        QCOMPARE(scratch.settings().getInputMode(), input);
        QCOMPARE(scratch.settings().getReceiveMode(), receive);
        QCOMPARE(scratch.settings().getDataMode(), data);
        QCOMPARE(QString::fromStdString(scratch.settings().getReceiveAppName()), name);
        const QStringList written{QString::fromStdString(scratch.fileValue("InputMode")),
                                  QString::fromStdString(scratch.fileValue("DataMode")),
                                  QString::fromStdString(scratch.fileValue("ReceiveMode")),
                                  QString::fromStdString(scratch.fileValue("ReceiveAppName"))};
        QCOMPARE(written, file);
    }

    // With receive code -1 no named window is checked, so the text typed into the edit must be
    // dropped and "kept" must survive along with the three codes.
    void okWithNothingCheckedKeepsUnknownCodes() {
        ScratchSettings scratch;
        applyCodes(scratch.settings(), {-1, -1, -1}, "kept");
        Dlg dialog(scratch.settings(), nullptr);
        QVERIFY(showAndActivate(dialog));
        QTest::keyClicks(nameEdit(dialog), QStringLiteral("ignored"));
        clickControl(dialog, Dlg::IDOK);
        QCOMPARE(scratch.settings().getInputMode(), -1);
        QCOMPARE(scratch.settings().getReceiveMode(), -1);
        QCOMPARE(scratch.settings().getDataMode(), -1);
        QCOMPARE(scratch.settings().getReceiveAppName(), std::string("kept"));
        // Saved all the same: a code without a value string is written as an empty value.
        QCOMPARE(scratch.fileValue("InputMode"), std::string());
        // OK saves the whole record, including a setting this dialog does not show. The key is
        // spelled this way in the file and must be looked up the same way.
        QCOMPARE(scratch.fileValue("ScanSpeep"), std::string("30"));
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
        const QByteArray before = scratch.fileBytes();
        // loadSettings() must leave a file with content even in a new directory; two empty arrays
        // would make the later comparison prove nothing.
        QVERIFY(!before.isEmpty());
        Dlg dialog(scratch.settings(), nullptr);
        QVERIFY(showAndActivate(dialog));
        // These three buttons all differ from the start-up choice, so each click makes a change
        // that Cancel has to discard.
        for (int id : {Dlg::IDC_KEYPRESS, Dlg::IDC_RECEIVE_TOP, Dlg::IDC_DATA_TAB}) {
            clickControl(dialog, id);
        }
        QTest::keyClicks(nameEdit(dialog), QStringLiteral("-changed"));
        if (byEscape) {
            QTest::keyClick(&dialog, Qt::Key_Escape);
        } else {
            clickControl(dialog, Dlg::IDCANCEL);
        }
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // The codes 1030, 1160 and 1210 are the start-up settings loaded above, not the 1010, 1150
        // and 1220 of the clicked buttons.
        QCOMPARE(scratch.settings().getInputMode(), 1030);
        QCOMPARE(scratch.settings().getReceiveMode(), 1160);
        QCOMPARE(scratch.settings().getDataMode(), 1210);
        QCOMPARE(scratch.settings().getReceiveAppName(), std::string("Kodeon"));
        QCOMPARE(scratch.fileBytes(), before);
    }

    void clickingNeverUnchecksAnotherGroup() {
        const QList<QList<int>> groups{{Dlg::IDC_KEYPRESS, Dlg::IDC_WINMESSAGE},
                                       {Dlg::IDC_RECEIVE_TOP, Dlg::IDC_RECEIVE_APP},
                                       {Dlg::IDC_DATA_DEF, Dlg::IDC_DATA_TAB, Dlg::IDC_DATA_ENTER}};
        ScratchSettings scratch;
        applyCodes(scratch.settings(), {1010, 1150, 1210}, "");
        Dlg dialog(scratch.settings(), nullptr);
        QVERIFY(showAndActivate(dialog));
        // Holds one id per group, at the same index as in groups, and starts with the buttons for
        // the codes 1010, 1150 and 1210.
        QList<int> expected{Dlg::IDC_KEYPRESS, Dlg::IDC_RECEIVE_TOP, Dlg::IDC_DATA_DEF};
        // The first round begins by clicking buttons that are already checked, which must stay
        // checked. In the second round each group starts on its last button, so its first button
        // is reached by a real change.
        for (int round = 0; round < 2; ++round) { // every button, and then every button again
            for (int g = 0; g < groups.size(); ++g) {
                for (int id : groups[g]) {
                    clickControl(dialog, id);
                    expected[g] = id;
                    // Sorting happens on a copy, because expected has to stay in group order for
                    // expected[g] to replace the right entry.
                    QList<int> sorted = expected;
                    std::sort(sorted.begin(), sorted.end());
                    QCOMPARE(checkedIds(dialog), sorted);
                }
            }
        }
    }

    void keyboard() {
        ScratchSettings scratch;
        scratch.settings().loadSettings();
        Dlg dialog(scratch.settings(), nullptr);
        QVERIFY(showAndActivate(dialog));
        // focusWidget() is null while no widget of the program has the focus, so the dialog has to
        // be active before this is called.
        const auto focusName = [] { return QApplication::focusWidget()->objectName().toInt(); };
        radio(dialog, Dlg::IDC_WINMESSAGE)->setFocus(Qt::TabFocusReason);
        // Tab goes from group to group, to each group's checked button, then the edit and the two buttons.
        QList<int> order;
        // Six presses make the full circle: five stops and then the starting button again, which
        // shows that no unchecked radio button is a stop of its own.
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order.append(focusName());
        }
        QCOMPARE(order, (QList<int>{Dlg::IDC_RECEIVE_APP, Dlg::IDC_APP_NAME, Dlg::IDC_DATA_DEF, Dlg::IDOK,
                                    Dlg::IDCANCEL, Dlg::IDC_WINMESSAGE}));
        // The arrow keys move the check within the group and leave the others alone.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(focusName(), int(Dlg::IDC_KEYPRESS));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up); // the first button: stays
        QCOMPARE(focusName(), int(Dlg::IDC_KEYPRESS));
        QCOMPARE(checkedIds(dialog),
                 (QList<int>{Dlg::IDC_RECEIVE_APP, Dlg::IDC_DATA_DEF, Dlg::IDC_KEYPRESS}));
        // ... and the group's Tab stop follows the check.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The walk above stopped at the message-mode button; after the arrow key the same group is
        // entered at the key-mode button.
        QCOMPARE(focusName(), int(Dlg::IDC_KEYPRESS));
        // Return on a radio button is OK.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The input mode was chosen with the arrow key alone, so this also shows that a check
        // moved by keyboard is saved like a clicked one.
        QCOMPARE(scratch.settings().getInputMode(), 1010);
        QCOMPARE(scratch.fileValue("InputMode"), std::string("MODE_INPUT_KEYPRESS"));
    }

    void returnInTheEditIsOkAndOnCancelIsCancel_data() {
        QTest::addColumn<int>("focus");
        QTest::addColumn<int>("result");
        QTest::newRow("edit") << int(Dlg::IDC_APP_NAME) << int(QDialog::Accepted);
        QTest::newRow("OK") << int(Dlg::IDOK) << int(QDialog::Accepted);
        QTest::newRow("Cancel") << int(Dlg::IDCANCEL) << int(QDialog::Rejected);
    }
    void returnInTheEditIsOkAndOnCancelIsCancel() {
        QFETCH(int, focus);
        QFETCH(int, result);
        ScratchSettings scratch;
        scratch.settings().loadSettings();
        Dlg dialog(scratch.settings(), nullptr);
        QVERIFY(showAndActivate(dialog));
        // Moves the input mode away from its start-up code, so the two outcomes differ: 1010 after
        // OK and 1030 after Cancel.
        clickControl(dialog, Dlg::IDC_KEYPRESS);
        auto* target = dialog.findChild<QWidget*>(QString::number(focus));
        target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(target, Qt::Key_Return);
        QCOMPARE(dialog.result(), result);
        QCOMPARE(scratch.settings().getInputMode(), result == QDialog::Accepted ? 1010 : 1030);
    }

    void execRunsModallyAndSavesOnOk() {
        ScratchSettings scratch;
        scratch.settings().loadSettings();
        Dlg dialog(scratch.settings(), nullptr);
        // exec() blocks until the dialog closes, so the clicks are queued beforehand and run
        // inside its event loop. The dialog as context object ties the call to its lifetime.
        QTimer::singleShot(0, &dialog, [&] {
            QVERIFY(dialog.isModal() && dialog.isVisible());
            clickControl(dialog, Dlg::IDC_DATA_ENTER);
            clickControl(dialog, Dlg::IDOK);
        });
        // Returns only once the queued OK click has closed the dialog, so the file can be read
        // right after it.
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(scratch.fileValue("DataMode"), std::string("CONF_DATAMODE_ENTER"));
    }
};

// The macro turns the class name into the suite's name, so renaming the class also changes the
// argument that selects it.
KODEON_DIALOG_SUITE(OutputModeDlgTest);

} // namespace kodeon::test

#include "OutputModeDlgTest.moc"
