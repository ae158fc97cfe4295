/*
 * Corrects one 15-bit word in place and returns its upper five bits. correct() runs the chain:
 * syndromes() evaluates the word at powers of alpha, detectErrorBitPosition() builds a locator
 * polynomial from them and searches its roots, and correctErrorBit() flips the bits found.
 * Elements travel between the steps as exponents, so products are sums modulo 15, while sums need
 * a trip through kPowers and logOf().
 */
#include "decode/BCH15.h"

namespace kodeon {

BCH15::BCH15(const BitValue& word) {
    for (int i = 0; i < n; ++i) {
        received[static_cast<std::size_t>(i)] = word.getBit(i) == 1 ? 1 : 0;
    }
}

int BCH15::logOf(int element) {
    for (int k = 0; k < n; ++k) {
        if (kPowers[static_cast<std::size_t>(k)] == element) {
            return k;
        }
    }
    return kZero;
}

int BCH15::addExp(int a, int b) {
    // Zero must be caught before the lookup, since kPowers[15] is 1. Exponents 0 and 1 give 1 ^ 2
    // = 3, so the sum is 4.
    const int x = isZero(a) ? 0 : kPowers[static_cast<std::size_t>(a)];
    const int y = isZero(b) ? 0 : kPowers[static_cast<std::size_t>(b)];
    return logOf(x ^ y);
}

int BCH15::mulExp(int a, int b) {
    return isZero(a) || isZero(b) ? kZero : (a + b) % n;
}

int BCH15::divExp(int a, int b) {
    // Adding n keeps the remainder from going negative: 2 - 5 gives 12.
    return isZero(a) || isZero(b) ? kZero : (a - b + n) % n;
}

BCH15::Syndromes BCH15::syndromes() const {
    int s1 = 0;
    int s3 = 0;
    int s5 = 0;
    for (int i = 0; i < n; ++i) {
        if (received[static_cast<std::size_t>(i)] == 1) {
            s1 ^= kPowers[static_cast<std::size_t>(i)];
            s3 ^= kPowers[static_cast<std::size_t>(3 * i % n)];
            s5 ^= kPowers[static_cast<std::size_t>(5 * i % n)];
        }
    }
    Syndromes s{};
    s.fill(kZero);
    s[1] = logOf(s1);
    // In a binary code S2 is the square of S1, and S4 that of S2, so neither needs a pass over the
    // bits.
    s[2] = mulExp(s[1], s[1]);
    s[3] = logOf(s3);
    s[4] = mulExp(s[2], s[2]);
    s[5] = logOf(s5);
    return s;
}

void BCH15::detectErrorBitPosition(ErrorList& errors, const Syndromes& s) const {
    errors.count = 0;
    if (isZero(s[1])) {
        return; // taken as error-free
    }
    const int a = addExp(s[3], mulExp(s[1], s[2])); // S3 + S1^3
    const int b = addExp(s[5], mulExp(s[2], s[3])); // S5 + S1^2 S3
    if (isZero(a) && isZero(b)) {
        errors.count = 1;
        errors.positions[0] = s[1];
        return;
    }
    if (isZero(a)) {
        // No locator of one to three errors gives A = 0 with B != 0: more errors than the code
        // corrects. The word is left as read.
        return;
    }
    // The roots of x^3 + sigma1 x^2 + sigma2 x + sigma3 are the error positions. With bits 0 and 1
    // wrong, S1 = 4, S3 = 14 and S5 = 10 give a = 5, b = 6, sigma2 = 1 and a zero sigma3, and the
    // loop finds p = 0 and 1.
    const int sigma1 = s[1];
    const int sigma2 = divExp(b, a);
    const int sigma3 = addExp(a, mulExp(sigma1, sigma2));
    for (int p = 0; p < n && errors.count < 3; ++p) {
        int value = addExp(3 * p % n, mulExp(sigma1, 2 * p % n));
        value = addExp(value, mulExp(sigma2, p));
        value = addExp(value, sigma3);
        if (isZero(value)) {
            errors.positions[static_cast<std::size_t>(errors.count++)] = p;
        }
    }
}

void BCH15::correctErrorBit(unsigned char* bits, const ErrorList& errors) {
    const int count = errors.count < 3 ? errors.count : 3;
    for (int k = 0; k < count; ++k) {
        const int p = errors.positions[static_cast<std::size_t>(k)];
        if (p >= 0 && p < n) {
            bits[p] = bits[p] == 1 ? 0 : 1;
        }
    }
}

BitValue BCH15::correct() {
    ErrorList errors;
    detectErrorBitPosition(errors, syndromes());
    correctErrorBit(received.data(), errors);
    return BitValue(received.data() + 10, 5);
}

} // namespace kodeon
