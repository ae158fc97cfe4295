#pragma once
// What the start page shows about the running program, filled in by the main window.

#include <QString>
#include <optional>

namespace kodeon {

struct StartPageStatus {
    QString camera;               // e.g. "Running: USB Camera (640 x 480)", "No camera found"
    QString deliveryMode;         // e.g. "This window's browser pane", "Typed into another window, then Tab"
    QString receivingWindow;      // e.g. "Kodeon", "The window in front"
    std::optional<bool> scanning; // the scan toggle's state; the page leaves the line out when unset
};

} // namespace kodeon
