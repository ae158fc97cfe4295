/*
 * Puts the test process on the Xvfb display with one QApplication, and gives the tests waits that
 * keep Qt's events flowing, symbol pictures to play as a video source, and a view of windows from
 * the X server's side. The environment registers itself before main but builds the application
 * only when the test run starts. writeSymbolFrames hands its file name pattern to
 * symbolFramesSource. The Xlib readers open and close a connection of their own and share no state
 * with Qt.
 */
#include "WindowTestSupport.h"

#include "EventLoopWait.h"
#include "app/QtEnvironment.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/SymbolRenderer.h"
#include "tests/support/XvfbDisplay.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWebEngineView>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>
// Xlib last: its macros (None, Bool, Status) clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kodeon::test {

namespace {

// The process's QApplication, made when the tests start (not when CTest lists them).
class QtEnvironment : public testing::Environment {
public:
    // The display and the engine's flags have to be in place before QApplication connects and the
    // web engine starts. If the assertion fails, app stays null, which TearDown accepts.
    void SetUp() override {
        ASSERT_TRUE(useXvfbDisplay()) << "no Xvfb fixture";
        // Chromium refuses to start as root with its sandbox on.
        if (geteuid() == 0) {
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
        } else {
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
        }
        prepareQtEnvironment(true); // the engine's messages help to read a failure
        app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app.reset(); }

private:
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
    // members, declared before app and destroyed after it.
    int argc = 1;
    char name[16] = "test_window";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
};

// googletest owns the environment; the variable exists only so that the registration runs during
// static initialisation.
const auto* const environment = testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return waitInEventLoop(done, timeout);
}

// Only a load that finishes after this call counts, so a page that is already there runs into the
// time-out. The slot writes to a local variable and is disconnected before returning, or a later
// load would write to a dead stack frame.
bool waitForPage(QWebEngineView& view, const std::function<bool(const QUrl&)>& matches) {
    bool loaded = false;
    const auto connection = QObject::connect(&view, &QWebEngineView::loadFinished, &view,
                                             [&](bool ok) { loaded = ok && matches(view.url()); });
    const bool ok = waitUntil([&] { return loaded; });
    QObject::disconnect(connection);
    return ok;
}

std::string writeSymbolFrames(const ScratchDirectory& dir, const std::vector<std::string>& texts) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto symbol = encodeSymbol(texts[i], 3, 'M', Mode::Byte);
        EXPECT_TRUE(symbol.has_value()) << texts[i];
        // A text that cannot be encoded fails the test but leaves the others to be written, each
        // under its own index.
        if (!symbol) {
            continue;
        }
        const Picture picture = renderPicture(*symbol, Placement{});
        // The image uses picture's buffer without copying it, so picture must outlive it. One byte
        // per pixel makes the row stride equal to the width.
        const QImage image(picture.grey.data(), Picture::width, Picture::height, Picture::width,
                           QImage::Format_Grayscale8);
        EXPECT_TRUE(image.save(QString::fromStdString(dir.file("frame-0" + std::to_string(i) + ".png"))));
    }
    return dir.file("frame-%02d.png");
}

// A count of 3 gives stop-index=2. At 1/2 frame per second videorate repeats each picture to reach
// ten a second, and identity paces the buffers by the clock whatever sink follows.
std::string symbolFramesSource(const std::string& pattern, int count) {
    return "multifilesrc location=\"" + pattern + "\" index=0 stop-index=" + std::to_string(count - 1) +
           " caps=image/png,framerate=1/2 ! pngdec ! videorate ! video/x-raw,framerate=10/1 ! identity "
           "sync=true";
}

// The length of 1024 is in 32-bit units, so at most 4096 bytes are read. An empty result can also
// mean that the display did not open.
QString windowTextProperty(unsigned long window, const char* property) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return {};
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    QString text;
    if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 1024, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data) {
        text = type == XInternAtom(display, "UTF8_STRING", False)
                   ? QString::fromUtf8(reinterpret_cast<char*>(data), static_cast<qsizetype>(count))
                   : QString::fromLatin1(reinterpret_cast<char*>(data), static_cast<qsizetype>(count));
        XFree(data);
    }
    XCloseDisplay(display);
    return text;
}

// Looks only at the root window's direct children, in stacking order from the bottom; a window
// that a window manager has put inside a frame is not found.
std::vector<unsigned long> topLevelWindowsOf(long long pid) {
    std::vector<unsigned long> found;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return found;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            Atom type = None;
            int format = 0;
            unsigned long n = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                                   &n, &after, &data) == Success &&
                data) {
                // Xlib returns 32-bit items as longs, hence the cast to unsigned long. A property
                // of another type comes back with n at 0, so n is checked before the value is
                // read.
                if (n == 1 && static_cast<long long>(*reinterpret_cast<unsigned long*>(data)) == pid) {
                    found.push_back(children[i]);
                }
                XFree(data);
            }
        }
        XFree(children);
    }
    XCloseDisplay(display);
    return found;
}

} // namespace kodeon::test
