#pragma once

namespace kodeon {
// The engine's version, "major.minor.patch", from the build.
const char* engineVersion();
} // namespace kodeon
