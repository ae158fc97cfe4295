#pragma once
// Shared by the window tests: one QApplication for the test process on the test run's Xvfb, waiting for
// the browser pane, and reading a window's X properties.

#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

class QWebEngineView;

namespace kodeon::test {

class ScratchDirectory;

// Waits (processing events) until the predicate holds; false on time-out.
bool waitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(15));
// Waits until the view has finished loading a page whose address satisfies the predicate.
bool waitForPage(QWebEngineView& view, const std::function<bool(const QUrl&)>& matches);

// Writes frame-00.png, frame-01.png, ... into dir, one 640 x 480 picture of each text's symbol (version 3,
// level M, 8-bit), and returns the multifilesrc pattern of their paths.
std::string writeSymbolFrames(const ScratchDirectory& dir, const std::vector<std::string>& texts);
// The GStreamer source that shows those pictures two seconds each at ten frames a second, then ends.
std::string symbolFramesSource(const std::string& pattern, int count);

// A text property of an X window (UTF8_STRING or STRING), empty when it is not set.
QString windowTextProperty(unsigned long window, const char* property);
// The top-level windows whose _NET_WM_PID is pid.
std::vector<unsigned long> topLevelWindowsOf(long long pid);

} // namespace kodeon::test
