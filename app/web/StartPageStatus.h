#pragma once
// What the start page shows about the running program, filled in by the main window.

#include <QString>
#include <optional>

namespace kodeon {

struct StartPageStatus {
    QString camera;               // e.g. "Running", "No camera found", "Camera could not be started: ..."
    QString deliveryMode;         // e.g. "This window's browser pane", "Typed into another window, then Tab"
    QString receivingWindow;      // e.g. "Kodeon", "The window in front"
    std::optional<bool> scanning; // the scan toggle's state; the page leaves the line out when unset
    bool cameraRunning = false;   // a camera (or source) delivers pictures: the page invites to scan
};

} // namespace kodeon
