// The copy-data message between X11 clients: between processes (kodeon-receive, kodeon-send), bad
// messages, late and missing answers, and the receiving class's asynchronous answer.
#include "platform/x11/X11CopyData.h"

#include "platform/CopyDataFormat.h"
#include "platform/x11/X11ReceiveWindow.h"
#include "platform/x11/X11WindowSystem.h"
#include "tests/platform/x11/ChildProcess.h"
#include "tests/platform/x11/TestDisplay.h"
#include "tests/support/XvfbDisplay.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace kodeon {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

class X11CopyDataTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(test::useXvfbDisplay()); }

    // kodeon-receive with these options, once its window can be found.
    std::unique_ptr<test::ChildProcess> startReceiver(const std::string& title,
                                                      std::vector<std::string> options = {}) {
        std::vector<std::string> argv{KODEON_RECEIVE, "--json"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(title);
        auto child = std::make_unique<test::ChildProcess>(argv);
        // Starting a process can take long on a busy machine: wait until its window is there (or it ended).
        const auto deadline = Clock::now() + 30s;
        while (windows.findTopLevelWindow(title) == kNoWindow && Clock::now() < deadline &&
               kill(child->pid(), 0) == 0) {
            std::this_thread::sleep_for(10ms);
        }
        return child;
    }

    X11WindowSystem windows;
};

TEST_F(X11CopyDataTest, PayloadsArriveExactlyInAnotherProcess) {
    auto receiver = startReceiver("Kodeon copy-data receiver");
    const WindowId window = windows.findTopLevelWindow("kodeon COPY-DATA receiver");
    ASSERT_NE(window, kNoWindow);
    const std::string cases[] = {
        std::string("AB\0\0\0", 5),                        // a result: decoded bytes and three NULs
        std::string("a\0b\0\0c\0\0\0", 9),                 // NULs inside
        std::string(),                                     // nothing at all
        std::string(WindowSystem::kMaxCopyDataBytes, 'x'), // the largest message
    };
    for (const std::string& bytes : cases) {
        EXPECT_EQ(windows.sendCopyData(window, bytes, 2s), SendResult::Delivered) << bytes.size();
        const auto line = receiver->readLine(2s);
        ASSERT_TRUE(line) << bytes.size();
        EXPECT_NE(line->find("\"size\":" + std::to_string(bytes.size()) + ","), std::string::npos)
            << bytes.size();
        EXPECT_NE(line->find("\"bytes_hex\":\"" + hex(bytes) + "\""), std::string::npos) << bytes.size();
    }
    EXPECT_EQ(windows.sendCopyData(window, std::string(WindowSystem::kMaxCopyDataBytes + 1, 'x'), 2s),
              SendResult::Refused);

    // The segment map travels with the bytes.
    const CopyDataSegment segments[] = {{8, 0, 2, -1}, {4, 2, 3, 26}};
    EXPECT_EQ(windows.sendCopyData(window,
                                   std::string("\x93\xFA"
                                               "a\0\0\0",
                                               6),
                                   2s, segments),
              SendResult::Delivered);
    const auto line = receiver->readLine(2s);
    ASSERT_TRUE(line);
    EXPECT_NE(line->find("\"text\":\"\u65E5a\""), std::string::npos) << *line;
    EXPECT_NE(line->find("{\"mode\":8,\"begin\":0,\"end\":2,\"eci\":-1}"), std::string::npos) << *line;
}

TEST_F(X11CopyDataTest, AReceiverThatNeverAnswersCostsTheTimeOut) {
    auto receiver = startReceiver("Kodeon silent receiver", {"--no-answer"});
    const WindowId window = windows.findTopLevelWindow("Kodeon silent receiver");
    ASSERT_NE(window, kNoWindow);
    const auto start = Clock::now();
    EXPECT_EQ(windows.sendCopyData(window, "x", 300ms), SendResult::TimedOut);
    const auto took = Clock::now() - start;
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 1500ms);
    EXPECT_TRUE(receiver->readLine(2s)); // it did get the message
}

TEST_F(X11CopyDataTest, AReceiverKilledMidSendReleasesTheSender) {
    auto receiver = startReceiver("Kodeon doomed receiver", {"--answer-delay", "5000"});
    const WindowId window = windows.findTopLevelWindow("Kodeon doomed receiver");
    ASSERT_NE(window, kNoWindow);
    auto result = std::async(std::launch::async, [&] { return windows.sendCopyData(window, "x", 3s); });
    std::this_thread::sleep_for(300ms); // the receiver holds the message, its answer 5 s away
    const auto killed = Clock::now();
    receiver->signal(SIGKILL);
    ASSERT_EQ(result.wait_for(2500ms), std::future_status::ready);
    EXPECT_EQ(result.get(), SendResult::NoWindow);
    EXPECT_LT(Clock::now() - killed, 1500ms);
}

TEST_F(X11CopyDataTest, LateReceiversAndLateAnswersNeverMixUpTexts) {
    // A receiver that reads only after the sender gave up finds nothing and never reads the next text.
    {
        auto receiver = startReceiver("Kodeon late reader");
        const WindowId window = windows.findTopLevelWindow("Kodeon late reader");
        ASSERT_NE(window, kNoWindow);
        receiver->stop();
        EXPECT_EQ(windows.sendCopyData(window, "first", 200ms), SendResult::TimedOut);
        receiver->signal(SIGCONT);
        // Generous bounds: a send returns as soon as the answer is there.
        EXPECT_EQ(windows.sendCopyData(window, "second", 20s), SendResult::Delivered);
        const auto line = receiver->readLine(20s);
        ASSERT_TRUE(line);
        EXPECT_NE(line->find(hex("second")), std::string::npos) << *line;
        const auto more = receiver->readLine(300ms);
        EXPECT_FALSE(more) << "the first text was read: " << *more;
    }
    // An answer that comes after the time-out does not release the next send.
    {
        auto receiver = startReceiver("Kodeon slow answerer", {"--answer-delay", "500"});
        const WindowId window = windows.findTopLevelWindow("Kodeon slow answerer");
        ASSERT_NE(window, kNoWindow);
        EXPECT_EQ(windows.sendCopyData(window, "one", 200ms), SendResult::TimedOut);
        const auto start = Clock::now();
        EXPECT_EQ(windows.sendCopyData(window, "two", 20s), SendResult::Delivered);
        // Its own answer comes at least the answer delay after the receiver read "two", so after `start`
        // whatever the load; the late answer for "one" comes about 300 ms after `start`.
        EXPECT_GE(Clock::now() - start, 500ms);
    }
}

TEST_F(X11CopyDataTest, KodeonSendExitStatus) {
    auto receiver = startReceiver("Kodeon send target");
    auto silent = startReceiver("Kodeon send silent", {"--no-answer"});
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"Kodeon send target", "hello"}, 0},
        {{"--title", "KODEON SEND TARGET", "hello"}, 0},
        {{"No such window", "hello"}, 3},
        {{"--timeout", "200", "Kodeon send silent", "hello"}, 3},
        {{}, 2},
        {{"--bogus", "x"}, 2},
        {{"--enter", "Kodeon send target", "x"}, 2}, // a suffix only when typing
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{KODEON_SEND};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        test::ChildProcess send(argv);
        EXPECT_EQ(send.wait(), c.status) << (c.args.empty() ? "" : c.args.back());
    }
    const auto line = receiver->readLine(2s);
    ASSERT_TRUE(line);
    EXPECT_NE(line->find("\"bytes_hex\":\"" + hex(std::string("hello\0\0\0", 8)) + "\""), std::string::npos);
}

// The receiving class in this process, fed by its own window's loop; the test sends by hand.
class X11ReceiverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(test::useXvfbDisplay()); }

    X11ReceiverTest()
        : receiveWindow("Kodeon receiver under test", [this](const X11CopyDataReceiver::Message& m) {
              messages.push_back(m);
              if (answerAtOnce) {
                  receiveWindow.receiver().answer(m.ticket);
              }
          }) {}

    // A message sent by hand from `sender`, announcing `size` bytes, with the property as given.
    void sendRaw(xcb_window_t sender, std::uint32_t serial, std::uint32_t size, const std::string* property,
                 xcb_atom_t type) {
        xcb_connection_t* c = display.get();
        const xcb_atom_t name = display.atom(X11CopyData::propertyName(serial));
        if (property != nullptr) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, sender, name, type, 8,
                                static_cast<std::uint32_t>(property->size()), property->data());
        }
        xcb_client_message_event_t m;
        std::memset(&m, 0, sizeof m);
        m.response_type = XCB_CLIENT_MESSAGE;
        m.format = 32;
        m.window = receiveWindow.window();
        m.type = display.atom(X11CopyData::kMessageAtom);
        m.data.data32[0] = serial;
        m.data.data32[1] = sender;
        m.data.data32[2] = name;
        m.data.data32[3] = size;
        xcb_send_event(c, 0, receiveWindow.window(), 0, reinterpret_cast<const char*>(&m));
        display.sync();
        receiveWindow.processEvents(100ms);
    }
    // The status of the answer the sender got for `serial`, 0 when none came.
    std::uint32_t answerFor(std::uint32_t serial) {
        display.sync();
        std::uint32_t status = 0;
        while (xcb_generic_event_t* e = xcb_poll_for_event(display.get())) {
            const auto* a = reinterpret_cast<const xcb_client_message_event_t*>(e);
            if ((e->response_type & 0x7F) == XCB_CLIENT_MESSAGE && a->data.data32[0] == serial) {
                status = a->data.data32[2];
            }
            std::free(e);
        }
        return status;
    }

    test::TestDisplay display;
    bool answerAtOnce = true;
    std::vector<X11CopyDataReceiver::Message> messages;
    X11ReceiveWindow receiveWindow;
};

TEST_F(X11ReceiverTest, BadMessagesAreCutRefusedOrIgnored) {
    ASSERT_TRUE(receiveWindow.ok());
    const xcb_window_t sender = display.createWindow("Kodeon raw sender");
    const xcb_atom_t type = display.atom(X11CopyData::kMessageAtom);
    const std::string longer = CopyDataFormat::encode(1, "abcdef", {});
    sendRaw(sender, 1, 3, &longer, type); // larger than announced: cut
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].bytes, "abc");
    EXPECT_EQ(answerFor(1), X11CopyData::kAccepted);

    const std::string shorter = CopyDataFormat::encode(2, "ab", {});
    sendRaw(sender, 2, 10, &shorter, type); // shorter than announced
    EXPECT_EQ(answerFor(2), X11CopyData::kRefused);
    const std::string wrongType = CopyDataFormat::encode(3, "abc", {});
    sendRaw(sender, 3, 3, &wrongType, XCB_ATOM_STRING);
    EXPECT_EQ(answerFor(3), X11CopyData::kRefused);
    sendRaw(sender, 4, 70000, nullptr, type); // more than 64 KiB announced
    EXPECT_EQ(answerFor(4), X11CopyData::kRefused);
    sendRaw(sender, 5, 3, nullptr, type); // no property: a late message, ignored
    EXPECT_EQ(answerFor(5), 0u);
    const std::string otherSerial = CopyDataFormat::encode(9, "abc", {});
    sendRaw(sender, 6 + X11CopyData::kPropertySlots * 0, 3, &otherSerial, type); // holds another message
    EXPECT_EQ(answerFor(6), 0u);
    EXPECT_EQ(messages.size(), 1u);

    display.destroy(sender);
    sendRaw(sender, 7, 3, nullptr, type); // from a window already gone
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(X11ReceiverTest, AnswersLaterOrAbortsWaitingSenders) {
    ASSERT_TRUE(receiveWindow.ok());
    answerAtOnce = false;
    X11WindowSystem sender;
    const WindowId window = receiveWindow.window();

    auto first = std::async(std::launch::async, [&] { return sender.sendCopyData(window, "later", 2s); });
    while (messages.empty()) {
        receiveWindow.processEvents(20ms);
    }
    EXPECT_EQ(first.wait_for(200ms), std::future_status::timeout); // still waiting for its answer
    EXPECT_EQ(receiveWindow.receiver().pendingCount(), 1u);
    receiveWindow.receiver().answer(messages[0].ticket);
    EXPECT_EQ(first.get(), SendResult::Delivered);
    receiveWindow.receiver().answer(messages[0].ticket); // a second answer does nothing

    auto second = std::async(std::launch::async, [&] { return sender.sendCopyData(window, "aborted", 2s); });
    while (messages.size() < 2) {
        receiveWindow.processEvents(20ms);
    }
    const auto start = Clock::now();
    receiveWindow.receiver().abortPending(); // before the receiver's thread blocks on the sender's
    EXPECT_EQ(second.get(), SendResult::Delivered);
    EXPECT_LT(Clock::now() - start, 500ms);
    EXPECT_EQ(receiveWindow.receiver().pendingCount(), 0u);
    EXPECT_EQ(messages[1].bytes, "aborted");
}

} // namespace
} // namespace kodeon
