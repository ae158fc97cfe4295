#pragma once
// Where the decoding of one frame stopped: the first stage of the decode driver that found nothing, the
// result handling's ignored " ", or decoded. Small value type; any thread.

#include <cstdint>
#include <string_view>

namespace kodeon {

enum class DecodeStage : std::uint8_t {
    None,           // no frame was decoded yet (not scanned, or a short buffer)
    Finder,         // not exactly three finder patterns
    ModuleCount,    // the module count estimated from the finders lies outside 10 .. 53
    Alignment,      // the alignment search or the bottom-right corner failed
    Grid,           // the sampling grid could not be laid
    DecoderRefused, // the data decoder refused the matrix (a module count that is no version 1 to 9)
    ReedSolomon,    // a block could not be corrected
    Ignored,        // decoded to nothing or to one space, which the result handling ignores
    Decoded,        // a text
};

// The stage's name as kodeon-scan reports it.
constexpr std::string_view stageName(DecodeStage stage) {
    switch (stage) {
    case DecodeStage::None:
        return "none";
    case DecodeStage::Finder:
        return "finder";
    case DecodeStage::ModuleCount:
        return "module_count";
    case DecodeStage::Alignment:
        return "alignment";
    case DecodeStage::Grid:
        return "grid";
    case DecodeStage::DecoderRefused:
        return "decoder_refused";
    case DecodeStage::ReedSolomon:
        return "reed_solomon";
    case DecodeStage::Ignored:
        return "ignored";
    case DecodeStage::Decoded:
        return "decoded";
    }
    return "none";
}

} // namespace kodeon
