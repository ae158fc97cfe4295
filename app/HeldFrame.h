#pragma once
// A test mode of the program for its end with a frame in hand. With KODEON_TEST_HOLD_FRAME=1 in the
// environment the first frame that enters the delivery gate is held there: its streaming thread writes
// "kodeon: holding a frame" on standard error and waits inside the gate until the process begins to end
// (or a minute has passed), then goes on into the frame callback as any frame does, while the process
// ends. Without the variable nothing is installed.
//
// install() on the main thread before the capture graph is built.

namespace kodeon {

class DeliveryGate;

class HeldFrame {
public:
    static constexpr const char* kVariable = "KODEON_TEST_HOLD_FRAME";

    static void installIfAsked(DeliveryGate& gate);
};

} // namespace kodeon
