// app_measure: the desktop program's own figures, on the X display named by DISPLAY (an Xvfb will do).
//
//   app_measure startup   time from process start to the window shown with its start page loaded
//   app_measure latency   time from a symbol entering the camera pipeline to its lookup page loaded,
//                         over 20 symbols (median, 90th percentile, worst)
//   app_measure idle      CPU of the program over 10 s with a live 640 x 480 source at 30 frames/s and
//                         no symbol in view, as a share of one core
//   app_measure inview [repeat] [DELAY]
//                         CPU and navigations of the browser pane over 60 s with one symbol held in view
//                         of a live 640 x 480 source at 30 frames/s, speed 1 and the given delay (default
//                         0, the first-start value); "repeat" restores deliveries while a code is in view
//
// A measuring program, not a test: it runs the real window, capture and browser in real time.

#include "app/CKodeonApp.h"
#include "app/CKodeonView.h"
#include "app/CLeftView.h"
#include "app/CMainFrame.h"
#include "app/QtEnvironment.h"
#include "scan/CSampleGrabberCB.h"
#include "settings/ScanSettings.h"
#include "tests/app/window/EventLoopWait.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/SymbolRenderer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace kodeon;

namespace {

QElapsedTimer sinceStart;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool waitFor(const std::function<bool()>& done, int ms) {
    return test::waitInEventLoop(done, std::chrono::milliseconds(ms));
}

void pause(int ms) {
    waitFor([] { return false; }, ms);
}

int startup(ScanSettings& settings, CSampleGrabberCB& callback) {
    StartOptions options;
    options.source = StartOptions::Source::CameraIndex;
    options.cameraIndex = 99; // no such camera: the window opens without one
    CKodeonApp app(settings, callback, options);
    bool loaded = false;
    if (!app.InitInstance()) {
        return 1;
    }
    QObject::connect(app.mainFrame()->browserView(), &QWebEngineView::loadFinished,
                     [&](bool) { loaded = true; });
    if (!waitFor([&] { return loaded; }, 20000)) {
        std::fprintf(stderr, "start page did not load\n");
        return 1;
    }
    std::printf("startup: %lld ms from process start to the shown window with its start page loaded\n",
                static_cast<long long>(sinceStart.elapsed()));
    return 0;
}

int latency(const test::ScratchDirectory& dir, ScanSettings& settings, CSampleGrabberCB& callback) {
    // Pictures alternate: blank, symbol 0, blank, symbol 1, ... half a second each.
    constexpr int kSymbols = 20;
    const test::Picture blank;
    for (int i = 0; i < 2 * kSymbols; ++i) {
        test::Picture picture = blank;
        if (i % 2 == 1) {
            const auto symbol =
                test::encodeSymbol("LATENCY " + std::to_string(i / 2), 2, 'M', test::Mode::Byte);
            picture = test::renderPicture(*symbol, test::Placement{});
        }
        QImage image(picture.grey.data(), test::Picture::width, test::Picture::height, test::Picture::width,
                     QImage::Format_Grayscale8);
        char name[32];
        std::snprintf(name, sizeof name, "p-%02d.png", i);
        image.save(QString::fromStdString(dir.file(name)));
    }
    StartOptions options;
    options.source = StartOptions::Source::Pipeline;
    options.sourceText = "multifilesrc location=\"" + dir.file("p-%02d.png") +
                         "\" index=0 stop-index=" + std::to_string(2 * kSymbols - 1) +
                         " caps=image/png,framerate=2/1 ! pngdec ! videorate ! video/x-raw,framerate=30/1 ! "
                         "identity sync=true";
    CKodeonApp app(settings, callback, options);
    if (!app.InitInstance() || app.captureResult() != 0) {
        std::fprintf(stderr, "capture did not start\n");
        return 1;
    }
    CMainFrame& frame = *app.mainFrame();
    // Two spans: from the symbol entering the pipeline to the window opening its text (stream time at
    // that moment minus the picture's own time, so it includes the source's start-up offset), and from
    // the window opening the text to the lookup page loaded (wall clock).
    std::vector<double> toOpen;
    std::vector<double> toLoaded;
    int expected = 0;
    QElapsedTimer sinceOpened;
    int opened = -1;
    QObject::connect(&frame, &CMainFrame::opened, [&](const QUrl& target) {
        const QString wanted = QStringLiteral("input=LATENCY%20%1").arg(expected);
        if (opened != expected && target.toString(QUrl::FullyEncoded).endsWith(wanted)) {
            opened = expected;
            // Symbol k is picture 2k + 1, stamped (2k + 1) / 2 seconds into the stream; videorate fills each
            // 30 frames/s slot with the nearer picture, so the symbol enters a quarter second earlier.
            toOpen.push_back((frame.leftView()->streamTime() - ((2.0 * expected + 1.0) / 2.0 - 0.25)) * 1000.0);
            sinceOpened.start();
        }
    });
    QObject::connect(frame.browserView(), &QWebEngineView::loadFinished, [&](bool) {
        const QString wanted = QStringLiteral("input=LATENCY%20%1").arg(expected);
        if (opened == expected && frame.browserView()->url().toString(QUrl::FullyEncoded).endsWith(wanted)) {
            toLoaded.push_back(static_cast<double>(sinceOpened.nsecsElapsed()) / 1e6);
            ++expected;
        }
    });
    waitFor([&] { return expected >= kSymbols; }, (kSymbols + 5) * 1000);
    if (toLoaded.empty()) {
        std::fprintf(stderr, "no lookup page loaded\n");
        return 1;
    }
    const auto report = [](const char* what, std::vector<double> v) {
        std::sort(v.begin(), v.end());
        std::printf("latency, %s: median %.1f ms, 90%% %.1f ms, worst %.1f ms (%zu symbols)\n", what,
                    v[v.size() / 2], v[v.size() * 9 / 10], v.back(), v.size());
    };
    report("symbol entering the pipeline to the window opening its text", toOpen);
    report("window opening the text to its lookup page loaded", toLoaded);
    return 0;
}

int idle(ScanSettings& settings, CSampleGrabberCB& callback) {
    StartOptions options;
    options.source = StartOptions::Source::Pipeline;
    options.sourceText =
        "videotestsrc is-live=true pattern=smpte ! video/x-raw,width=640,height=480,framerate=30/1";
    CKodeonApp app(settings, callback, options);
    if (!app.InitInstance() || app.captureResult() != 0) {
        std::fprintf(stderr, "capture did not start\n");
        return 1;
    }
    pause(3000); // the start page and the first frames settle
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    pause(10000);
    const double cpu = cpuSeconds() - cpu0;
    std::printf(
        "idle: %.1f %% of one core over %.1f s with the camera running at 30 frames/s (program process; "
        "the browser's renderer is a process of its own)\n",
        100.0 * cpu / (static_cast<double>(wall.elapsed()) / 1000.0),
        static_cast<double>(wall.elapsed()) / 1000.0);
    return 0;
}

int inView(const test::ScratchDirectory& dir, ScanSettings& settings, CSampleGrabberCB& callback, bool repeat,
           int delay) {
    const auto symbol = test::encodeSymbol("https://kodeon.example/held?in=view", 3, 'M', test::Mode::Byte);
    const test::Picture picture = test::renderPicture(*symbol, test::Placement{});
    QImage image(picture.grey.data(), test::Picture::width, test::Picture::height, test::Picture::width,
                 QImage::Format_Grayscale8);
    const std::string file = dir.file("held.png");
    image.save(QString::fromStdString(file));
    callback.setRepeatInView(repeat);
    StartOptions options;
    options.source = StartOptions::Source::Pipeline;
    // The picture is decoded once and repeated as a live 30 frames/s stream.
    options.sourceText = "filesrc location=\"" + file +
                         "\" ! pngdec ! imagefreeze is-live=true ! videoconvert ! "
                         "video/x-raw,width=640,height=480,framerate=30/1";
    CKodeonApp app(settings, callback, options);
    if (!app.InitInstance() || app.captureResult() != 0) {
        std::fprintf(stderr, "capture did not start\n");
        return 1;
    }
    settings.setScanSpeed(1);
    settings.setScanDelay(delay);
    CMainFrame& frame = *app.mainFrame();
    int navigations = 0;
    QObject::connect(&frame, &CMainFrame::opened, [&](const QUrl&) { ++navigations; });
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    pause(60000);
    const double cpu = cpuSeconds() - cpu0;
    std::printf(
        "inview (%s, delay %d): %d navigations and %.1f %% of one core over %.1f s with one code held "
        "in view at 30 frames/s (program process; the browser's renderer is a process of its own)\n",
        repeat ? "repeats in view on" : "repeats in view off", delay, navigations,
        100.0 * cpu / (static_cast<double>(wall.elapsed()) / 1000.0),
        static_cast<double>(wall.elapsed()) / 1000.0);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    sinceStart.start();
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "startup" && mode != "latency" && mode != "idle" && mode != "inview") {
        std::fprintf(stderr, "usage: app_measure startup|latency|idle|inview [repeat] [DELAY]\n");
        return 2;
    }
    bool repeat = false;
    int delay = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "repeat") {
            repeat = true;
        } else {
            delay = std::atoi(argv[i]);
        }
    }
    prepareQtEnvironment(false); // as the program starts by default
    QApplication qt(argc, argv);
    test::ScratchDirectory dir;
    ScanSettings settings(dir.directory());
    CSampleGrabberCB callback(settings);
    if (mode == "startup") {
        return startup(settings, callback);
    }
    if (mode == "latency") {
        return latency(dir, settings, callback);
    }
    if (mode == "inview") {
        return inView(dir, settings, callback, repeat, delay);
    }
    return idle(settings, callback);
}
