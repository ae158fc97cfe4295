#pragma once
// Test helper: points DISPLAY at the test run's own Xvfb (started by the CTest fixture "xvfb", see
// tests/support/xvfb/). Call it before opening a display or creating a Qt application.

namespace kodeon::test {

// Sets DISPLAY from the fixture's state file (named by KODEON_XVFB_DISPLAY_FILE, which the fixture's
// tests receive) and returns true; false when no fixture server is known (the variable is unset or the
// file unreadable), leaving DISPLAY as it was.
bool useXvfbDisplay();

} // namespace kodeon::test
