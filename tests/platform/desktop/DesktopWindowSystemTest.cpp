// Which path each delivery takes, on X11 and on a Wayland session, with stand-ins for the paths.
#include "platform/desktop/DesktopWindowSystem.h"

#include "platform/MemoryWindowSystem.h"

#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace kodeon {
namespace {

// Records what it is given instead of sending keys. The types flag fixes the answer of canType, so
// a path can be present and still be unable to type a text.
class StandInTyper : public NativeTyper {
public:
    explicit StandInTyper(std::string name, bool types = true) : name_(std::move(name)), types_(types) {}
    std::string_view name() const override { return name_; }
    void prepare() override { ++prepared; }
    bool canType(std::u32string_view) override { return types_; }
    // Reports the whole text as typed and appends it, so typed holds everything sent over several
    // calls.
    TypeResult typeCharacters(std::u32string_view characters) override {
        typed += characters;
        return {TypeOutcome::Typed, characters.size()};
    }
    std::u32string typed;
    int prepared = 0;

private:
    std::string name_;
    bool types_;
};

// A compositor's window list: windows by title, the active one, activation that may be refused.
class StandInWindows : public NativeWindows {
public:
    bool listsWindows() override { return true; }
    WindowId activeWindow() override { return active; }
    // A title must match in full; an unknown one gives kNoWindow.
    WindowId findWindow(std::string_view title) override {
        const auto it = titles.find(std::string(title));
        return it == titles.end() ? kNoWindow : it->second;
    }
    bool exists(WindowId window) override {
        for (const auto& [title, id] : titles) {
            if (id == window) {
                return true;
            }
        }
        return false;
    }
    // Counts refused attempts too, and moves active only when activation is allowed, so that a
    // later look at the active window agrees with the result.
    bool activate(WindowId window, std::chrono::milliseconds) override {
        ++activations;
        if (activates) {
            active = window;
        }
        return activates;
    }
    std::map<std::string, WindowId> titles;
    WindowId active = kNoWindow;
    bool activates = true;
    int activations = 0;
};

struct Session {
    MemoryWindowSystem* x11 = nullptr;
    StandInTyper* keyboard = nullptr;
    StandInTyper* portal = nullptr;
    StandInWindows* windows = nullptr;
    std::u32string clipboard;
    bool clipboardWorks = true;
    std::ostringstream notes;
    // Declared last and so destroyed first, while the notes and the clipboard string it was given
    // access to still exist.
    std::unique_ptr<DesktopWindowSystem> system;

    // `keyboard`/`portal`: which typers the session has (the portal typing or not).
    Session(bool wayland, bool keyboard, int portal /* 0 none, 1 types, -1 cannot type */, bool windows) {
        auto x = std::make_unique<MemoryWindowSystem>();
        // Taken before the move below, after which the local pointer is empty.
        x11 = x.get();
        DesktopWindowSystem::NativePaths native;
        // The parameters keyboard, portal and windows hide the members of the same name, hence the
        // this-> in these blocks.
        if (keyboard) {
            auto k = std::make_shared<StandInTyper>("virtual keyboard");
            this->keyboard = k.get();
            native.keyboard = k;
        }
        if (portal != 0) {
            auto p = std::make_unique<StandInTyper>("RemoteDesktop portal", portal > 0);
            this->portal = p.get();
            native.portal = std::move(p);
        }
        if (windows) {
            auto w = std::make_shared<StandInWindows>();
            this->windows = w.get();
            native.windows = w;
        }
        system = std::make_unique<DesktopWindowSystem>(
            std::move(x), wayland, std::move(native),
            [this](std::u32string_view t) {
                // The text is recorded even when the clipboard is set to fail, so a test of that
                // case should look at the result and not at this string.
                clipboard += t;
                return clipboardWorks;
            },
            notes);
    }

    // Types `text` as delivery does: into the foreground window's focused control.
    TypeResult typeIntoForeground(std::u32string_view text) {
        // Target and typing are separate calls, as in the tests that let the focus change between
        // them; without a target the result is NoWindow with nothing typed.
        const KeyTarget target = system->focusedControl(system->foregroundWindow());
        return target ? system->typeCharacters(target, text) : TypeResult{TypeOutcome::NoWindow, 0};
    }
};

TEST(DesktopWindowSystemTest, WithoutWaylandEverythingIsX11) {
    Session s(false, true, 1, true);
    // The Wayland flag is off, so the native paths given here must not turn an empty X11 focus
    // into kNativeFocus.
    EXPECT_EQ(s.system->foregroundWindow(), kNoWindow) << "no X client focused means no window on X11";
    const WindowId editor = s.x11->addWindow("Editor");
    s.x11->setForeground(editor);
    s.x11->setFocus(editor);
    EXPECT_TRUE(s.typeIntoForeground(U"abc"));
    EXPECT_EQ(s.x11->typedInto(editor), U"abc");
    EXPECT_TRUE(s.keyboard->typed.empty());
    EXPECT_EQ(s.notes.str(), "kodeon: typing through X11\n");
}

TEST(DesktopWindowSystemTest, AnXWaylandWindowWithTheFocusIsTypedIntoThroughX11) {
    // A virtual keyboard is present but must stay unused, as the focused X client can be reached
    // directly.
    Session s(true, true, 0, true);
    const WindowId terminal = s.x11->addWindow("xterm");
    s.x11->setForeground(terminal);
    s.x11->setFocus(terminal);
    EXPECT_TRUE(s.typeIntoForeground(U"x"));
    EXPECT_EQ(s.x11->typedInto(terminal), U"x");
    EXPECT_TRUE(s.keyboard->typed.empty());
}

// With no X client focused the native window is typed into through the first path there is; without one
// (or one that cannot type the text) the text goes to the clipboard and nothing is typed.
TEST(DesktopWindowSystemTest, TheNativeWindowIsTypedIntoThroughTheFirstPathOrTheTextIsCopied) {
    struct Case {
        const char* name;
        bool keyboard;
        int portal;
        const char* typedBy; // "keyboard", "portal" or "clipboard"
        const char* pathLine;
    };
    // The portal value 1 types and -1 exists but refuses the text, which gives the clipboard a
    // different reason in its line than having no path at all. The first case has both typers and
    // expects the keyboard to win.
    const Case cases[] = {
        {"virtual keyboard first", true, 1, "keyboard",
         "kodeon: typing through the virtual keyboard (a native Wayland window has the keyboard focus)\n"},
        {"portal without a virtual keyboard", false, 1, "portal",
         "kodeon: typing through the RemoteDesktop portal (a native Wayland window has the keyboard "
         "focus)\n"},
        {"portal that cannot type the text", false, -1, "clipboard",
         "kodeon: typing through the clipboard (the RemoteDesktop portal cannot type this text)\n"},
        {"no path", false, 0, "clipboard",
         "kodeon: typing through the clipboard (nothing here types into native Wayland windows)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s(true, c.keyboard, c.portal, false);
        s.x11->addWindow("xterm"); // an XWayland window without the focus gets nothing
        EXPECT_EQ(s.system->foregroundWindow(), kNativeFocus);
        const TypeResult result = s.typeIntoForeground(U"Grüße\t");
        // Copying counts as Typed as well: the five letters of Grüße and the tab make 6
        // characters, whichever path took them.
        EXPECT_EQ(result, (TypeResult{TypeOutcome::Typed, 6}));
        EXPECT_TRUE(s.x11->typed().empty());
        const std::string by = c.typedBy;
        // A path that the session lacks counts as having typed nothing, so one comparison serves
        // all four cases.
        EXPECT_EQ(s.keyboard ? s.keyboard->typed : U"", by == "keyboard" ? U"Grüße\t" : U"");
        EXPECT_EQ(s.portal ? s.portal->typed : U"", by == "portal" ? U"Grüße\t" : U"");
        EXPECT_EQ(s.clipboard, by == "clipboard" ? U"Grüße\t" : U"");
        // The hint on how to paste follows the path line only where the text was copied, because
        // the user then has to finish the job.
        const std::string copied =
            by == "clipboard" ? "kodeon: copied: paste with Ctrl+V (Ctrl+Shift+V in a terminal)\n" : "";
        EXPECT_EQ(s.notes.str(), c.pathLine + copied);
    }
}

TEST(DesktopWindowSystemTest, WithoutAClipboardEitherNothingIsReportedAsDelivered) {
    Session s(true, false, 0, false);
    s.clipboardWorks = false;
    // Success here would make the caller believe that the text had arrived, so the result has to
    // be a failure with a count of 0.
    EXPECT_EQ(s.typeIntoForeground(U"lost?"), (TypeResult{TypeOutcome::NoDisplay, 0}));
    EXPECT_NE(s.notes.str().find("kodeon: nothing typed: no clipboard to put the text on either\n"),
              std::string::npos);
}

TEST(DesktopWindowSystemTest, ThePathLineComesWhenAPathIsFirstUsedAndWhenItChanges) {
    Session s(true, true, 0, false);
    const WindowId terminal = s.x11->addWindow("xterm");
    // Five texts give three lines: a announces the keyboard and b is silent, c announces X11 and d
    // is silent, and e announces the keyboard again because the path changed back.
    s.typeIntoForeground(U"a");
    s.typeIntoForeground(U"b");
    s.x11->setForeground(terminal);
    s.x11->setFocus(terminal);
    s.typeIntoForeground(U"c");
    s.typeIntoForeground(U"d");
    // Both have to be cleared to bring the focus back to the native side, as it was before the
    // terminal took it.
    s.x11->setForeground(kNoWindow);
    s.x11->setFocus(kNoWindow);
    s.typeIntoForeground(U"e");
    EXPECT_EQ(
        s.notes.str(),
        "kodeon: typing through the virtual keyboard (a native Wayland window has the keyboard focus)\n"
        "kodeon: typing through X11 (an XWayland window has the keyboard focus)\n"
        "kodeon: typing through the virtual keyboard (a native Wayland window has the keyboard focus)\n");
    EXPECT_EQ(s.keyboard->typed, U"abe");
    EXPECT_EQ(s.x11->typedInto(terminal), U"cd");
}

// A text accepted for the native window waits while an XWayland window takes the focus: delivery then
// finds its target no longer focused and types nothing.
TEST(DesktopWindowSystemTest, TheNativeTargetIsNoLongerFocusedOnceAnXWaylandWindowHasTheFocus) {
    Session s(true, true, 0, false);
    const KeyTarget accepted = s.system->focusedControl(s.system->foregroundWindow());
    ASSERT_EQ(accepted, (KeyTarget{kNativeFocus, true}));
    const WindowId terminal = s.x11->addWindow("xterm");
    s.x11->setForeground(terminal);
    s.x11->setFocus(terminal);
    // Asks again about the window that was accepted earlier, not about the current foreground
    // window; the answer has to follow the focus of the moment.
    EXPECT_FALSE(s.system->focusedControl(accepted.window).focused);
}

TEST(DesktopWindowSystemTest, AWindowNamedByItsTitleIsX11FirstThenNativeAndIsActivatedBeforeTyping) {
    Session s(true, true, 0, true);
    // The bit marks an ID as native, which keeps it apart from X11 window IDs; 7 and 8 are
    // arbitrary.
    const WindowId native = kNativeWindowBit | 7;
    s.windows->titles = {{"Form", native}, {"Both", kNativeWindowBit | 8}};
    // Both lists now know the title "Both", so the lookup that follows shows which one is asked
    // first.
    const WindowId x = s.x11->addWindow("Both");
    EXPECT_EQ(s.system->findTopLevelWindow("Both"), x);
    EXPECT_EQ(s.system->findTopLevelWindow("Form"), native);
    EXPECT_EQ(s.system->findTopLevelWindow("None"), kNoWindow);

    const KeyTarget target = s.system->focusedControl(native);
    // The window exists but is not active, so it is a valid target with focused false; typing then
    // has to activate it first.
    EXPECT_EQ(target, (KeyTarget{native, false}));
    EXPECT_TRUE(s.system->typeCharacters(target, U"42\r"));
    EXPECT_EQ(s.windows->activations, 1);
    EXPECT_EQ(s.keyboard->typed, U"42\r");
    // Activation made it the active window, so the same question now gives focused true.
    EXPECT_EQ(s.system->focusedControl(native), (KeyTarget{native, true}));
}

TEST(DesktopWindowSystemTest, ANamedNativeWindowThatIsNotActivatedGetsNothing) {
    Session s(true, true, 0, true);
    const WindowId native = kNativeWindowBit | 7;
    s.windows->titles = {{"Form", native}};
    s.windows->activates = false;
    // The window is still listed, so a target is found and the refusal comes at activation. Typing
    // anyway would send the text to whichever window has the focus, and the clipboard is no
    // substitute here either.
    EXPECT_EQ(s.system->typeCharacters(s.system->focusedControl(native), U"42"),
              (TypeResult{TypeOutcome::TargetLost, 0}));
    EXPECT_TRUE(s.keyboard->typed.empty());
    EXPECT_TRUE(s.clipboard.empty());
}

TEST(DesktopWindowSystemTest, NativeWindowsGetNoCopyDataMessageAndPreparingReachesEveryTyper) {
    Session s(true, true, 1, true);
    // The message is refused for the native focus even though the session has both typers and a
    // window list.
    EXPECT_EQ(s.system->sendCopyData(kNativeFocus, "x", std::chrono::milliseconds(10)), SendResult::NoWindow);
    s.system->prepareNativeTyping();
    // Both typers are prepared once, including the portal, which would not be the first choice for
    // typing.
    EXPECT_EQ(s.keyboard->prepared, 1);
    EXPECT_EQ(s.portal->prepared, 1);
}

} // namespace
} // namespace kodeon
