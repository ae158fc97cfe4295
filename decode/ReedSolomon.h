#pragma once
// Reed-Solomon decoder for one block of QR codewords over GF(256).
//
// The block is a shortened code of the full length-255 code whose generator polynomial has the roots
// alpha^0 ... alpha^(2t-1), alpha = 2, field polynomial x^8 + x^4 + x^3 + x^2 + 1 (0x11D). The received
// word is handed over as n ints, index k holding the coefficient of x^k: for a QR block the last
// error-correction codeword sits at index 0 and the first data codeword at index n - 1.
//
// Decoding: syndromes, Berlekamp's iterative algorithm (Lin-Costello formulation) for the error-locator
// polynomial, a Chien search for its roots and Forney's formula for the error values. Up to t symbol
// errors are corrected in place; an uncorrectable block sets code -34 with one of two messages on the
// DecodeStatus.

#include <array>

namespace kodeon {

class DecodeStatus;

class ReedSolomon {
public:
    static constexpr int symbolBits = 8;
    static constexpr int fieldSize = 256;
    static constexpr int codeLength = 255;
    // Exponent of the generator polynomial's first root.
    static constexpr int firstRoot = 0;
    // Coefficients of the field polynomial, lowest power first (0x11D).
    static constexpr std::array<int, symbolBits + 1> fieldPoly = {1, 0, 1, 1, 1, 0, 0, 0, 1};
    // The largest t a word of at most 255 symbols can carry (2t parity symbols).
    static constexpr int kMaxCapacity = codeLength / 2;

    // Outcomes of correct_block.
    static constexpr int kNoError = 0;
    static constexpr int kCorrected = 1;
    static constexpr int kRootCountMismatch = 2; // number of roots in the block differs from the degree
    static constexpr int kDegreeTooHigh = 3;     // error-locator degree above t

    static constexpr const char* kMessageRootCount = "Exception in ReedSolomon::decodeData 0010";
    static constexpr const char* kMessageDegree = "Exception in ReedSolomon::decodeData 0020";

    // capacity = t, the number of correctable symbol errors (nEcc / 2 for a QR block).
    ReedSolomon(DecodeStatus* status, int capacity);
    virtual ~ReedSolomon() = default;

    ReedSolomon(const ReedSolomon&) = delete;
    ReedSolomon& operator=(const ReedSolomon&) = delete;

    // Corrects the n-coefficient word in place and returns it, or sets the status (-34) and returns null
    // when the block cannot be corrected. A word shorter than 2t or longer than 255 coefficients (or a
    // null word) is returned unchanged and the status is not touched. Only the low 8 bits of each
    // coefficient count. The lowest 2t coefficients (error-correction symbols) are not written back.
    int* decodeData(int* word, int n);

    // Binds expTable and logTable: the antilog and log tables of the field (built once, shared).
    void generate_gf();

    // expTable[i] = alpha^i for i = 0..254, expTable[255] = 0; logTable[alpha^i] = i, logTable[0] = -1.
    // Null before the first decodeData or generate_gf.
    const int* getExpTable() const { return expTable; }
    const int* getLogTable() const { return logTable; }

    int getCapacity() const { return capacity; }
    int getDataLength() const { return dataLength; }
    // Outcome of the last decodeData (kNoError when the word was returned without decoding).
    int getOutcome() const { return outcome; }

private:
    using Syndromes = std::array<int, 2 * kMaxCapacity + 1>; // S_1 .. S_2t at indices 1 .. 2t
    using Locator = std::array<int, kMaxCapacity + 1>;       // coefficients, lowest power first
    using Positions = std::array<int, kMaxCapacity>;         // error positions in the word

    // The decoder core on the first wordLength coefficients of recvWord; returns one of the outcomes:
    // syndromes, Berlekamp, Chien search, Forney.
    int correct_block();
    // S_1 .. S_2t of the received word; false when they are all 0 (no error).
    bool computeSyndromes(Syndromes& syndrome) const;
    // The error-locator polynomial and its degree; false when the degree would exceed t.
    bool berlekamp(const Syndromes& syndrome, Locator& sigma, int& degree) const;
    // The error positions: the roots of sigma within the block; false unless there are exactly `degree`
    // of them (and at least one).
    bool chienSearch(const Locator& sigma, int degree, Positions& position) const;
    // Corrects recvWord at the `degree` positions by Forney's formula.
    void forney(const Syndromes& syndrome, const Locator& sigma, int degree, const Positions& position);

    int capacity;   // t
    int dataLength; // 255 - 2t: data symbols of the full-length code
    const int* expTable = nullptr;
    const int* logTable = nullptr;
    std::array<int, codeLength> recvWord{};
    DecodeStatus* status;
    int wordLength = 0; // n of the word being decoded
    int outcome = kNoError;
};

} // namespace kodeon
