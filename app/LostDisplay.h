#pragma once
// When the X display goes away (the server ends, the connection breaks) the program ends with exit status
// 1 and one line on standard error: "kodeon: lost the connection to the X display NAME". Qt's platform
// plugin calls exit(1) on the user-interface thread once its connection is broken, and says so in a
// warning, which becomes that line; the Xlib connections of the video sinks and of the program reach the
// Xlib I/O error handler installed here, on whichever thread made the call. The user-interface thread
// ends the process where it can: another thread that finds the display gone waits for it a few seconds
// and ends the process itself only when nobody else has. The end always passes ExitHook.
//
// install() on the user-interface thread, after the QApplication exists (it replaces the Xlib handler that
// Qt installs); the handlers then run on any thread.

#include <string>

namespace kodeon {

class LostDisplay {
public:
    static void install(const std::string& displayName);
    // The one line, written once however many threads find the display gone.
    static void report();
};

} // namespace kodeon
