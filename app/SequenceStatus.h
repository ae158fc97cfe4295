#pragma once
// What the user sees while a message split over several symbols is read: each new part shows "part 2 of
// 3 read" in the main window's status bar (the part's own position and the sequence's total), and a
// sequence that is complete but refused (longer than a result may hold, or failing its parity check) one
// line that says so. The whole message itself is delivered as any result. The observer runs on the
// streaming thread; it only hands the line to the user-interface thread, where it goes into the status bar
// while that still exists.

#include "scan/CSampleGrabberCB.h"

#include <QCoreApplication>
#include <QString>

class QStatusBar;

namespace kodeon {

class SequenceStatus {
    Q_DECLARE_TR_FUNCTIONS(kodeon::SequenceStatus)
public:
    // The status bar's line for what became of a symbol of a sequence; empty when there is nothing to say
    // (the joined message is shown as a result).
    static QString statusLine(const SequenceCollector::Result& result);
    // A sequence observer that shows statusLine() in `bar` (not owned; created on the user-interface thread).
    static CSampleGrabberCB::SequenceObserver toStatusBar(QStatusBar* bar);
};

} // namespace kodeon
