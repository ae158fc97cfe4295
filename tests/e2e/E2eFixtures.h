#pragma once
// Fixtures for the end-to-end tests: symbol data of every mode, a scanner with its own settings and
// recording beeper and delivery, a picture renderer for symbols at any angle, and a stage-by-stage
// account of where a frame's decoding stops (for failure messages).

#include "decode/DecodedText.h"
#include "scan/CSampleGrabberCB.h"
#include "scan/DecodeStage.h"
#include "settings/ScanSettings.h"
#include "tests/support/Recorders.h"
#include "tests/support/SymbolRenderer.h"

#include <string>
#include <string_view>
#include <vector>

namespace kodeon::e2e {

using Frame = std::vector<unsigned char>;

const char* modeName(test::Mode mode);

// Data codewords of a version 1 to 9 symbol at level 'L', 'M', 'Q' or 'H'.
int dataCodewords(int version, char level);
// The most characters one segment of the mode holds at that version and level (Kanji: characters, each
// two Shift JIS bytes).
int capacity(int version, char level, test::Mode mode);

// count characters of the mode, drawn from seed: digits; the 45 alphanumeric characters; bytes of every
// value 0..255; Kanji as Shift JIS pairs from both ranges (0x8140..0x9FFC and 0xE040..0xEBBF).
std::string symbolData(test::Mode mode, int count, unsigned seed);
// What the decoder makes of the data: the bytes themselves, except that in 8-bit mode the control bytes
// other than LF (and DEL) become spaces.
std::string decodedText(std::string_view data, test::Mode mode);

// The frame callback on its own settings (speed, delay, input mode), with recording beeper and delivery.
class Scanner {
public:
    explicit Scanner(int speed = 1, int delay = 0, int inputMode = MODE_INPUT_WINMESSAGE);
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    HRESULT feed(const Frame& frame);
    // The decoded bytes of every delivery so far, in order.
    std::vector<std::string> decodedTexts() const;

    ScanSettings settings;
    test::RecordingBeeper beeper;
    test::RecordingDelivery delivery;
    CSampleGrabberCB callback;
};

// The frame a camera delivers for the symbol: rendered, then BGR bottom-up.
Frame frameOf(const test::Symbol& symbol, const test::Placement& placement);

// The symbol drawn turned by `degrees` (clockwise as seen in the picture) about the picture point
// (centreX, centreY), each pixel taking the colour of the module its centre falls in.
test::Picture renderTurned(const test::Symbol& symbol, int moduleSize, double degrees, double centreX,
                           double centreY, unsigned char darkGrey = 0, unsigned char lightGrey = 255);

// One frame through the intake and the decode driver, as the callback runs them (no result handling).
struct FrameOutcome {
    DecodeStage stage = DecodeStage::None; // None: a short frame
    int threshold = 0;
    int moduleCount = 0;
    DecodedText text;
};
FrameOutcome decodeFrame(const Frame& frame);
// The same, told for a failure message: "finder (threshold 127, module count 0)", "decoded 12 bytes (...)".
std::string whereItStops(const Frame& frame);

} // namespace kodeon::e2e
