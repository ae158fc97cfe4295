#include "tests/support/XvfbDisplay.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace kodeon::test {

bool useXvfbDisplay() {
    const char* file = std::getenv("KODEON_XVFB_DISPLAY_FILE");
    if (file == nullptr || *file == '\0') {
        return false;
    }
    std::ifstream in(file);
    std::string display;
    if (!(in >> display) || display.empty() || display[0] != ':') {
        return false;
    }
    // The tests' programs (and kodeon-send) must never reach the desktop the tests were started from: on a
    // Wayland desktop they would type into its native windows.
    unsetenv("WAYLAND_DISPLAY");
    return setenv("DISPLAY", display.c_str(), 1) == 0;
}

} // namespace kodeon::test
