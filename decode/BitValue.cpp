/*
 * Holds a run of bits, one per byte, with index 0 as the lowest: toInt() gives bit i the weight
 * 2^i, while text is read and written highest bit first. The bits lie in inline_ or in a heap
 * block owned by the value. resize() chooses between the two, and whoever calls it must then fill
 * the bits.
 */
#include "decode/BitValue.h"

#include <cstring>

namespace kodeon {

BitValue::BitValue(const unsigned char* bitBytes, int n) {
    assign(bitBytes, n);
}

BitValue::BitValue(const char* text, int n) {
    resize(n);
    bool ended = text == nullptr;
    for (int i = 0; i < length_; ++i) {
        if (!ended && text[i] == '\0') {
            ended = true;
        }
        // The first character lands on the highest index, and a text that ends early leaves the
        // low bits 0: "11" with n = 4 becomes 1100, which is 12.
        bits_[length_ - 1 - i] = !ended && text[i] == '1' ? 1 : 0;
    }
}

BitValue::BitValue(int n) {
    resize(n);
    std::memset(bits_, 0, static_cast<std::size_t>(length_));
}

BitValue::BitValue(const BitValue& other) {
    assign(other);
}

BitValue::BitValue(BitValue&& other) noexcept {
    *this = static_cast<BitValue&&>(other);
}

BitValue& BitValue::operator=(const BitValue& other) {
    assign(other);
    return *this;
}

BitValue& BitValue::operator=(BitValue&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    if (!isInline()) {
        delete[] bits_;
    }
    length_ = other.length_;
    if (other.isInline()) {
        bits_ = inline_;
        std::memcpy(inline_, other.inline_, sizeof inline_);
    } else {
        bits_ = other.bits_;
        // The donor goes back to its inline storage, so its destructor does not free the block
        // that has just changed hands.
        other.bits_ = other.inline_;
    }
    other.length_ = 0;
    return *this;
}

BitValue::~BitValue() {
    if (!isInline()) {
        delete[] bits_;
    }
}

void BitValue::resize(int n) {
    if (n < 0) {
        n = 0;
    }
    // The size of a block is not stored, so length_ serves as what is known to fit; growing again
    // after a shrink can therefore allocate anew. Lengths up to kInlineBits fit any block, because
    // blocks are only made for longer ones.
    if (n > kInlineBits && (isInline() || n > length_)) {
        // Allocating before the old block is freed leaves the value intact if new throws.
        unsigned char* block = new unsigned char[static_cast<std::size_t>(n)];
        if (!isInline()) {
            delete[] bits_;
        }
        bits_ = block;
    }
    length_ = n;
}

void BitValue::assign(const unsigned char* bitBytes, int n) {
    if (bitBytes == bits_ && n <= length_) {
        length_ = n < 0 ? 0 : n; // a prefix of itself: nothing to copy
        return;
    }
    if (bitBytes != nullptr && !isInline() && bitBytes >= bits_ && bitBytes < bits_ + length_) {
        // The source lies inside this value's own heap block: copy it out before the block changes.
        BitValue copy(bitBytes, n);
        *this = static_cast<BitValue&&>(copy);
        return;
    }
    resize(n);
    if (bitBytes == nullptr) {
        std::memset(bits_, 0, static_cast<std::size_t>(length_));
    } else {
        // The source may be a later part of this value's own inline bits, which the check above
        // does not catch, so the ranges can overlap.
        std::memmove(bits_, bitBytes, static_cast<std::size_t>(length_));
    }
}

void BitValue::assign(const BitValue& other) {
    if (this != &other) {
        assign(other.bits_, other.length_);
    }
}

int BitValue::toInt() const {
    // Bits from index 32 up are ignored, and a set bit 31 makes the result negative.
    const int n = length_ < 32 ? length_ : 32;
    unsigned value = 0;
    for (int i = n - 1; i >= 0; --i) {
        value = (value << 1) | (bits_[i] == 1 ? 1U : 0U);
    }
    return static_cast<int>(value);
}

BitValue BitValue::sub(int start, int n) const {
    BitValue result(n);
    // The loop runs to the result's own length because a negative n has become 0 there.
    for (int i = 0; i < result.length_; ++i) {
        result.bits_[i] = static_cast<unsigned char>(getBit(start + i));
    }
    return result;
}

BitValue BitValue::subReversed(int start, int n) const {
    BitValue result(n);
    for (int i = 0; i < result.length_; ++i) {
        // The bit at start becomes the highest: bits 1, 0, 0 read upwards give 4 here, but 1 from
        // sub().
        result.bits_[result.length_ - 1 - i] = static_cast<unsigned char>(getBit(start + i));
    }
    return result;
}

BitValue BitValue::xorWith(const BitValue& other) const {
    // The longer operand's extra high bits are dropped.
    const int n = length_ < other.length_ ? length_ : other.length_;
    BitValue result(n);
    for (int i = 0; i < n; ++i) {
        result.bits_[i] = static_cast<unsigned char>(bits_[i] ^ other.bits_[i]);
    }
    return result;
}

std::string BitValue::toText() const {
    std::string text(static_cast<std::size_t>(length_), '0');
    for (int i = 0; i < length_; ++i) {
        if (bits_[length_ - 1 - i] == 1) {
            text[static_cast<std::size_t>(i)] = '1';
        }
    }
    return text;
}

void BitValue::setByte(int v) {
    resize(8);
    for (int i = 0; i < 8; ++i) {
        // Only the low eight bits of v count, so 300 is stored as 44.
        bits_[i] = static_cast<unsigned char>((v >> i) & 1);
    }
}

BitValue BitValue::createWithReordeByte(const BitValue* values, int count) {
    if (values == nullptr || count < 0) {
        count = 0;
    }
    long long total = 0;
    for (int k = 0; k < count; ++k) {
        total += values[k].length_;
    }
    BitValue result(static_cast<int>(total));
    int out = 0;
    for (int k = 0; k < count; ++k) {
        const BitValue& value = values[k];
        for (int i = value.length_ - 1; i >= 0; --i) {
            // Values keep their order but each is written highest bit first, from index 0 of the
            // result: 110 followed by 01 fills indexes 0 to 4 with 1, 1, 0, 0, 1, which toInt()
            // reads as 19.
            result.bits_[out++] = value.bits_[i];
        }
    }
    return result;
}

} // namespace kodeon
