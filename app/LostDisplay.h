#pragma once
// When the X display goes away (the server ends, the connection breaks) the program ends with exit status
// 1 and one line on standard error: "kodeon: lost the connection to the X display NAME". Qt's platform
// plugin calls exit(1) on the user-interface thread once its connection is broken, and says so in a
// warning, which becomes that line; the Xlib connections of the video sinks and of the program reach the
// Xlib I/O error handler installed here, on whichever thread made the call. The user-interface thread
// ends the process where it can: another thread that finds the display gone waits for it a few seconds
// and ends the process itself only when nobody else has. The end always passes ExitHook.
//
// A display that goes away between the program's look for it and Qt's connection ends the program the
// same way as none at all: status 1 and "kodeon: cannot open the X display NAME" (Qt would abort).
//
// watchStart() on the main thread before the QApplication is made, install() after it exists (it replaces
// the Xlib handler that Qt installs); the handlers then run on any thread.

#include <string>

namespace kodeon {

class LostDisplay {
public:
    static void watchStart(const std::string& displayName);
    static void install();
    // When the event loop has ended: Qt's warnings from here on are no longer looked at (the application
    // object goes).
    static void endOfEventLoop();
    // The one line, written once however many threads find the display gone.
    static void report();
};

} // namespace kodeon
