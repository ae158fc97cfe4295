#pragma once
// What the process sets before its QApplication exists: Qt's xcb platform (delivery speaks X11, so on a
// Wayland desktop the program runs through XWayland), software composition of the browser pane when the
// browser engine is told to do without the GPU (a virtual X server, a remote session: the OpenGL path
// leaves the widgets black there), and the shared OpenGL contexts the browser engine needs.
//
// Call once, on the main thread, before constructing the QApplication.

namespace kodeon {

void prepareQtEnvironment();

} // namespace kodeon
