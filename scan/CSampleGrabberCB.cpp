#include "scan/CSampleGrabberCB.h"

#include "delivery/ResultDelivery.h"
#include "platform/Beeper.h"
#include "scan/BarcodeEng.h"
#include "scan/FrameBinarizer.h"
#include "scan/ImageProc.h"
#include "settings/Vocabulary.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kodeon {

static_assert(CSampleGrabberCB::kFrameBytes == FrameBinarizer::kFrameBytes);

CSampleGrabberCB& CSampleGrabberCB::instance() {
    static CSampleGrabberCB callback(ScanSettings::instance());
    return callback;
}

CSampleGrabberCB::CSampleGrabberCB(const ScanSettings& settingsRecord) : settings(settingsRecord) {}

HRESULT CSampleGrabberCB::QueryInterface(const IID& iid, void** out) {
    if (iid == IID_ISampleGrabberCB || iid == IID_IUnknown) {
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = static_cast<ISampleGrabberCB*>(this);
        return S_OK;
    }
    return E_NOINTERFACE;
}

HRESULT CSampleGrabberCB::SampleCB(double, IMediaSample*) {
    return S_OK;
}

HRESULT CSampleGrabberCB::BufferCB(double, unsigned char* buffer, long length) {
    if (buffer == nullptr) {
        return E_POINTER;
    }
    speed = settings.getScanSpeed();
    delay = settings.getScanDelay();
    halfDelay = delay / 2;
    if (frameCount <= speed) {
        ++frameCount;
    }
    if (pauseCount <= halfDelay) {
        ++pauseCount;
    }
    if (repeatCount < delay) {
        ++repeatCount;
    }
    if (frameCount >= speed && pauseCount >= halfDelay) {
        frameCount = 0;
        try {
            SaveBitmap(buffer, length);
        } catch (...) {
            // A failure inside the frame (an allocation, for one) ends that frame silently; whatever it
            // had allocated is already released.
        }
    }
    return S_OK;
}

void CSampleGrabberCB::SaveBitmap(const unsigned char* buffer, long length) {
    if (buffer == nullptr || length < kFrameBytes) {
        return;
    }
    int threshold = 0;
    {
        IntArray2D band(FrameBinarizer::kBandColumns, FrameBinarizer::kBandRows);
        FrameBinarizer::fillBand(buffer, band.get());
        threshold =
            ImageProc::getMidValueByOSTU(band.get(), FrameBinarizer::kBandColumns, FrameBinarizer::kBandRows);
    } // the band is freed before the image is allocated
    ByteArray2D image(kImageWidth, kImageHeight);
    FrameBinarizer::binarize(buffer, threshold, image.get());
    handleBinaryImage(std::move(image));
}

void CSampleGrabberCB::handleBinaryImage(ByteArray2D image) {
    int length = 0;
    std::unique_ptr<char[]> text;
    {
        BarcodeEng driver;
        text = driver.produceData(length, std::move(image), kImageWidth, kImageHeight);
    }
    handleResult(std::move(text), length);
}

void CSampleGrabberCB::handleResult(std::unique_ptr<char[]> text, int length) {
    if (length <= 0 || text == nullptr) {
        return;
    }
    // A symbol that holds no data decodes to " ", as does one whose only character maps to a space.
    if (text[0] == '\0' || (text[0] == ' ' && text[1] == '\0')) {
        return;
    }
    // The repeat test compares the whole reported length, the three trailing NULs included, so two
    // results are equal exactly when their decoded bytes are.
    const int compared = std::min(length, kLastTextSize);
    if (length == lastLength && std::memcmp(text.get(), lastText, static_cast<std::size_t>(compared)) == 0 &&
        repeatCount < delay) {
        return;
    }

    startPause();
    rememberText(text.get(), length);
    if (beeper != nullptr) {
        beeper->beep(kBeepFrequency, kBeepDuration);
    }
    if (delivery == nullptr) {
        return;
    }
    if (settings.getInputMode() == MODE_INPUT_WINMESSAGE) {
        delivery->sendByMessage(std::move(text), length);
    } else {
        delivery->sendByKeys(std::move(text), length);
    }
}

void CSampleGrabberCB::setConnectedSize(int width, int height) {
    connectedWidth = width;
    connectedHeight = height;
}

void CSampleGrabberCB::rememberText(const char* text, int length) {
    const int count = std::clamp(length, 0, kLastTextSize);
    std::lock_guard<std::mutex> lock(lastTextLock);
    if (count > 0) {
        std::memcpy(lastText, text, static_cast<std::size_t>(count));
    }
    lastLength = length;
}

int CSampleGrabberCB::copyLastText(char (&text)[kLastTextSize]) const {
    std::lock_guard<std::mutex> lock(lastTextLock);
    std::memcpy(text, lastText, sizeof lastText);
    return lastLength;
}

} // namespace kodeon
