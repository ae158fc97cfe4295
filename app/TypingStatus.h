#pragma once
// What the user sees when a result could not be typed completely into the receiving window (it lost the
// keyboard focus, closed, or the display went): one line in the main window's status bar. The stop
// listener runs on delivery's own thread; it only hands the line to the user-interface thread, where it
// goes into the status bar while that still exists.

#include "delivery/WindowDelivery.h"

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
};

} // namespace kodeon
