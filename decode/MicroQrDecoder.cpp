#include "decode/MicroQrDecoder.h"

#include "decode/CodeData.h"
#include "decode/DecodeStatus.h"
#include "decode/QRdecode.h"

#include <array>
#include <memory>
#include <vector>

namespace kodeon {

namespace {

// The QR Code segment each Micro QR mode is re-written as: its mode indicator and its count width in
// versions 1 to 9 (wide enough for every Micro QR count).
struct QrSegment {
    int mode;
    int countBits;
};
constexpr std::array<QrSegment, MicroQrTables::kModes> kQrSegments = {{
    {QRdecode::kModeNumeric, 10},
    {QRdecode::kModeAlphanumeric, 9},
    {QRdecode::kModeByte, 8},
    {QRdecode::kModeKanji, 8},
}};
constexpr int kQrModeBits = 4;
constexpr int kQrVersion = 1;

// Reads fields from the Micro QR bits (0 past their end).
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> bits) : bits_(bits) {}
    int left() const { return static_cast<int>(bits_.size()) - cursor_; }
    int read(int n) {
        int value = 0;
        for (int i = 0; i < n; ++i, ++cursor_) {
            const bool one =
                cursor_ < static_cast<int>(bits_.size()) && bits_[static_cast<std::size_t>(cursor_)] != 0;
            value = (value << 1) | (one ? 1 : 0);
        }
        return value;
    }
    // Whether the next n bits (as many as are left, when fewer) are all 0.
    bool zerosAhead(int n) const {
        for (int i = cursor_; i < cursor_ + n && i < static_cast<int>(bits_.size()); ++i) {
            if (bits_[static_cast<std::size_t>(i)] != 0) {
                return false;
            }
        }
        return true;
    }

private:
    std::span<const std::uint8_t> bits_;
    int cursor_ = 0;
};

// A QR Code bit stream being written, packed into codewords at the end.
class BitWriter {
public:
    void write(int value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            bits_.push_back(static_cast<std::uint8_t>((value >> i) & 1));
        }
    }
    std::unique_ptr<CodeData> codewords() const {
        const int count = static_cast<int>((bits_.size() + 7) / 8);
        auto data = std::make_unique<CodeData>(count, 0, kQrVersion);
        for (int k = 0; k < count; ++k) {
            int byte = 0;
            for (int b = 0; b < 8; ++b) {
                const std::size_t at = static_cast<std::size_t>(8 * k + b);
                byte = (byte << 1) | (at < bits_.size() ? bits_[at] : 0);
            }
            data->codewords[static_cast<std::size_t>(k)].setByte(byte);
        }
        return data;
    }

private:
    std::vector<std::uint8_t> bits_;
};

} // namespace

int MicroQrDecoder::characterBits(int mode, int count) {
    switch (mode) {
    case MicroQrTables::kModeNumeric:
        return 10 * (count / 3) + (count % 3 == 2 ? 7 : count % 3 == 1 ? 4 : 0);
    case MicroQrTables::kModeAlphanumeric:
        return 11 * (count / 2) + 6 * (count % 2);
    case MicroQrTables::kModeByte:
        return 8 * count;
    default:
        return 13 * count;
    }
}

std::optional<DecodedText> MicroQrDecoder::decode(std::span<const std::uint8_t> bits, int version) {
    if (version < 1 || version > MicroQrTables::kVersions) {
        return std::nullopt;
    }
    const auto v = static_cast<std::size_t>(version - 1);
    const int modeBits = MicroQrTables::kModeIndicatorBits[v];
    const int terminatorBits = MicroQrTables::kTerminatorBits[v];
    BitReader in(bits);
    BitWriter out;
    while (in.left() > 0 && !in.zerosAhead(terminatorBits)) {
        const int mode = in.read(modeBits);
        const int countBits =
            mode < MicroQrTables::kModes ? MicroQrTables::kCountBits[v][static_cast<std::size_t>(mode)] : 0;
        if (countBits == 0) {
            break; // a mode this version does not have
        }
        const int count = in.read(countBits);
        const int length = characterBits(mode, count);
        if (in.left() < length) {
            return std::nullopt;
        }
        const QrSegment& segment = kQrSegments[static_cast<std::size_t>(mode)];
        out.write(segment.mode, kQrModeBits);
        out.write(count, segment.countBits);
        for (int k = 0; k < length; ++k) {
            out.write(in.read(1), 1);
        }
    }
    out.write(QRdecode::kModeTerminator, kQrModeBits);
    const std::unique_ptr<CodeData> data = out.codewords();
    DecodeStatus status;
    QRdecode decoder(&status, data.get(), QRdecode::Options::fullSymbol());
    DecodedText text = decoder.decode();
    text.setSymbology(Symbology::MicroQr);
    return text;
}

} // namespace kodeon
