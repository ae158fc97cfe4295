#pragma once
// Structured append: a message split over up to 16 symbols. Each symbol starts with a header of mode 0011:
// a 4-bit position (0 to 15), a 4-bit total less one, and an 8-bit parity, the XOR of every source byte of
// the whole message (the symbols' own data bytes, before the 8-bit byte table).
//
// Plain value types; positions and totals are counted from 1 here, as people count them.

#include <vector>

namespace kodeon {

struct SequenceHeader {
    int position = 1; // 1 to total
    int total = 1;    // 1 to 16
    int parity = 0;   // 0 to 255

    friend bool operator==(const SequenceHeader&, const SequenceHeader&) = default;
};

// The sequence a decoded text belongs to: a symbol read alone holds its own header (complete false); a
// joined text holds the headers of all its parts in position order (complete true).
struct SequenceInfo {
    std::vector<SequenceHeader> parts;
    bool complete = false;

    friend bool operator==(const SequenceInfo&, const SequenceInfo&) = default;
};

} // namespace kodeon
