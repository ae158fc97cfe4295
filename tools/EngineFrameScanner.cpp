#include "tools/EngineFrameScanner.h"

#include "delivery/ResultDelivery.h"
#include "scan/CSampleGrabberCB.h"
#include "secondchance/SecondChanceReader.h"
#include "settings/ReadOnlySettings.h"
#include "settings/ScanSettings.h"

#include <string>

namespace kodeon {

// The command-line scanner's delivery: an accepted result, in either input mode, is kept for the caller,
// which prints it. There is no tone.
class EngineFrameScanner::Capture final : public ResultDelivery {
public:
    std::optional<Bytes> accepted;
    std::optional<DecodedText> value; // of the text last taken

    void sendByKeys(DecodedText text) noexcept override { keep(text); }
    void sendByMessage(DecodedText text) noexcept override { keep(text); }

    std::optional<Bytes> take() {
        std::optional<Bytes> result = std::move(accepted);
        accepted.reset();
        if (result) {
            value = std::move(pending);
        }
        pending.reset();
        return result;
    }

private:
    void keep(const DecodedText& text) noexcept {
        try {
            accepted = decodedBytes(text);
            pending = text;
        } catch (...) {
            accepted.reset(); // out of memory: the result is lost, the scan goes on
            pending.reset();
        }
    }
    std::optional<DecodedText> pending;
};

EngineFrameScanner::EngineFrameScanner() : capture(std::make_unique<Capture>()) {}

EngineFrameScanner::~EngineFrameScanner() = default;

std::optional<DecodedText> EngineFrameScanner::lastAccepted() const {
    return capture->value;
}

// The settings store's file, as the program itself reads it (created with the defaults when missing);
// -1 codes pass on unchanged.
Throttle EngineFrameScanner::savedThrottle() {
    ScanSettings& settings = ScanSettings::instance();
    settings.loadSettings();
    return Throttle{settings.getScanSpeed(), settings.getScanDelay()};
}

std::optional<FrameScanner::Bytes> EngineFrameScanner::scanStill(const unsigned char* frame,
                                                                 std::size_t length) {
    // A callback of its own with delay 0: no throttle and no repeat test, so every still reports its own
    // result even when it equals the previous file's.
    ScanSettings settings{std::string{}};
    settings.setScanSpeed(1);
    settings.setScanDelay(0);
    CSampleGrabberCB callback(settings);
    callback.setDelivery(capture.get());
    callback.setSecondChance(secondChanceOn());
    capture->accepted.reset();
    stillStage = DecodeStage::None;
    callback.SaveBitmap(frame, static_cast<long>(length));
    stillStage = callback.getLastStage();
    return capture->take();
}

std::optional<FrameScanner::Bytes> EngineFrameScanner::scanPicture(const BitImage& grey) {
    // A reader of its own for each picture: its planes (as large as the picture) are given back at once, so
    // they never add to the next file's decoding.
    SecondChanceReader reader;
    DecodedText text = reader.readGrey(grey);
    // As the still's callback accepts: anything but nothing or a text of one space.
    if (text.isIgnored()) {
        return std::nullopt;
    }
    Bytes bytes = decodedBytes(text);
    capture->value = std::move(text);
    stillStage = DecodeStage::Decoded;
    return bytes;
}

std::vector<SymbolReading> EngineFrameScanner::scanStillSymbols(const unsigned char* frame,
                                                                std::size_t length) {
    if (!secondChanceOn()) {
        return {};
    }
    SecondChanceReader reader;
    return reader.readAllFrame(frame, length);
}

std::vector<SymbolReading> EngineFrameScanner::scanPictureSymbols(const BitImage& grey) {
    if (!secondChanceOn()) {
        return {};
    }
    SecondChanceReader reader; // its planes, as large as the picture, are given back at once
    return reader.readAll(grey);
}

void EngineFrameScanner::beginClip(Throttle throttle) {
    clipCallback.reset();
    clipSettings = std::make_unique<ScanSettings>(std::string{});
    clipSettings->setScanSpeed(throttle.speed);
    clipSettings->setScanDelay(throttle.delay);
    clipCallback = std::make_unique<CSampleGrabberCB>(*clipSettings);
    clipCallback->setDelivery(capture.get());
    clipCallback->setSecondChance(secondChanceOn());
    clipCallback->setRepeatInView(repeatInViewOn());
}

std::optional<FrameScanner::Bytes> EngineFrameScanner::feedClipFrame(const unsigned char* frame,
                                                                     std::size_t length) {
    if (!clipCallback) {
        beginClip(Throttle{});
    }
    capture->accepted.reset();
    clipCallback->BufferCB(0.0, const_cast<unsigned char*>(frame), static_cast<long>(length));
    return capture->take();
}

void EngineFrameScanner::setSecondChance(std::optional<bool> on) {
    secondChance = on;
}

const ReadOnlySettings& EngineFrameScanner::fileKeys() {
    if (!keys) {
        keys = std::make_unique<ReadOnlySettings>();
        keys->load(ScanSettings::instance().sourceFiles());
    }
    return *keys;
}

// The option when given, else the settings file's key, as the program itself reads it.
bool EngineFrameScanner::secondChanceOn() {
    if (!secondChance) {
        secondChance = fileKeys().secondChance();
    }
    return *secondChance;
}

// The settings file's key, as the program itself reads it: clips and live video hold a code in view back
// as the window does.
bool EngineFrameScanner::repeatInViewOn() {
    return fileKeys().repeatInView();
}

} // namespace kodeon
