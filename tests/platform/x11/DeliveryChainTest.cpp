// The whole chain on a real X server: a rendered camera frame through the frame callback, accepted,
// delivered by message into another process's window and by keys into a Qt window.
#include "delivery/WindowDelivery.h"
#include "platform/x11/X11WindowSystem.h"
#include "scan/CSampleGrabberCB.h"
#include "settings/ScanSettings.h"
#include "tests/platform/x11/ChildProcess.h"
#include "tests/platform/x11/TestDisplay.h"
#include "tests/support/Recorders.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/SymbolRenderer.h"
#include "tests/support/XvfbDisplay.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace kodeon {
namespace {

using namespace std::chrono_literals;

// Fixture that wires the real delivery and the real frame callback together; only the beeper is a
// recorder, so a test can count the tones.
class DeliveryChainTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(test::useXvfbDisplay());
        // Set in this process's environment, which ChildProcess hands on to the programs it
        // spawns, so the Qt window opens on the X display too.
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    DeliveryChainTest()
        : settings(scratch.directory()), delivery(windows, settings, notes), callback(settings) {
        callback.setBeeper(&beeper);
        callback.setDelivery(&delivery);
    }

    // One frame showing a byte-mode symbol of `text`, through the frame callback.
    void showFrame(const std::string& text) {
        const auto symbol = test::encodeSymbol(text, 3, 'M', test::Mode::Byte);
        ASSERT_TRUE(symbol);
        std::vector<unsigned char> frame = test::toFrame(test::renderPicture(*symbol, test::Placement{}));
        EXPECT_EQ(callback.BufferCB(0.0, frame.data(), static_cast<long>(frame.size())), S_OK);
    }

    // The order matters: members are built from top to bottom and destroyed in reverse. The
    // settings need the scratch directory, the delivery needs the three members above it, and the
    // callback, which holds pointers to the beeper and the delivery, goes first.
    test::ScratchDirectory scratch;
    ScanSettings settings;
    X11WindowSystem windows;
    std::ostringstream notes;
    WindowDelivery delivery;
    test::RecordingBeeper beeper;
    CSampleGrabberCB callback;
};

TEST_F(DeliveryChainTest, MessageModeReachesAWindowOfAnotherProcess) {
    test::ChildProcess receiver({KODEON_RECEIVE, "--json", "Kodeon chain receiver"});
    // Waits for at most 200 pauses of 10 ms, about 2 s, and then goes on regardless; a receiver
    // that never appeared shows up as a failed assertion further down.
    for (int i = 0; i < 200 && windows.findTopLevelWindow("Kodeon chain receiver") == kNoWindow; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    settings.setInputMode(MODE_INPUT_WINMESSAGE);
    settings.setReceiveMode(CONF_RECEIVEMODE_APP);
    // The case differs from the window's title on purpose: the match must ignore it.
    settings.setReceiveAppName("kodeon chain RECEIVER");
    showFrame("https://example.org/kodeon");
    ASSERT_EQ(beeper.tones.size(), 1u);
    const auto line = receiver.readLine(3s);
    ASSERT_TRUE(line);
    EXPECT_NE(line->find("\"size\":29,"), std::string::npos) << *line; // 26 bytes and three NULs
    EXPECT_NE(line->find("\"text\":\"https://example.org/kodeon\""), std::string::npos) << *line;
    EXPECT_NE(line->find("\"segments\":[{\"mode\":4,\"begin\":0,\"end\":26"), std::string::npos) << *line;
    EXPECT_EQ(notes.str(), "");
}

TEST_F(DeliveryChainTest, KeyModeTypesIntoTheFocusedWindowAndTheManualSendTypesItAgain) {
    test::ChildProcess window({KODEON_TYPING_WINDOW, "Kodeon chain typing"});
    const auto ready = window.readLine(20s);
    ASSERT_TRUE(ready && ready->starts_with("ready "));
    test::TestDisplay display;
    // "ready " is six characters long, so the window's number in decimal starts at index 6.
    display.setFocus(static_cast<xcb_window_t>(std::stoull(ready->substr(6))));
    settings.setInputMode(MODE_INPUT_KEYPRESS);
    settings.setReceiveMode(CONF_RECEIVEMODE_TOP);
    settings.setDataMode(CONF_DATAMODE_ENTER);
    // Collects `keys` characters, one per line with a hexadecimal code: "key 4b" gives 'K'. Lines
    // with "key -" or other text are skipped uncounted. After 3 s without a line it returns what
    // it has, so the comparison shows the partial text.
    const auto received = [&window](std::size_t keys) {
        std::string text;
        while (keys > 0) {
            const auto line = window.readLine(3s);
            if (!line) {
                break;
            }
            if (line->starts_with("key ") && *line != "key -") {
                text += static_cast<char>(std::stoi(line->substr(4), nullptr, 16));
                --keys;
            }
        }
        return text;
    };
    // Anything typed here would wait in the pipe and come first in the next comparison.
    delivery.sendManually(callback); // nothing accepted yet: nothing typed
    showFrame("KODEON-42");
    // Nine characters and the carriage return of the Enter data mode make ten.
    EXPECT_EQ(received(10), "KODEON-42\r");
    delivery.sendManually(callback); // again, without the suffix
    EXPECT_EQ(received(9), "KODEON-42");
    // The helper stops after nine characters, so a suffix sent by mistake would still be unread
    // and turn up here.
    EXPECT_FALSE(window.readLine(300ms)) << "more keys arrived";
}

} // namespace
} // namespace kodeon
