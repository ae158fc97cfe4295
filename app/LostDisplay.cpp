#include "app/LostDisplay.h"

#include "app/ExitHook.h"
#include "capture/DeliveryGate.h"

#include <QGuiApplication>
#include <QString>
#include <QtGlobal>
#include <X11/Xlib.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <xcb/xcb.h>

namespace kodeon {

namespace {

constexpr auto kUserInterfaceWait = std::chrono::seconds(5);

std::atomic<bool> reported{false};
std::atomic<bool> installed{false};
std::atomic<bool> running{true};      // the event loop has not ended
std::atomic<bool> starting{true};     // the QApplication is being made
std::atomic<bool> openFailed{false};  // Qt could not connect to the display then
const std::string* display = nullptr; // set once by watchStart(), never freed
std::thread::id userInterfaceThread;
QtMessageHandler qtHandler = nullptr;

// The calling thread found the display gone: it ends the process, or leaves that to the thread that
// does. Never returns.
[[noreturn]] void endForLostDisplay() {
    LostDisplay::report();
    if (ExitHook::claimedByThisThread()) {
        // A destructor run by the ending thread itself met the lost display.
        std::fflush(nullptr);
        std::_Exit(1);
    }
    // This thread will not go on with a frame it may be carrying (a send to a window, say): the end of the
    // process need not wait for it.
    DeliveryGate::process().abandonFrame();
    if (std::this_thread::get_id() != userInterfaceThread) {
        // Qt's own connection breaks too and the user-interface thread ends the process; only if it does
        // not (it is busy elsewhere) does this thread.
        const auto deadline = std::chrono::steady_clock::now() + kUserInterfaceWait;
        while (!ExitHook::isClaimed() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (ExitHook::claim()) {
        std::exit(1);
    }
    ExitHook::awaitEnd(1);
}

// Whether Qt's own connection to the display has broken (a warning then is about the display that is gone).
bool qtConnectionBroken() {
    if (starting || !running || qApp == nullptr) {
        return false;
    }
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr && x11->connection() != nullptr && xcb_connection_has_error(x11->connection()) != 0;
}

int onXlibIoError(Display*) {
    endForLostDisplay();
}

// Qt says its connection broke just before it ends the process: that message becomes the program's line
// and the end is the program's own.
// Before that, while the QApplication is being made, a display that went away since the program looked
// for it makes Qt abort: that becomes the program's own line and status 1 too.
void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (starting) {
        if (type == QtWarningMsg && message.contains(QLatin1String("could not connect to display"))) {
            openFailed = true;
            return;
        }
        if (type != QtFatalMsg && message.contains(QLatin1String("Could not load the Qt platform plugin"))) {
            openFailed = true; // the xcb plugin, the only one the program uses, found no display
            return;
        }
        if (openFailed && type == QtFatalMsg) {
            std::fprintf(stderr, "kodeon: cannot open the X display %s\n", display->c_str());
            std::fflush(nullptr);
            std::_Exit(1);
        }
    }
    if (reported) {
        return; // what Qt has to say about a display that is gone adds nothing to the line
    }
    if (type == QtWarningMsg &&
        (message.contains(QLatin1String("X11 connection broke")) || qtConnectionBroken())) {
        // Qt would go on to exit(1) itself, or to Xlib's handler, which adds its own lines.
        endForLostDisplay();
    }
    if (qtHandler != nullptr) {
        qtHandler(type, context, message);
    }
}

} // namespace

void LostDisplay::watchStart(const std::string& displayName) {
    if (display != nullptr) {
        return;
    }
    display = new std::string(displayName);
    userInterfaceThread = std::this_thread::get_id();
    qtHandler = qInstallMessageHandler(onQtMessage);
    // Until Qt installs its own handler (which install() replaces) and after.
    XSetIOErrorHandler(onXlibIoError);
}

void LostDisplay::install() {
    if (installed.exchange(true)) {
        return;
    }
    starting = false;
    XSetIOErrorHandler(onXlibIoError);
}

void LostDisplay::endOfEventLoop() {
    running = false;
}

void LostDisplay::report() {
    if (!reported.exchange(true)) {
        std::fprintf(stderr, "kodeon: lost the connection to the X display %s\n",
                     display != nullptr && !display->empty() ? display->c_str() : "");
        std::fflush(stderr);
    }
}

} // namespace kodeon
