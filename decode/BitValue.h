#pragma once
// A string of bits stored one byte per bit (each byte 0 or 1). Bit 0 is the least significant: the
// integer value is the sum of 2^i over the positions i whose byte equals 1 (any other byte counts as 0).
//
// Used for the format information, the codewords and the data bit stream. Values of up to
// kInlineBits bits (every codeword and every field read from the stream) live inside the object; longer
// ones own one heap block. Reads outside the value yield 0 bits and writes outside it are ignored.

#include <string>

namespace kodeon {

class BitValue {
public:
    static constexpr int kInlineBits = 16;

    // No bits.
    BitValue() = default;
    // A copy of n bit bytes (n < 0 counts as 0; a null array gives n zero bits).
    BitValue(const unsigned char* bitBytes, int n);
    // n characters '0' and '1': the first becomes bit n - 1 (most significant), the last bit 0. Any
    // character other than '1' gives 0; a text shorter than n (a NUL, or null) gives 0 bits for the rest.
    BitValue(const char* text, int n);
    // n bits, all 0.
    explicit BitValue(int n);

    BitValue(const BitValue& other);
    BitValue(BitValue&& other) noexcept;
    BitValue& operator=(const BitValue& other);
    BitValue& operator=(BitValue&& other) noexcept;
    virtual ~BitValue();

    // Replaces the contents with a copy of n bit bytes, or of another value.
    void assign(const unsigned char* bitBytes, int n);
    void assign(const BitValue& other);

    // The bit byte at index; 0 outside the value.
    int getBit(int index) const { return index >= 0 && index < length_ ? bits_[index] : 0; }
    // Stores value (as given) at index; ignored outside the value.
    void setBit(int index, int value) {
        if (index >= 0 && index < length_) {
            bits_[index] = static_cast<unsigned char>(value);
        }
    }
    int length() const { return length_; }
    const unsigned char* bits() const { return bits_; }

    // The integer value of bits 0 to 31 (bits above 31 do not count).
    int toInt() const;
    // n bits with bit i = this bit start + i.
    BitValue sub(int start, int n) const;
    // n bits with bit n - 1 - i = this bit start + i: the first bit taken becomes the most significant.
    BitValue subReversed(int start, int n) const;
    // The shorter of the two lengths, bit i = this bit i xor other bit i.
    BitValue xorWith(const BitValue& other) const;
    // Exactly length() characters, '1' for a bit equal to 1 and '0' otherwise, most significant first.
    std::string toText() const;
    // Becomes 8 bits, bit i = bit i of v.
    void setByte(int v);

    // The values concatenated in order, each contributing its bits from the most significant to bit 0:
    // the result's bit 0 is the first value's most significant bit.
    static BitValue createWithReordeByte(const BitValue* values, int count);

private:
    // Makes room for n bits (contents unspecified); keeps the inline buffer when it is large enough.
    void resize(int n);
    bool isInline() const { return bits_ == inline_; }

    int length_ = 0;
    unsigned char* bits_ = inline_;
    unsigned char inline_[kInlineBits] = {};
};

} // namespace kodeon
