#pragma once
// kodeon-scan on Kodeon's engine: the one place where the command-line scanner meets the frame callback,
// the decode driver and the settings store.

#include "tools/FrameScanner.h"

#include <memory>

namespace kodeon {

class CSampleGrabberCB;
class ReadOnlySettings;
class ScanSettings;

class EngineFrameScanner final : public FrameScanner {
public:
    EngineFrameScanner();
    ~EngineFrameScanner() override;

    Throttle savedThrottle() override;
    std::optional<Bytes> scanStill(const unsigned char* frame, std::size_t length) override;
    DecodeStage lastStillStage() const override { return stillStage; }
    bool readsPictures() override { return secondChanceOn(); }
    std::optional<Bytes> scanPicture(const BitImage& grey) override;
    std::optional<DecodedText> lastAccepted() const override;
    std::vector<SymbolReading> scanStillSymbols(const unsigned char* frame, std::size_t length) override;
    std::vector<SymbolReading> scanPictureSymbols(const BitImage& grey) override;
    void beginClip(Throttle throttle) override;
    std::optional<Bytes> feedClipFrame(const unsigned char* frame, std::size_t length) override;
    void setSecondChance(std::optional<bool> on) override;

private:
    class Capture;
    std::unique_ptr<Capture> capture;               // the delivery: keeps the bytes of an accepted result
    std::unique_ptr<ScanSettings> clipSettings;     // the clip's own record: its speed and delay
    std::unique_ptr<CSampleGrabberCB> clipCallback; // start-up counters at the start of every clip
    DecodeStage stillStage = DecodeStage::None;
    std::optional<bool> secondChance;               // unset until the first scan reads the settings file
    std::unique_ptr<ReadOnlySettings> keys;         // the settings file's read-only keys, read on first use
    const ReadOnlySettings& fileKeys();
    bool secondChanceOn();
    bool repeatInViewOn();
};

} // namespace kodeon
