// The delivery rules on the in-memory window system.
#include "delivery/WindowDelivery.h"

#include "platform/MemoryWindowSystem.h"
#include "settings/ScanSettings.h"
#include "tests/support/ScratchDirectory.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <thread>

namespace kodeon {
namespace {

// Starts each test with two top-level windows that each have a child control. The editor is in the
// foreground and its field has the focus, so a test that sets no receive mode delivers there.
class WindowDeliveryTest : public ::testing::Test {
protected:
    WindowDeliveryTest() : settings(scratch.directory()) {
        editor = windows.addWindow("Editor");
        field = windows.addChild(editor);
        other = windows.addWindow("Other program");
        otherField = windows.addChild(other);
        windows.setForeground(editor);
        windows.setFocus(field);
    }

    // Declared before settings, because members are initialised in declaration order and settings
    // takes its directory from here.
    test::ScratchDirectory scratch;
    ScanSettings settings;
    MemoryWindowSystem windows;
    std::ostringstream notes;
    WindowId editor, field, other, otherField;
};

// The suffix belongs to the same typing call as the text, so each mode leaves one entry in
// typed(). An unknown mode such as -1 adds no suffix.
TEST_F(WindowDeliveryTest, KeyModeTypesTheTextThenTheSuffix) {
    struct Case {
        int dataMode;
        std::u32string typed;
    };
    for (const Case& c : {Case{CONF_DATAMODE_ENTER, U"AB\r"}, Case{CONF_DATAMODE_TAB, U"AB\t"},
                          Case{CONF_DATAMODE_DEF, U"AB"}, Case{-1, U"AB"}}) {
        // A window system per case keeps the entries of earlier cases out of typed().
        MemoryWindowSystem fresh;
        const WindowId w = fresh.addWindow("W");
        const WindowId control = fresh.addChild(w);
        fresh.setForeground(w);
        fresh.setFocus(control);
        settings.setDataMode(c.dataMode);
        WindowDelivery delivery(fresh, settings, notes);
        delivery.sendByKeys(DecodedText::fromBytes("AB"));
        delivery.waitUntilIdle();
        ASSERT_EQ(fresh.typed().size(), 1u) << c.dataMode;
        // The keys go to the focused child control, not to its top-level window; true records that
        // the target held the focus.
        EXPECT_EQ(fresh.typed()[0].target, (KeyTarget{control, true})) << c.dataMode;
        EXPECT_EQ(fresh.typed()[0].characters, c.typed) << c.dataMode;
    }
}

TEST_F(WindowDeliveryTest, KeyModeTypesCharactersNotBytes) {
    // Kanji as one character each; a line feed as a space, so that only the suffix presses Return.
    settings.setDataMode(CONF_DATAMODE_ENTER);
    WindowDelivery delivery(windows, settings, notes);
    // The length 8 is the five bytes plus three NULs. The two bytes 93 FA become one character, so
    // with the Return five characters are typed.
    delivery.sendByKeys(DecodedText(
        "a\nb\x93\xFA", 8, {{SegmentMode::Byte, 0, 3, 0, 3, -1}, {SegmentMode::Kanji, 3, 5, 3, 5, -1}},
        "a\nb\x93\xFA"));
    delivery.waitUntilIdle();
    EXPECT_EQ(windows.typedInto(field), U"a b\u65E5\r");
}

TEST_F(WindowDeliveryTest, ReceiveModeChoosesTheWindow) {
    struct Case {
        const char* name;
        int receiveMode;
        const char* title;
        WindowId expected;
    };
    const Case cases[] = {
        {"foreground", CONF_RECEIVEMODE_TOP, "Other program", editor},
        {"unknown code acts as foreground", -1, "Other program", editor},
        {"by title, letter case ignored", CONF_RECEIVEMODE_APP, "OTHER program", other},
        {"by a title no window has", CONF_RECEIVEMODE_APP, "Nobody", kNoWindow},
    };
    // One delivery serves all the cases: the settings are changed after it is built, and the next
    // lookup must already follow them.
    WindowDelivery delivery(windows, settings, notes);
    for (const Case& c : cases) {
        settings.setReceiveMode(c.receiveMode);
        settings.setReceiveAppName(c.title);
        EXPECT_EQ(delivery.findReceiveWindow(), c.expected) << c.name;
    }
}

TEST_F(WindowDeliveryTest, NamedWindowWithoutTheFocusGetsKeysAddressedToIt) {
    settings.setReceiveMode(CONF_RECEIVEMODE_APP);
    settings.setReceiveAppName("other program");
    WindowDelivery delivery(windows, settings, notes);
    delivery.sendByKeys(DecodedText::fromBytes("x"));
    delivery.waitUntilIdle();
    ASSERT_EQ(windows.typed().size(), 1u);
    // The editor keeps the focus here, so the target is the named top-level window itself, marked
    // false, and not its child control.
    EXPECT_EQ(windows.typed()[0].target, (KeyTarget{other, false}));
}

TEST_F(WindowDeliveryTest, NoReceiverDeliversNothing) {
    settings.setReceiveMode(CONF_RECEIVEMODE_APP);
    settings.setReceiveAppName("Nobody");
    {
        WindowDelivery delivery(windows, settings, notes);
        delivery.sendByKeys(DecodedText::fromBytes("AB"));
        delivery.sendByMessage(DecodedText::fromBytes("AB"));
        delivery.waitUntilIdle();
    }
    MemoryWindowSystem empty; // no foreground window at all
    settings.setReceiveMode(CONF_RECEIVEMODE_TOP);
    {
        WindowDelivery delivery(empty, settings, notes);
        delivery.sendByKeys(DecodedText::fromBytes("AB"));
        delivery.sendManually(DecodedText::fromBytes("AB"));
        delivery.waitUntilIdle();
    }
    // A missing receiver is an ordinary state: nothing is typed or sent, and no note is written
    // either.
    EXPECT_TRUE(windows.typed().empty());
    EXPECT_TRUE(windows.sent().empty());
    EXPECT_TRUE(empty.typed().empty());
    EXPECT_EQ(notes.str(), "");
}

TEST_F(WindowDeliveryTest, MessageModeSendsTheBytesWithTheirThreeNuls) {
    settings.setReceiveMode(CONF_RECEIVEMODE_APP);
    settings.setReceiveAppName("Other program");
    std::string received;
    // The handler's result says whether the receiver answered; returning false leads to a note, as
    // the test of the silent receiver shows.
    windows.setCopyDataHandler(other, [&](std::string_view bytes) {
        received = bytes;
        return true;
    });
    WindowDelivery delivery(windows, settings, notes);
    delivery.sendByMessage(DecodedText::fromBytes("AB"));
    // Read without waitUntilIdle(), because a message has reached its handler by the time
    // sendByMessage() returns. The explicit length 5 keeps the NULs, which a plain literal would
    // cut off.
    EXPECT_EQ(received, std::string("AB\0\0\0", 5));
    EXPECT_EQ(notes.str(), "");

    // The segment map travels beside the bytes, for the receiver to show them readably.
    delivery.sendByMessage(
        DecodedText("\x93\xFA"
                    "1",
                    6, {{SegmentMode::Kanji, 0, 2, 0, 2, -1}, {SegmentMode::Numeric, 2, 3, 2, 3, -1}},
                    "\x93\xFA"
                    "1"));
    ASSERT_EQ(windows.sent().size(), 2u);
    EXPECT_EQ(windows.sent()[1].bytes, std::string("\x93\xFA"
                                                   "1\0\0\0",
                                                   6));
    // Modes travel as numbers, 8 for Kanji and 1 for numeric, each with its range and ECI number.
    // The ranges cover the three text bytes and leave out the closing NULs.
    EXPECT_EQ(windows.sent()[1].segments, (std::vector<CopyDataSegment>{{8, 0, 2, -1}, {1, 2, 3, -1}}));
}

TEST_F(WindowDeliveryTest, MessageModeNotesAReceiverThatNeverAnswers) {
    // Set on the editor because it is the foreground window and so the receiver of this message.
    windows.setCopyDataHandler(editor, [](std::string_view) { return false; });
    WindowDelivery delivery(windows, settings, notes);
    delivery.sendByMessage(DecodedText::fromBytes("AB"));
    EXPECT_NE(notes.str().find("did not answer"), std::string::npos);
}

TEST_F(WindowDeliveryTest, ManualSendTypesTheLastResultIntoTheForegroundWindow) {
    settings.setReceiveMode(CONF_RECEIVEMODE_APP); // not consulted by the manual send
    settings.setReceiveAppName("Other program");
    settings.setDataMode(CONF_DATAMODE_ENTER); // no suffix for the manual send
    WindowDelivery delivery(windows, settings, notes);
    // A default-constructed text stands for the state before the first scan; the manual send must
    // type nothing for it.
    delivery.sendManually(DecodedText()); // nothing accepted yet
    delivery.waitUntilIdle();
    EXPECT_TRUE(windows.typed().empty());

    delivery.sendManually(DecodedText::fromBytes("AB"));
    delivery.waitUntilIdle();
    ASSERT_EQ(windows.typed().size(), 1u);
    // The target is the focused field of the foreground window, although the settings name the
    // other program.
    EXPECT_EQ(windows.typed()[0].target, (KeyTarget{field, true}));
    EXPECT_EQ(windows.typed()[0].characters, U"AB");
}

TEST_F(WindowDeliveryTest, TextsAreTypedInOrderAndAFullQueueDropsTheNewest) {
    // A receiver that holds the delivery thread in the first text until released: the rest wait.
    std::atomic<bool> entered{false};
    // Both flags are shared between the test thread and the delivery thread, hence atomic.
    std::atomic<bool> release{false};
    class SlowWindows : public MemoryWindowSystem {
    public:
        SlowWindows(std::atomic<bool>& entered, std::atomic<bool>& release)
            : entered_(entered), release_(release) {}
        TypeResult typeCharacters(const KeyTarget& target, std::u32string_view characters) override {
            // Raised before the wait, so the test knows that the first text has left the queue.
            entered_ = true;
            while (!release_) {
                std::this_thread::yield();
            }
            // The text is recorded after the release, so the first one also counts in the typed
            // order.
            return MemoryWindowSystem::typeCharacters(target, characters);
        }

    private:
        std::atomic<bool>& entered_;
        std::atomic<bool>& release_;
    } slow(entered, release);
    const WindowId w = slow.addWindow("W");
    slow.setForeground(w);
    WindowDelivery delivery(slow, settings, notes);
    // Letters repeat after Z, so the expected text can be built for a queue of any capacity.
    const auto letter = [](std::size_t i) { return static_cast<char32_t>('A' + i % 26); };
    delivery.sendByKeys(DecodedText::fromBytes("A"));
    // Without this wait "A" might still occupy a place in the queue, and the number of dropped
    // texts would vary from run to run.
    while (!entered) {
        std::this_thread::yield();
    }
    // Two more than the queue can hold while the delivery thread is stuck, so exactly two texts
    // find no place.
    const std::size_t more = WindowDelivery::kQueueCapacity + 2;
    for (std::size_t i = 1; i <= more; ++i) {
        delivery.sendByKeys(DecodedText::fromBytes(std::string(1, static_cast<char>(letter(i)))));
    }
    // Has to come before waitUntilIdle(), which could not return while the first text is still
    // held.
    release = true;
    delivery.waitUntilIdle();
    // The first text, then the queue's worth in order; the two newest were dropped, each with a note.
    std::u32string expected;
    // Index 0 is the text that was being typed and 1 to kQueueCapacity are those that waited,
    // hence the inclusive bound.
    for (std::size_t i = 0; i <= WindowDelivery::kQueueCapacity; ++i) {
        expected += letter(i);
    }
    EXPECT_EQ(slow.typedInto(w), expected);
    const std::string n = notes.str();
    EXPECT_EQ(std::count(n.begin(), n.end(), '\n'), 2) << n;
    EXPECT_NE(n.find("dropped"), std::string::npos);
}

TEST_F(WindowDeliveryTest, AWindowThatVanishedCostsOnlyThatDelivery) {
    WindowDelivery delivery(windows, settings, notes);
    // Not waited for, so this text may be typed before or after the editor disappears. The test
    // therefore makes no claim about it and checks just the third one.
    delivery.sendByKeys(DecodedText::fromBytes("1"));
    windows.removeWindow(editor);
    delivery.sendByKeys(DecodedText::fromBytes("2")); // no foreground window now
    windows.setForeground(other);
    windows.setFocus(otherField);
    delivery.sendByKeys(DecodedText::fromBytes("3"));
    delivery.waitUntilIdle();
    EXPECT_EQ(windows.typedInto(otherField), U"3");
}

// The focus moving, or the receiving window closing, part way through a text. Keys stop at once when they
// would reach another window; the rest is dropped, told in one line and to the stop listener. The focus
// moving between the receiving window's own controls is no reason to stop.
TEST_F(WindowDeliveryTest, TypingStopsWhenTheTargetLosesTheFocusPartWay) {
    struct Case {
        const char* name;
        // Runs in the middle of the typing, called from the window system's character hook.
        std::function<void(MemoryWindowSystem&, WindowId editor, WindowId other)> change;
        std::u32string typedIntoTarget;
        // Holds the characters typed and the characters in all; empty means that the text is
        // expected to go through whole.
        std::optional<TypingStopped> stopped;
    };
    const Case cases[] = {
        {"the focus moves to another window",
         [](MemoryWindowSystem& w, WindowId, WindowId other) { w.setFocus(other); }, U"ABC",
         TypingStopped{TypeOutcome::TargetLost, 3, 6}},
        {"the receiving window closes",
         [](MemoryWindowSystem& w, WindowId editor, WindowId) { w.removeWindow(editor); }, U"ABC",
         TypingStopped{TypeOutcome::TargetLost, 3, 6}},
        {"the focus goes nowhere", [](MemoryWindowSystem& w, WindowId, WindowId) { w.setFocus(kNoWindow); },
         U"ABC", TypingStopped{TypeOutcome::TargetLost, 3, 6}},
        {"the focus moves within the receiving window",
         [](MemoryWindowSystem& w, WindowId editor, WindowId) { w.setFocus(editor); }, U"ABCDEF",
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryWindowSystem fresh;
        const WindowId w = fresh.addWindow("Editor");
        const WindowId control = fresh.addChild(w);
        const WindowId o = fresh.addWindow("Terminal");
        fresh.setForeground(w);
        fresh.setFocus(control);
        // Fires at the third character, so "ABC" has arrived and "DEF" is still to come when the
        // focus changes.
        fresh.onCharacter(3, [&fresh, &c, w, o] { c.change(fresh, w, o); });
        std::ostringstream lines;
        std::vector<TypingStopped> stops;
        {
            // The block destroys the delivery before its results are read; lines and stops are
            // declared outside because the delivery writes to them.
            WindowDelivery delivery(fresh, settings, lines);
            // Set before the first text is sent, so that no stop can be missed.
            delivery.setStopListener([&](const TypingStopped& s) { stops.push_back(s); });
            delivery.sendByKeys(DecodedText::fromBytes("ABCDEF"));
            delivery.waitUntilIdle();
        }
        EXPECT_EQ(fresh.typedInto(control), c.typedIntoTarget);
        // Must hold even where the focus moved to this very window: the remaining keys may not
        // land there.
        EXPECT_EQ(fresh.typedInto(o), U"");
        if (c.stopped) {
            EXPECT_EQ(stops, std::vector<TypingStopped>{*c.stopped});
            // stopNote() returns the bare sentence and the delivery adds the line break, so
            // equality also proves that there is one line and no more.
            EXPECT_EQ(lines.str(), WindowDelivery::stopNote(*c.stopped) + "\n");
        } else {
            EXPECT_TRUE(stops.empty());
            EXPECT_EQ(lines.str(), "");
        }
    }
    // The note counts what is missing, not what was typed: 6 - 3 = 3. With a result of 0 typed out
    // of 1 it would be 1 of 1.
    EXPECT_EQ(
        WindowDelivery::stopNote({TypeOutcome::TargetLost, 3, 6}),
        "kodeon: typing stopped: the receiving window lost the keyboard focus or closed; 3 of 6 characters "
        "were not typed");
}

// A text waiting in the queue checks its target again when its turn comes: the receiving window must still
// be there and, as it held the focus when the text was accepted, still hold it.
TEST_F(WindowDeliveryTest, AQueuedTextChecksItsTargetWhenItsTurnComes) {
    // Holds the delivery thread after the first text until released, while the second one waits.
    class HoldingWindows : public MemoryWindowSystem {
    public:
        TypeResult typeCharacters(const KeyTarget& target, std::u32string_view characters) override {
            // Types first and holds afterwards, so "1" is already in the first field when the test
            // moves the focus.
            const TypeResult result = MemoryWindowSystem::typeCharacters(target, characters);
            // exchange() returns the old value, so just the first call finds false and waits; the
            // second text passes straight through.
            if (!held_.exchange(true)) {
                entered_ = true;
                while (!release_) {
                    std::this_thread::yield();
                }
            }
            return result;
        }
        std::atomic<bool> held_{false}, entered_{false}, release_{false};
    };
    struct Case {
        const char* name;
        // Applied while the second text waits in the queue, between its acceptance and its turn.
        std::function<void(HoldingWindows&, WindowId editor, WindowId secondField, WindowId other)> change;
        std::u32string intoSecondField;
        std::vector<TypingStopped> stopped;
    };
    // The outcome tells the two failures apart: TargetLost when the window still exists without
    // the focus, NoWindow when it is gone. Both report 0 of 1 characters typed, as the check comes
    // before the first key.
    const Case cases[] = {
        {"the user went to another window",
         [](HoldingWindows& w, WindowId, WindowId, WindowId other) { w.setFocus(other); },
         U"",
         {{TypeOutcome::TargetLost, 0, 1}}},
        {"the receiving window closed",
         [](HoldingWindows& w, WindowId editor, WindowId, WindowId) { w.removeWindow(editor); },
         U"",
         {{TypeOutcome::NoWindow, 0, 1}}},
        {"the focus moved on within the receiving window (after a Tab)",
         [](HoldingWindows& w, WindowId, WindowId second, WindowId) { w.setFocus(second); },
         U"2",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HoldingWindows fresh;
        const WindowId w = fresh.addWindow("Form");
        const WindowId first = fresh.addChild(w);
        const WindowId second = fresh.addChild(w);
        const WindowId o = fresh.addWindow("Terminal");
        fresh.setForeground(w);
        fresh.setFocus(first);
        std::ostringstream lines;
        std::vector<TypingStopped> stops;
        // Declared after fresh, lines and stops, so it is destroyed before the objects it refers
        // to.
        WindowDelivery delivery(fresh, settings, lines);
        delivery.setStopListener([&](const TypingStopped& s) { stops.push_back(s); });
        delivery.sendByKeys(DecodedText::fromBytes("1"));
        // Waits until "1" is typed and the delivery thread is held, so the next text is certain to
        // queue.
        while (!fresh.entered_) {
            std::this_thread::yield();
        }
        delivery.sendByKeys(DecodedText::fromBytes("2")); // accepted while the focus is in the first field
        // Has to fall between the sending of "2" and the release; any later and the text could be
        // typed before the change.
        c.change(fresh, w, second, o);
        fresh.release_ = true;
        delivery.waitUntilIdle();
        EXPECT_EQ(fresh.typedInto(first), U"1");
        // In the last case "2" follows the focus into the second field, though the first one had
        // it on acceptance: what must stay the same is the receiving window, not the control.
        EXPECT_EQ(fresh.typedInto(second), c.intoSecondField);
        EXPECT_EQ(fresh.typedInto(o), U"");
        EXPECT_EQ(stops, c.stopped);
    }
}

} // namespace
} // namespace kodeon
