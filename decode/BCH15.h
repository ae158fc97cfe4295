#pragma once
// Decoder of the BCH(15,5) code that protects the format information: corrects up to three wrong bits
// of one 15-bit word by Peterson's method in GF(16), the field of x^4 + x + 1.
//
// Field elements are held by their exponents of alpha; zero has no exponent and is marked by any value
// outside 0 to 14 (kZero).

#include "decode/BitValue.h"

#include <array>

namespace kodeon {

class BCH15 {
public:
    static constexpr int n = 15;
    // The exponent that stands for the zero element.
    static constexpr int kZero = 15;

    // Entry k = alpha^k as four coefficient bits (bit j = coefficient of alpha^j); entry 15 equals entry 0.
    static constexpr std::array<int, 16> kPowers = [] {
        std::array<int, 16> powers{};
        for (int k = 0; k < 4; ++k) {
            powers[k] = 1 << k;
        }
        powers[4] = 0x3; // alpha^4 = 1 + alpha
        for (int k = 5; k < 16; ++k) {
            const int shifted = powers[k - 1] << 1;
            powers[k] = (shifted & 0x10) != 0 ? (shifted & 0xF) ^ 0x3 : shifted;
        }
        return powers;
    }();

    // The positions of the wrong bits found in one word: at most three.
    struct ErrorList {
        int count = 0;
        std::array<int, 3> positions{};
    };

    // Syndromes S1 to S5 as exponents, index i = S_i (index 0 unused; S4 is not used either).
    using Syndromes = std::array<int, 6>;

    // The word to correct; bit i is the coefficient of x^i. Bits are stored as 1 when they equal 1, 0
    // otherwise; a shorter word is padded with 0 bits, a longer one is cut to 15.
    explicit BCH15(const BitValue& word);
    virtual ~BCH15() = default;

    // Bits 10 to 14 of the corrected word, as a 5-bit value.
    BitValue correct();

    // The wrong bit positions implied by the syndromes.
    void detectErrorBitPosition(ErrorList& errors, const Syndromes& syndromes) const;
    // Inverts the bits at the listed positions.
    static void correctErrorBit(unsigned char* bits, const ErrorList& errors);

    // The syndromes of the received word.
    Syndromes syndromes() const;

    // Exponent of a 4-bit element; kZero for 0 (and for values that are no element).
    static int logOf(int element);
    // Exponent of the sum of two elements given as exponents.
    static int addExp(int a, int b);
    // Exponent of the product and of the quotient (a divided by a zero b gives kZero).
    static int mulExp(int a, int b);
    static int divExp(int a, int b);

    const unsigned char* getReceived() const { return received.data(); }

private:
    static bool isZero(int e) { return e < 0 || e >= n; }

    std::array<unsigned char, n> received{};
};

} // namespace kodeon
