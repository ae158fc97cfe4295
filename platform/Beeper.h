#pragma once
// The short tone that announces an accepted result. The desktop program plays it on the sound device;
// the command-line scanner and the tests provide their own.

namespace kodeon {

class Beeper {
public:
    virtual ~Beeper() = default;
    // Sounds frequencyHz for durationMs and returns when the tone has ended.
    virtual void beep(int frequencyHz, int durationMs) = 0;
};

} // namespace kodeon
