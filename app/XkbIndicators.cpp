/*
 * Keeps a cached state for each lock indicator, read over an X connection of its own. The
 * constructor turns the indicator names into atoms, selects indicator events and watches the
 * connection's socket; when events arrive, the notifier empties the queue and calls refresh, which
 * asks the server and emits indicatorsChanged only if a state differs. Without a display the
 * connection stays null and the states stay Unknown.
 */
#include "app/XkbIndicators.h"

#include <QSocketNotifier>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace kodeon {

namespace {

// The names XKB gives the four indicators (Kana is absent on most keymaps).
constexpr std::array<const char*, XkbIndicators::IndicatorCount> kIndicatorNames = {
    "Kana", "Caps Lock", "Num Lock", "Scroll Lock"};

} // namespace

struct XkbIndicators::Connection {
    Display* display = nullptr;
    int eventBase = 0;
    std::array<Atom, IndicatorCount> atoms{};
    std::unique_ptr<QSocketNotifier> notifier;

    ~Connection() {
        // The notifier goes first, since it watches the socket that XCloseDisplay closes.
        notifier.reset();
        if (display) {
            XCloseDisplay(display);
        }
    }
};

XkbIndicators::XkbIndicators(QObject* parent) : QObject(parent) {
    int major = XkbMajorVersion;
    int minor = XkbMinorVersion;
    int eventBase = 0;
    int errorBase = 0;
    int reason = 0;
    Display* display = XkbOpenDisplay(nullptr, &eventBase, &errorBase, &major, &minor, &reason);
    if (!display) {
        return;
    }
    connection = std::make_unique<Connection>();
    connection->display = display;
    connection->eventBase = eventBase;
    for (int i = 0; i < IndicatorCount; ++i) {
        // False has the server create a name it does not know yet, so the atom still fits if a
        // later keymap brings that indicator.
        connection->atoms[i] = XInternAtom(display, kIndicatorNames[i], False);
    }
    XkbSelectEventDetails(display, XkbUseCoreKbd, XkbIndicatorStateNotify, XkbAllIndicatorsMask,
                          XkbAllIndicatorsMask);
    connection->notifier =
        std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    connect(connection->notifier.get(), &QSocketNotifier::activated, this, [this] {
        bool changed = false;
        // Takes every waiting event: one left in Xlib's own queue would not make the socket
        // readable again. What the events say is not looked at, as refresh reads all the states
        // anew.
        while (XPending(connection->display) > 0) {
            XEvent event;
            XNextEvent(connection->display, &event);
            changed = true;
        }
        if (changed) {
            refresh();
        }
    });
    // Runs before a caller can connect to the signal, so the starting values are to be read
    // through state().
    refresh();
}

XkbIndicators::~XkbIndicators() = default;

void XkbIndicators::refresh() {
    // Value-initialised to Unknown, the first enumerator, so an indicator whose name is no longer
    // found goes back to Unknown instead of keeping its old state.
    std::array<State, IndicatorCount> now{};
    if (connection) {
        for (int i = 0; i < IndicatorCount; ++i) {
            Bool on = False;
            int index = 0;
            if (connection->atoms[i] != None &&
                XkbGetNamedIndicator(connection->display, connection->atoms[i], &index, &on, nullptr,
                                     nullptr)) {
                now[i] = on ? State::On : State::Off;
            }
        }
        XFlush(connection->display);
    }
    if (now != states) {
        states = now;
        emit indicatorsChanged();
    }
}

} // namespace kodeon
