// What the dialogs change reaches the scan pipeline at once: the delivery mode with the next accepted result,
// the scan speed and delay with the next frame.

#include "app/dialogs/COutputModeDlg.h"
#include "app/dialogs/CScanParamDlg.h"
#include "delivery/WindowDelivery.h"
#include "platform/x11/X11WindowSystem.h"
#include "scan/CSampleGrabberCB.h"
#include "tests/app/dialogs/DialogTestSupport.h"
#include "tests/platform/x11/ChildProcess.h"
#include "tests/platform/x11/TestDisplay.h"
#include "tests/support/Recorders.h"
#include "tests/support/SymbolRenderer.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QStatusBar>
#include <QTest>
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

namespace kodeon::test {

class DialogEffectTest : public QObject {
    Q_OBJECT
    using Kind = RecordingDelivery::Kind;

    // Feeds `frames` copies of the symbol's frame; returns the kinds of delivery they caused.
    std::vector<Kind> feed(CSampleGrabberCB& callback, RecordingDelivery& delivery, int frames) {
        const std::size_t before = delivery.sent.size();
        for (int i = 0; i < frames; ++i) {
            callback.BufferCB(0.0, frame.data(), static_cast<long>(frame.size()));
        }
        std::vector<Kind> kinds;
        for (std::size_t i = before; i < delivery.sent.size(); ++i) {
            kinds.push_back(delivery.sent[i].kind);
            if (delivery.sent[i].decoded() != "KODEON 13") {
                QTest::qFail("wrong text delivered", __FILE__, __LINE__);
            }
        }
        return kinds;
    }

    std::vector<unsigned char> frame;

private slots:
    void initTestCase() {
        const auto symbol = encodeSymbol("KODEON 13", 2, 'M', Mode::Alphanumeric);
        QVERIFY(symbol.has_value());
        frame = toFrame(renderPicture(*symbol, Placement{}));
    }

    // Key mode, the current window and Enter: the next accepted text is typed into the focused window, a
    // real program on the X server, followed by a carriage return.
    void keyModeTypesTheNextResultWithEnter() {
        ScratchSettings scratch;
        ScanSettings& settings = scratch.settings();
        settings.loadSettings(); // message mode to the window "Kodeon"
        {
            COutputModeDlg dialog(settings, nullptr);
            QVERIFY(showAndActivate(dialog));
            for (int id :
                 std::initializer_list<int>{COutputModeDlg::IDC_KEYPRESS, COutputModeDlg::IDC_RECEIVE_TOP,
                                            COutputModeDlg::IDC_DATA_ENTER, COutputModeDlg::IDOK}) {
                clickControl(dialog, id);
            }
        }
        QCOMPARE(scratch.fileValue("InputMode"), std::string("MODE_INPUT_KEYPRESS"));
        QCOMPARE(scratch.fileValue("DataMode"), std::string("CONF_DATAMODE_ENTER"));
        QCOMPARE(scratch.fileValue("ReceiveMode"), std::string("CONF_RECEIVEMODE_TOP"));

        // The receiving program prints "ready <window>" once shown, then "key <text in hex>" for every key.
        ChildProcess target({KODEON_TYPING_WINDOW, "Kodeon dialog test target"});
        const auto ready = target.readLine(std::chrono::seconds(20));
        QVERIFY(ready && ready->starts_with("ready "));
        TestDisplay display;
        QVERIFY(display.ok());
        display.setFocus(static_cast<xcb_window_t>(std::stoull(ready->substr(6))));

        X11WindowSystem windows;
        std::ostringstream notes;
        WindowDelivery delivery(windows, settings, notes);
        CSampleGrabberCB callback(settings);
        callback.setDelivery(&delivery);
        callback.BufferCB(0.0, frame.data(), static_cast<long>(frame.size()));
        delivery.waitUntilIdle();
        std::string typed;
        while (typed.size() < 10) {
            const auto line = target.readLine(std::chrono::seconds(2));
            if (!line) {
                break;
            }
            if (line->starts_with("key ") && *line != "key -") {
                typed += QByteArray::fromHex(QByteArray::fromStdString(line->substr(4))).toStdString();
            }
        }
        QCOMPARE(typed, std::string("KODEON 13\r"));
        QCOMPARE(notes.str(), std::string());
    }

    void choicesReachTheNextFrame() {
        ScratchSettings scratch;
        ScanSettings& settings = scratch.settings();
        settings.loadSettings(); // message mode, every frame, no delay
        RecordingDelivery delivery;
        CSampleGrabberCB callback(settings);
        callback.setDelivery(&delivery);
        QCOMPARE(feed(callback, delivery, 1), std::vector<Kind>{Kind::Message});

        {
            COutputModeDlg dialog(settings, nullptr);
            QVERIFY(showAndActivate(dialog));
            clickControl(dialog, COutputModeDlg::IDC_KEYPRESS);
            clickControl(dialog, COutputModeDlg::IDOK);
        }
        QCOMPARE(feed(callback, delivery, 1), std::vector<Kind>{Kind::Keys});

        const auto scanParameters = [&](int speed, int delay) {
            CScanParamDlg dialog(settings, nullptr);
            QVERIFY(showAndActivate(dialog));
            clickControl(dialog, speed);
            clickControl(dialog, delay);
            clickControl(dialog, CScanParamDlg::IDOK);
        };
        // 3 scans per second: every tenth frame is scanned, and with no delay each scan delivers again.
        scanParameters(CScanParamDlg::IDC_SPEED_3, CScanParamDlg::IDC_DELAY_0);
        QCOMPARE(feed(callback, delivery, 30).size(), std::size_t(3));
        // Three times the standard delay, from the next frame on: the same text stays blocked for 60 frames,
        // then is accepted once and starts the next pause.
        scanParameters(CScanParamDlg::IDC_SPEED_30, CScanParamDlg::IDC_DELAY_3);
        QCOMPARE(feed(callback, delivery, 59).size(), std::size_t(0));
        QCOMPARE(feed(callback, delivery, 2).size(), std::size_t(1));
    }

    // A save that fails (a directory stands where the file belongs): the choices hold in memory, and the
    // status bar of the window that owns the dialog names the file and the reason.
    void failedSaveIsShownInTheStatusBar() {
        ScratchSettings scratch;
        ScanSettings& settings = scratch.settings();
        QVERIFY(QDir().mkpath(QString::fromStdString(scratch.filePath())));
        QMainWindow window;
        const QString expected = QStringLiteral("设置未能保存: %1: a directory is in the way")
                                     .arg(QString::fromStdString(scratch.filePath()));
        {
            CScanParamDlg dialog(settings, &window);
            QVERIFY(showAndActivate(dialog));
            clickControl(dialog, CScanParamDlg::IDC_SPEED_3);
            clickControl(dialog, CScanParamDlg::IDOK);
        }
        QCOMPARE(settings.getScanSpeed(), 10);
        QCOMPARE(window.statusBar()->currentMessage(), expected);
        window.statusBar()->clearMessage();
        {
            COutputModeDlg dialog(settings, &window);
            QVERIFY(showAndActivate(dialog));
            clickControl(dialog, COutputModeDlg::IDC_KEYPRESS);
            clickControl(dialog, COutputModeDlg::IDOK);
        }
        QCOMPARE(settings.getInputMode(), MODE_INPUT_KEYPRESS);
        QCOMPARE(window.statusBar()->currentMessage(), expected);
        QVERIFY(QFileInfo(QString::fromStdString(scratch.filePath())).isDir());
    }
};

KODEON_DIALOG_SUITE(DialogEffectTest);

} // namespace kodeon::test

#include "DialogEffectTest.moc"
