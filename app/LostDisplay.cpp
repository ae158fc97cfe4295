#include "app/LostDisplay.h"

#include "app/ExitHook.h"
#include "capture/DeliveryGate.h"

#include <QString>
#include <QtGlobal>
#include <X11/Xlib.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace kodeon {

namespace {

constexpr auto kUserInterfaceWait = std::chrono::seconds(5);

std::atomic<bool> reported{false};
std::atomic<bool> installed{false};
const std::string* display = nullptr; // set once by install(), never freed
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

int onXlibIoError(Display*) {
    endForLostDisplay();
}

// Qt says its connection broke just before it calls exit(1): that message becomes the program's line.
void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.contains(QLatin1String("X11 connection broke"))) {
        LostDisplay::report();
        if (!ExitHook::claim()) {
            ExitHook::awaitEnd(1);
        }
        return; // Qt goes on to exit(1)
    }
    if (qtHandler != nullptr) {
        qtHandler(type, context, message);
    }
}

} // namespace

void LostDisplay::install(const std::string& displayName) {
    if (installed.exchange(true)) {
        return;
    }
    display = new std::string(displayName);
    userInterfaceThread = std::this_thread::get_id();
    XSetIOErrorHandler(onXlibIoError);
    qtHandler = qInstallMessageHandler(onQtMessage);
}

void LostDisplay::report() {
    if (!reported.exchange(true)) {
        std::fprintf(stderr, "kodeon: lost the connection to the X display %s\n",
                     display != nullptr && !display->empty() ? display->c_str() : "");
        std::fflush(stderr);
    }
}

} // namespace kodeon
