#pragma once
// The frame callback: every frame of the capture graph arrives in BufferCB on the graph's streaming thread.
// A throttle lets every scan-speed-th frame through, except during the pause after an accepted result; a
// frame let through is turned into its binary image (grey, threshold on the centre band, binarization),
// which the decode driver searches and decodes. When the driver yields nothing the result handling would
// accept (no text, or the single space), the second-chance reader, when it is on, reads the same frame
// once more with its own local threshold and finder search (any angle, perspective, versions 1 to 40). So
// does a text the engine's decoder ended at an ECI designator after its first segment (it holds only the
// part before the designator): with the second chance on, it goes to the second chance, which reads the
// whole symbol, and is never delivered itself; with it off, it is delivered as the engine read it. A
// decoded text that is new (or whose repeat block has run out) is accepted: remembered, announced with a
// beep and handed to delivery, whichever reader read it. When the camera gives a larger picture than the
// frame (CameraSize), a frame that neither reader read in the frame is read once more by the second chance
// at the camera's own resolution: the picture the capture graph holds for the BufferCB call in progress
// (FullFrame::inHand(), the side channel), turned into grey only then.
//
// Structured-append sequences: a symbol that is one part of a sequence is never handled as a text of its
// own. Every symbol of the frame it is in is read (the other parts may be beside it); the parts go to the
// sequence collector (SequenceCollector, keyed by parity and total, at most 4 at once,
// 30 s of stream time -- BufferCB's time -- without a new part drops one); each new part is announced with
// a short higher tone (kPartBeepFrequency) and told to the sequence observer; the whole message, once every
// part is there and the parity holds, is handled as any decoded text (repeat tests, acceptance, tone,
// delivery).
//
// Repeats: the repeat block holds the last accepted text back for delay frames after its acceptance. On
// top of it, unless repeats in view are on, an accepted text is held back for as long as it stays in view
// (TextsInView: read within the last max(delay, 15) delivered frames or the last two scanned frames), so a
// code held before the camera is delivered once, and again only after it has left the view. Frames count,
// not time: while the capture graph is paused no frames arrive and nothing leaves the view.
//
// One object lives for the whole process (instance()); it is never counted or deleted; its second chance is
// on unless the configuration file turns it off, and repeats in view are off unless it turns them on
// (ReadOnlySettings). Tests make their own on their own settings record, where the second chance is off
// until setSecondChance(true) and repeats in view are on until setRepeatInView(false): exactly the engine.

#include "decode/DecodedText.h"
#include "platform/ISampleGrabberCB.h"
#include "scan/DecodeStage.h"
#include "scan/SequenceCollector.h"
#include "scan/TextsInView.h"
#include "secondchance/SecondChanceReader.h"
#include "settings/ScanSettings.h"
#include "types/Array2D.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace kodeon {

class Beeper;
class ResultDelivery;

class CSampleGrabberCB : public ISampleGrabberCB {
public:
    static constexpr long kFrameBytes = kodeon::kFrameBytes; // 640 x 480 pixels of 3 bytes
    // The tone that announces an accepted result.
    static constexpr int kBeepFrequency = 800;
    static constexpr int kBeepDuration = 50;
    // The tone of a new part of a sequence: shorter and higher, so that it is not taken for a result.
    static constexpr int kPartBeepFrequency = 1200;
    static constexpr int kPartBeepDuration = 25;
    static constexpr int kInitialFrameCount = 1;
    static constexpr int kInitialPauseCount = 10;
    static constexpr int kInitialRepeatCount = 20;

    // The process's callback object, reading the process's settings.
    static CSampleGrabberCB& instance();

    explicit CSampleGrabberCB(const ScanSettings& settings);

    // Who announces and who receives accepted results; either may be null (no tone, no delivery). Neither
    // is owned. Set them before frames arrive.
    void setBeeper(Beeper* beeper) { this->beeper = beeper; }
    void setDelivery(ResultDelivery* delivery) { this->delivery = delivery; }
    // Called with every accepted result, on the streaming thread, after it was remembered and before it is
    // delivered; the observer must hand the text on quickly (copy it to another thread). Its exceptions
    // are contained. Any thread; once a call to set it (also to an empty one) returns, the previous
    // observer is no longer running and is not called again.
    void setAcceptedObserver(std::function<void(const DecodedText&)> observer);
    // Called on the streaming thread with what became of each symbol of a sequence that was read and not
    // held already (a new part, the last one that joined it, a refusal), before the joined text is handled.
    // The same rules as for the accepted observer.
    using SequenceObserver = std::function<void(const SequenceCollector::Result&)>;
    void setSequenceObserver(SequenceObserver observer);
    // The sequences being collected (streaming thread, or any thread while no frame arrives).
    const SequenceCollector& sequences() const { return collector; }
    // Whether frames the engine's path does not read get the second chance. Set it before frames arrive.
    void setSecondChance(bool on) { secondChance = on; }
    bool isSecondChanceOn() const { return secondChance; }
    // Whether an accepted text still in view is accepted again once its repeat block has run out (on:
    // every delay frames, with delay 0 every scanned frame) or only after it has left the view (off). Set
    // it before frames arrive.
    void setRepeatInView(bool on) { repeatInView = on; }
    bool isRepeatInViewOn() const { return repeatInView; }
    CSampleGrabberCB(const CSampleGrabberCB&) = delete;
    CSampleGrabberCB& operator=(const CSampleGrabberCB&) = delete;
    virtual ~CSampleGrabberCB() = default;

    // IID_ISampleGrabberCB and IID_IUnknown give this object; any other id E_NOINTERFACE.
    HRESULT QueryInterface(const IID& iid, void** out) override;
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    // Registered for the buffer callback only.
    HRESULT SampleCB(double time, IMediaSample* sample) override;
    // The throttle. E_POINTER for a null buffer (nothing else happens); S_OK in every other case, also when
    // scanning the frame failed.
    HRESULT BufferCB(double time, unsigned char* buffer, long length) override;

    // Scans one frame: threshold band, threshold, binary image, which goes to handleBinaryImage. A buffer
    // shorter than kFrameBytes is dropped; of a longer one the first kFrameBytes count. Errors raised on
    // the way (allocation failures) propagate after everything made for the frame is released.
    void SaveBitmap(const unsigned char* buffer, long length);

    // The frame size of the connected media type, recorded when the capture graph is built.
    void setConnectedSize(int width, int height);
    int getConnectedWidth() const { return connectedWidth; }
    int getConnectedHeight() const { return connectedHeight; }

    // Throttle state (streaming thread).
    int getFrameCount() const { return frameCount; }
    int getPauseCount() const { return pauseCount; }
    int getRepeatCount() const { return repeatCount; }

    // Where the decoding of the last scanned frame stopped (streaming thread); None before the first one,
    // for a short buffer and when the frame failed with an error.
    DecodeStage getLastStage() const { return lastStage; }

    // The manual send's copy of the last accepted result, whole, taken under the lock the result handling
    // writes it under (any thread); the empty text before any result was accepted.
    DecodedText copyLastText() const;

protected:
    // The scanned frame's binary image (640 x 480, image[x][y], y = 0 at the top, 1 = dark): runs the
    // decode driver on it and handles the result. Runs on the streaming thread; may throw (the frame then
    // ends silently). Tests override it to watch what is scanned.
    virtual void handleBinaryImage(ByteArray2D image);

    // What happens to a decoded text: ignored when empty or a single space, suppressed while it repeats the
    // last accepted text within the delay or (repeats in view off) an accepted text still in view,
    // otherwise accepted.
    void handleResult(DecodedText text);

    // After an accepted result: scanning pauses for halfDelay frames and the same text is blocked for delay
    // frames, counted from here.
    void startPause() {
        pauseCount = 0;
        repeatCount = 0;
    }

    // A part of a sequence: collected; the whole message when this part completed it, else nothing.
    std::optional<DecodedText> collectPart(const DecodedText& part);

    // Tells the accepted observer, if any; never throws.
    void notifyAccepted(const DecodedText& text);

    // Remembers an accepted result whole, as one step under the lock. The copy is made before the lock is
    // taken; when it fails (out of memory) the exception leaves the remembered result as it was.
    void rememberText(const DecodedText& text);
    // The remembered result without the lock: for the streaming thread, the only one that writes it.
    const DecodedText& getLastText() const { return lastText; }

    // The throttle parameters of the frame being handled, read from the settings at its start.
    int frameSpeed() const { return speed; }
    int frameDelay() const { return delay; }

private:
    // Clears the frame pointer when the frame has been handled, also on an exception.
    struct FrameInHand;
    // The second chance on the camera's own picture of the frame, when the graph holds a larger one.
    DecodedText readFullFrame();

    const ScanSettings& settings;
    bool secondChance = false;
    SecondChanceReader secondChanceReader;
    const unsigned char* frameInHand = nullptr; // the frame SaveBitmap is handling (streaming thread)
    BitImage fullGrey; // the camera's own picture in grey, for the frames that need it (streaming thread)
    Beeper* beeper = nullptr;
    ResultDelivery* delivery = nullptr;

    int connectedWidth = 0;
    int connectedHeight = 0;

    int frameCount = kInitialFrameCount;   // frames since the last scan
    int pauseCount = kInitialPauseCount;   // frames since the last accepted result, capped at halfDelay + 1
    int repeatCount = kInitialRepeatCount; // frames since the last accepted result, capped at delay
    int speed = 1;
    int delay = 0;
    int halfDelay = 0;
    DecodeStage lastStage = DecodeStage::None;
    bool repeatInView = true;
    TextsInView inView;             // accepted texts still in view (used when repeatInView is off)
    TextsInView::Position position; // delivered and scanned frames so far

    std::mutex observerLock; // held while the observer is set or called
    std::function<void(const DecodedText&)> acceptedObserver;
    SequenceObserver sequenceObserver; // guarded by observerLock too
    SequenceCollector collector;
    double streamTime = 0.0; // the time of the frame being handled, seconds

    mutable std::mutex lastTextLock;
    DecodedText lastText; // guarded by lastTextLock for writes and for other threads' reads
};

} // namespace kodeon
