#pragma once
// What the user sees when a result could not be typed completely into the receiving window (it lost the
// keyboard focus, closed, or the display went): one line in the main window's status bar. The stop
// listener runs on delivery's own thread; it only hands the line to the user-interface thread, where it
// goes into the status bar while that still exists. Where no path types into the focused native Wayland
// window, the text goes to the clipboard instead, with the line that says so in the status bar.

#include "delivery/WindowDelivery.h"
#include "platform/desktop/DesktopWindowSystem.h"

#include <QCoreApplication>
#include <QString>

class QStatusBar;

namespace kodeon {

class TypingStatus {
    Q_DECLARE_TR_FUNCTIONS(kodeon::TypingStatus)
public:
    // The status bar's line for a text that was not typed completely.
    static QString statusLine(const TypingStopped& stopped);
    // A stop listener that shows statusLine() in `bar` (not owned; created on the user-interface thread).
    static WindowDelivery::StopListener toStatusBar(QStatusBar* bar);
    // The window system's clipboard fallback: the text put on Qt's clipboard on the user-interface thread,
    // and DesktopWindowSystem::kCopiedNote shown in `bar` (not owned).
    static DesktopWindowSystem::Clipboard toClipboard(QStatusBar* bar);
};

} // namespace kodeon
