// The RemoteDesktop portal path against the distribution's portal on a private bus, with the tests' desktop
// back end recording what reaches the desktop; the keyboard map is the test Xvfb's (a US map).
#include "platform/portal/PortalKeyboard.h"

#include "tests/platform/portal/PortalBus.h"
#include "tests/support/XvfbDisplay.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kodeon {
namespace {

using namespace std::chrono_literals;
using test::PortalBus;

// The keysym events of a session's start and a text's characters, as the back end records them ("keysym
// state"): a session begins with a VoidSymbol press and release, which wakes the compositor's keyboard.
std::vector<std::string> pressesOf(std::u32string_view text) {
    std::vector<std::string> events{"16777215 1", "16777215 0"};
    for (char32_t c : text) {
        const std::uint32_t k = c == U'\t' ? 0xff09 : c == U'\r' ? 0xff0d : static_cast<std::uint32_t>(c);
        events.push_back(std::to_string(k) + " 1");
        events.push_back(std::to_string(k) + " 0");
    }
    return events;
}

std::size_t count(const std::vector<std::string>& calls, const std::string& call) {
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class PortalKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::useXvfbDisplay());
        ASSERT_FALSE(bus.address().empty()) << "the private bus or the back end did not start";
        PortalOptions options;
        options.busAddress = bus.address();
        options.settle = 0ms;
        options.clock = [this] {
            return std::chrono::steady_clock::now() + std::chrono::seconds(skipped.load());
        };
        options.report = [this](std::string_view line) {
            std::lock_guard lock(linesMutex);
            lines.emplace_back(line);
        };
        keyboard = PortalKeyboard::connect(std::move(options));
        ASSERT_NE(keyboard, nullptr);
    }

    PortalConsent consentAfterAsking() {
        keyboard->prepare();
        return keyboard->session().waitForAnswer(10s);
    }
    std::vector<std::string> reported() {
        std::lock_guard lock(linesMutex);
        return lines;
    }
    // The line of an ended session is written just after the state changes.
    bool reportedOneLine() {
        return eventually([&] { return reported().size() == 1; });
    }

    PortalBus bus;
    std::atomic<long> skipped{0}; // seconds the test clock is ahead of the real one
    std::mutex linesMutex;
    std::vector<std::string> lines;
    std::unique_ptr<PortalKeyboard> keyboard;
};

TEST_F(PortalKeyboardTest, AsksOnceAndTypesEachCharacterAsAKeysymPressAndRelease) {
    EXPECT_EQ(keyboard->name(), "RemoteDesktop portal");
    EXPECT_EQ(keyboard->session().version(), 1u);
    ASSERT_EQ(consentAfterAsking(), PortalConsent::Given);
    ASSERT_TRUE(keyboard->canType(U"Hi\tA!\r"));
    EXPECT_EQ(keyboard->typeCharacters(U"Hi\tA!\r"), (TypeResult{TypeOutcome::Typed, 6}));
    // Asking again while the session stands (key mode switched on again, another manual send) asks nothing.
    keyboard->prepare();
    EXPECT_EQ(keyboard->typeCharacters(U"x"), (TypeResult{TypeOutcome::Typed, 1}));

    const std::vector<std::string> calls = bus.calls();
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 3),
              (std::vector<std::string>{"CreateSession", "SelectDevices types=1", "Start"}));
    EXPECT_EQ(count(calls, "Start"), 1u);
    EXPECT_EQ(bus.keys(), pressesOf(U"Hi\tA!\rx"));
    EXPECT_TRUE(reported().empty());
    // The session lives as long as the typer: it is closed when the program ends.
    EXPECT_EQ(count(calls, "SessionClose"), 0u);
    keyboard.reset();
    EXPECT_EQ(bus.calls().back(), "SessionClose");
}

TEST_F(PortalKeyboardTest, TypesATextOnlyWhenEveryCharacterIsOnTheKeyboardMap) {
    EXPECT_FALSE(keyboard->canType(U"ok")) << "no consent yet";
    ASSERT_EQ(consentAfterAsking(), PortalConsent::Given);
    struct Case {
        const char* what;
        std::u32string text;
        bool typeable;
    };
    const Case cases[] = {
        {"letters, digits, punctuation, space", U"Hello, World 42 ~_|", true},
        {"Tab and Return", U"a\tb\rc\n", true},
        {"a letter the US map lacks", U"Hi \u00fc ok", false},
        {"a CJK character", U"\u6f22", false},
        {"a control character", U"a\u0001b", false},
        {"a lone surrogate", std::u32string(1, char32_t{0xD800}), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keyboard->canType(c.text), c.typeable) << c.what;
    }
    // A text with a character off the map is not typed at all, not up to that character.
    EXPECT_EQ(keyboard->typeCharacters(U"Hi \u00fc ok"), (TypeResult{TypeOutcome::NoDisplay, 0}));
    EXPECT_EQ(bus.keys(), pressesOf(U""));
}

TEST_F(PortalKeyboardTest, RefusedConsentTypesNothingAndIsAskedAgainOnlyAfterAMinute) {
    bus.setAnswer("Start", 1);
    ASSERT_EQ(consentAfterAsking(), PortalConsent::Ended);
    EXPECT_TRUE(reportedOneLine());
    EXPECT_FALSE(keyboard->canType(U"ok"));
    EXPECT_EQ(keyboard->typeCharacters(U"ok"), (TypeResult{TypeOutcome::NoDisplay, 0}));

    bus.setAnswer("Start", 0);
    skipped = 30;
    EXPECT_EQ(consentAfterAsking(), PortalConsent::Ended) << "asked again within the minute";
    EXPECT_EQ(count(bus.calls(), "Start"), 1u);

    skipped = 61;
    ASSERT_EQ(consentAfterAsking(), PortalConsent::Given);
    EXPECT_EQ(count(bus.calls(), "Start"), 2u);
    EXPECT_EQ(keyboard->typeCharacters(U"ok"), (TypeResult{TypeOutcome::Typed, 2}));
    EXPECT_EQ(bus.keys(), pressesOf(U"ok"));
    EXPECT_EQ(reported().size(), 1u);
}

TEST_F(PortalKeyboardTest, ASessionTheDesktopClosesEndsTypingWithOneLine) {
    ASSERT_EQ(consentAfterAsking(), PortalConsent::Given);
    bus.closeSessions();
    ASSERT_TRUE(eventually([&] { return keyboard->session().consent() == PortalConsent::Ended; }));
    EXPECT_FALSE(keyboard->canType(U"ok"));
    EXPECT_EQ(keyboard->typeCharacters(U"ok"), (TypeResult{TypeOutcome::NoDisplay, 0}));
    EXPECT_EQ(bus.keys(), pressesOf(U""));
    EXPECT_TRUE(reportedOneLine());
    // Not asked again at once (the next scan's prepare), only a minute later.
    keyboard->prepare();
    EXPECT_EQ(keyboard->session().consent(), PortalConsent::Ended);
    skipped = 61;
    EXPECT_EQ(consentAfterAsking(), PortalConsent::Given);
}

TEST_F(PortalKeyboardTest, APortalGonePartWayStopsTypingThere) {
    ASSERT_EQ(consentAfterAsking(), PortalConsent::Given);
    bus.killPortalAfterKeys(3); // the text's third press
    const std::u32string text = U"abcdefghijklmnopqrstuvwxyz";
    const TypeResult result = keyboard->typeCharacters(text);
    EXPECT_EQ(result.outcome, TypeOutcome::NoDisplay);
    EXPECT_LT(result.typed, text.size());
    EXPECT_GE(result.typed, 2u);
    EXPECT_EQ(keyboard->session().consent(), PortalConsent::Ended);
    EXPECT_TRUE(reportedOneLine());

    // What reached the desktop is the text's start, and nothing more is sent: not the rest of this text
    // (the bus would start a new portal for the next call), nor the next text.
    const std::vector<std::string> before = bus.keys();
    EXPECT_FALSE(keyboard->canType(U"ok"));
    EXPECT_EQ(keyboard->typeCharacters(U"ok"), (TypeResult{TypeOutcome::NoDisplay, 0}));
    const std::vector<std::string> after = bus.keys();
    EXPECT_EQ(after, before);
    // The portal forwards each key without waiting for the desktop, so a few keys sent before the crash
    // may still arrive after it; all of them in order from the text's start, none after the failed call.
    const std::vector<std::string> expected = pressesOf(text);
    ASSERT_GE(after.size(), 2u + 5u) << "the third press ends the portal";
    ASSERT_LE(after.size(), 2u + 2 * result.typed + 2);
    EXPECT_TRUE(std::equal(after.begin(), after.end(), expected.begin()));
    EXPECT_EQ(reported().size(), 1u) << "the failed call and the portal's vanished name make one line";
}

TEST(PortalKeyboardConnect, NothingWithoutABusOrARemoteDesktopPortal) {
    {
        PortalOptions options;
        options.busAddress = "unix:path=/nonexistent/kodeon-bus";
        EXPECT_EQ(PortalKeyboard::connect(std::move(options)), nullptr) << "no bus";
    }
    PortalBus bus(PortalBus::Backend::None);
    ASSERT_FALSE(bus.address().empty());
    PortalOptions options;
    options.busAddress = bus.address();
    EXPECT_EQ(PortalKeyboard::connect(std::move(options)), nullptr) << "a portal without RemoteDesktop";
}

} // namespace
} // namespace kodeon
