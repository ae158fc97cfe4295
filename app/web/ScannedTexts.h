#pragma once
// The decoded texts of the last results accepted in this run, held so that the lookup page can read a
// scanned text's bytes as the decoder saw them (its segments and the character sets their ECI designators
// name) instead of guessing their character set. Memory only, dropped with the program; at most kCapacity
// texts, the oldest going first, and the same bytes accepted again count as the newest.
//
// Thread-safe: texts are added on the streaming thread as they are accepted, the pages find them on the
// server's workers; every call takes the store's lock.

#include "decode/DecodedText.h"

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string_view>

namespace kodeon {

class ScannedTexts {
public:
    static constexpr std::size_t kCapacity = 16;

    void add(const DecodedText& text);
    // The newest text whose delivered bytes are exactly these, or nothing.
    std::optional<DecodedText> find(std::string_view bytes) const;

private:
    mutable std::mutex lock;
    std::deque<DecodedText> texts; // newest first
};

} // namespace kodeon
