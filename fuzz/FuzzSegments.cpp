// Fuzz target: the segment decoder on any data codewords, as a symbol with valid error correction delivers
// them. Byte 0 picks the version (1 + byte % 9) and the error-correction level (indicator (byte / 9) % 4),
// which fix the number of data codewords; the following bytes are the codewords (missing ones are 0).

#include "decode/CodeData.h"
#include "decode/DecodeStatus.h"
#include "decode/QRdecode.h"
#include "decode/QRmodelInfo.h"
#include "fuzz/TextCheck.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kodeon;
    if (size == 0) {
        return 0;
    }
    const int version = 1 + data[0] % kMaxVersion;
    const int indicator = (data[0] / kMaxVersion) % 4;
    const QRmodelInfo model(version, indicator);
    CodeData codes(model.getDataCount(), model.getEccCount(), version);
    for (std::size_t i = 0; i < codes.codewords.size() && i + 1 < size; ++i) {
        codes.codewords[i].setByte(data[i + 1]);
    }
    DecodeStatus status;
    QRdecode decoder(&status, &codes);
    fuzz::checkText(decoder.decode());
    if (status.isError()) {
        fuzz::fail("the segment decoder set the status");
    }
    return 0;
}
