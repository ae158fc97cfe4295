#pragma once
// What the start page shows about the running program, filled in by the main window.

#include <QString>

namespace kodeon {

struct StartPageStatus {
    QString cameraState;     // e.g. "Running: USB Camera (640 x 480)", "No camera found"
    bool scanning = true;    // the scan toggle's state
    QString deliveryMode;    // e.g. "This window's browser pane", "Typed into another window, then Tab"
    QString receivingWindow; // e.g. "Kodeon", "The window in front"
};

} // namespace kodeon
