#pragma once
// What the process sets before its QApplication exists: Qt's xcb platform (delivery speaks X11, so on a
// Wayland desktop the program runs through XWayland); when the X server has no direct rendering (a virtual
// server such as Xvfb, some remote sessions) the browser engine without the GPU; software composition of
// the browser pane whenever the engine does without the GPU (the OpenGL path leaves the widgets black
// there); and the shared OpenGL contexts the browser engine needs.
//
// Call once, on the main thread, before constructing the QApplication.

namespace kodeon {

void prepareQtEnvironment();

} // namespace kodeon
