// Fuzz target: a 640 x 480 binary image (see ImageInput.h) through the decode driver BarcodeEng::produceData,
// the whole path from the finder-pattern search to the decoded text.

#include "fuzz/ImageInput.h"
#include "fuzz/TextCheck.h"
#include "scan/BarcodeEng.h"

#include <cstddef>
#include <cstdint>
#include <utility>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kodeon;
    ByteArray2D image = fuzz::imageFromBytes(data, size);
    BarcodeEng driver;
    const DecodedText text = driver.produceData(std::move(image), kImageWidth, kImageHeight);
    if (text.reportedLength() < 0) {
        fuzz::fail("a negative length");
    }
    if (!text.empty()) {
        fuzz::checkText(text);
    } else if (!text.bytes().empty()) {
        fuzz::fail("a text with length 0");
    }
    return 0;
}
