#include "decode/ReedSolomon.h"

#include "decode/DecodeStatus.h"

#include <cstdint>

namespace kodeon {

namespace {

struct FieldTables {
    std::array<int, ReedSolomon::fieldSize> exp{};
    std::array<int, ReedSolomon::fieldSize> log{};
    // exp repeated over two periods, so that a product's exponent sum (at most 2 * 254) needs no modulo.
    std::array<std::uint8_t, 2 * ReedSolomon::codeLength> wide{};
};

// The antilog and log tables of GF(2^8): alpha^i for i < 8 are the powers of two, alpha^8 is the sum of
// the field polynomial's low coefficients (0x1D), and every later power is the previous one shifted left
// with 0x1D added whenever the top bit falls out.
constexpr FieldTables buildFieldTables() {
    FieldTables t;
    int reduction = 0;
    for (int i = 0; i < ReedSolomon::symbolBits; ++i) {
        t.exp[i] = 1 << i;
        if (ReedSolomon::fieldPoly[i] != 0) {
            reduction ^= 1 << i;
        }
    }
    t.exp[ReedSolomon::symbolBits] = reduction;
    for (int i = ReedSolomon::symbolBits + 1; i < ReedSolomon::codeLength; ++i) {
        const int previous = t.exp[i - 1];
        t.exp[i] = previous >= 0x80 ? (((previous ^ 0x80) << 1) ^ reduction) : previous << 1;
    }
    t.exp[ReedSolomon::codeLength] = 0;
    t.log[0] = -1;
    for (int i = 0; i < ReedSolomon::codeLength; ++i) {
        t.log[t.exp[i]] = i;
    }
    for (int i = 0; i < 2 * ReedSolomon::codeLength; ++i) {
        t.wide[i] = static_cast<std::uint8_t>(t.exp[i % ReedSolomon::codeLength]);
    }
    return t;
}

constexpr FieldTables kField = buildFieldTables();

static_assert(kField.exp[8] == 0x1D && kField.exp[254] == 0x8E && kField.log[0] == -1);

// Products of field elements in byte form.
inline int gfMul(int a, int b) {
    return a == 0 || b == 0 ? 0 : kField.wide[kField.log[a] + kField.log[b]];
}

// a * alpha^e for 0 <= e < 255.
inline int gfMulExp(int a, int e) {
    return a == 0 ? 0 : kField.wide[kField.log[a] + e];
}

// a / b for b != 0.
inline int gfDiv(int a, int b) {
    return a == 0 ? 0 : kField.wide[kField.log[a] + ReedSolomon::codeLength - kField.log[b]];
}

} // namespace

ReedSolomon::ReedSolomon(DecodeStatus* status_, int capacity_)
    : capacity(capacity_), dataLength(codeLength - 2 * capacity_), status(status_) {}

void ReedSolomon::generate_gf() {
    expTable = kField.exp.data();
    logTable = kField.log.data();
}

int* ReedSolomon::decodeData(int* word, int n) {
    generate_gf();
    outcome = kNoError;
    const int parity = 2 * capacity;
    if (word == nullptr || capacity < 0 || n < parity || n > codeLength) {
        return word;
    }
    wordLength = n;
    for (int k = 0; k < n; ++k) {
        recvWord[k] = word[k] & 0xFF;
    }
    for (int k = n; k < codeLength; ++k) {
        recvWord[k] = 0;
    }

    outcome = correct_block();

    for (int k = parity; k < n; ++k) {
        word[k] = recvWord[k];
    }
    if (outcome == kRootCountMismatch) {
        if (status != nullptr) {
            status->setError(DecodeStatus::kReedSolomonError, kMessageRootCount);
        }
        return nullptr;
    }
    if (outcome == kDegreeTooHigh) {
        if (status != nullptr) {
            status->setError(DecodeStatus::kReedSolomonError, kMessageDegree);
        }
        return nullptr;
    }
    return word;
}

int ReedSolomon::correct_block() {
    Syndromes syndrome{};
    if (!computeSyndromes(syndrome)) {
        return kNoError;
    }
    Locator sigma{};
    int degree = 0;
    if (!berlekamp(syndrome, sigma, degree)) {
        return kDegreeTooHigh;
    }
    Positions position{};
    if (!chienSearch(sigma, degree, position)) {
        return kRootCountMismatch;
    }
    forney(syndrome, sigma, degree, position);
    return kCorrected;
}

bool ReedSolomon::computeSyndromes(Syndromes& syndrome) const {
    const int parity = 2 * capacity;
    const int n = wordLength;
    // Syndromes S_i = r(alpha^(firstRoot + i - 1)), i = 1..2t. In exponent form every non-zero
    // coefficient r_k = alpha^e contributes alpha^(e + (firstRoot + i - 1) k) to S_i; the exponent grows
    // by k from one syndrome to the next. Only the first n coefficients can be non-zero.
    for (int k = 0; k < n; ++k) {
        if (recvWord[k] == 0) {
            continue;
        }
        int exponent = (kField.log[recvWord[k]] + firstRoot * k) % codeLength;
        for (int i = 1; i <= parity; ++i) {
            syndrome[i] ^= kField.exp[exponent];
            exponent += k;
            if (exponent >= codeLength) {
                exponent -= codeLength;
            }
        }
    }
    bool anySyndrome = false;
    for (int i = 1; i <= parity; ++i) {
        anySyndrome = anySyndrome || syndrome[i] != 0;
    }
    return anySyndrome;
}

bool ReedSolomon::berlekamp(const Syndromes& syndrome, Locator& locator, int& locatorDegree) const {
    const int t = capacity;
    const int parity = 2 * t;
    // Berlekamp's iteration. Step u holds the locator sigma_u of degree l and the discrepancy d. The
    // correction term comes from the earlier step q with a non-zero discrepancy whose q - l[q] is the
    // largest (the latest such step on ties); only that step's locator is kept, since a later step
    // replaces it as soon as its own value is at least as large. Step 0 is the start: sigma = 1,
    // discrepancy 1, degree 0, value -1; step 1 starts from sigma = 1 with discrepancy S_1.
    Locator bufA{};
    Locator bufB{};
    Locator bufC{};
    int* sigma = bufA.data();   // sigma_u
    int* best = bufB.data();    // sigma_q
    int* scratch = bufC.data(); // sigma_(u+1) under construction
    sigma[0] = 1;
    int degree = 0;
    best[0] = 1;
    int bestDegree = 0;
    int bestStep = 0;
    int bestDiscrepancy = 1;
    int bestValue = -1;

    int discrepancy = syndrome[1];
    for (int u = 1; u <= parity; ++u) {
        if (discrepancy != 0) {
            const int shift = u - bestStep;
            const int newDegree = degree > bestDegree + shift ? degree : bestDegree + shift;
            if (newDegree > t) {
                return false; // more errors than the block can correct
            }
            for (int j = 0; j <= newDegree; ++j) {
                scratch[j] = j <= degree ? sigma[j] : 0;
            }
            const int factor = gfDiv(discrepancy, bestDiscrepancy);
            for (int j = 0; j <= bestDegree; ++j) {
                scratch[j + shift] ^= gfMul(factor, best[j]);
            }
            int* const previous = sigma;
            sigma = scratch;
            if (u - degree >= bestValue) {
                // Step u becomes the reference for the steps after it.
                scratch = best;
                best = previous;
                bestDegree = degree;
                bestStep = u;
                bestDiscrepancy = discrepancy;
                bestValue = u - degree;
            } else {
                scratch = previous;
            }
            degree = newDegree;
        }
        if (u < parity) {
            // d[u+1] = S_(u+1) + sum over i = 1..l of S_(u+1-i) * sigma_i (the degree never exceeds u).
            int d = syndrome[u + 1];
            for (int i = 1; i <= degree && i <= u; ++i) {
                d ^= gfMul(syndrome[u + 1 - i], sigma[i]);
            }
            discrepancy = d;
        }
    }
    for (int j = 0; j <= degree; ++j) {
        locator[j] = sigma[j];
    }
    locatorDegree = degree;
    return true;
}

bool ReedSolomon::chienSearch(const Locator& sigma, int degree, Positions& position) const {
    const int n = wordLength;
    // Chien search over the positions of the block. A root alpha^i marks an error at position
    // p = 255 - i. A root that points into the zero-filled extension beyond the block (p >= n) means the
    // word lies within t errors of a full-length codeword only; no codeword of the block is that close,
    // so such a root is not counted and the block fails like any other root-count mismatch.
    int roots = 0;
    // Exponent form of the terms sigma_j alpha^(i j); stepping from position p to p + 1 lowers i by one,
    // which lowers the exponent of term j by j.
    Locator term{};
    for (int j = 1; j <= degree; ++j) {
        term[j] = sigma[j] == 0 ? -1 : kField.log[sigma[j]];
    }
    for (int p = 0; p < n; ++p) {
        int value = 1; // sigma_0
        for (int j = 1; j <= degree; ++j) {
            if (term[j] < 0) {
                continue;
            }
            if (p > 0) {
                term[j] -= j;
                if (term[j] < 0) {
                    term[j] += codeLength;
                }
            }
            value ^= kField.exp[term[j]];
        }
        if (value == 0) {
            if (roots == degree) {
                return false; // more roots than the degree: cannot happen in a field
            }
            position[roots++] = p;
        }
    }
    return roots == degree && degree != 0;
}

void ReedSolomon::forney(const Syndromes& syndrome, const Locator& sigma, int degree,
                         const Positions& position) {
    const int roots = degree; // the Chien search found exactly one root per degree
    // Forney: Z(x) = 1 + z_1 x + ... + z_l x^l, z_i = S_i + sigma_i + sum_(j=1..i-1) S_j sigma_(i-j).
    Locator z{};
    z[0] = 1;
    for (int i = 1; i <= degree; ++i) {
        int value = syndrome[i] ^ sigma[i];
        for (int j = 1; j < i; ++j) {
            value ^= gfMul(syndrome[j], sigma[i - j]);
        }
        z[i] = value;
    }
    for (int r = 0; r < roots; ++r) {
        const int p = position[r];
        const int i = (codeLength - p) % codeLength;
        int numerator = z[degree];
        for (int j = degree - 1; j >= 0; --j) {
            numerator = gfMulExp(numerator, i) ^ z[j];
        }
        if (numerator == 0) {
            continue;
        }
        // Error value = Z(X^-1) * X^(1 - firstRoot) / prod over the other roots of (1 + X_j X^-1),
        // with X = alpha^p.
        int denominator = 1;
        for (int other = 0; other < roots; ++other) {
            if (other != r) {
                denominator = gfMul(denominator, 1 ^ kField.exp[(position[other] + i) % codeLength]);
            }
        }
        const int scale = ((1 - firstRoot) * p % codeLength + codeLength) % codeLength;
        recvWord[p] ^= gfDiv(gfMulExp(numerator, scale), denominator);
    }
}

} // namespace kodeon
