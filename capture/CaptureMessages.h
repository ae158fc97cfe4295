#pragma once
// Where the capture graph's messages go while the graph is built: the desktop window shows each in a
// message box with an OK button and the program's title, the command line prints it on standard error.
// Called on the user-interface thread only (the thread that builds the graph), word for word.

#include <string_view>

namespace kodeon {

class CaptureMessages {
public:
    virtual ~CaptureMessages() = default;
    virtual void showMessage(std::string_view text) = 0;
};

} // namespace kodeon
