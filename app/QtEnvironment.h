#pragma once
// What the process sets before its QApplication exists: Qt's xcb platform (delivery speaks X11, so on a
// Wayland desktop the program runs through XWayland); when the X server has no direct rendering (a virtual
// server such as Xvfb, some remote sessions) the browser engine without the GPU; software composition of
// the browser pane whenever the engine does without the GPU (the OpenGL path leaves the widgets black
// there); the shared OpenGL contexts the browser engine needs; and, unless engineMessages, the browser
// engine's own messages off (its start-up report, the pages' console messages, Chromium's log), so that
// standard error holds the program's lines. QT_LOGGING_RULES still overrides the logging rules.
//
// Call once, on the main thread, before constructing the QApplication, and only after missingDisplay()
// found the display.

#include <string>

namespace kodeon {

// Empty when the X display (`display`, else the one DISPLAY names) accepts a connection; otherwise one
// line that says what is missing.
std::string missingDisplay(const std::string& display);

void prepareQtEnvironment(bool engineMessages);

} // namespace kodeon
