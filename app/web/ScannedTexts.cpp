/*
 * Keeps recently added texts newest first under one mutex, so find, which searches from the front,
 * returns the newest match as a copy.
 */
#include "app/web/ScannedTexts.h"

#include <algorithm>

namespace kodeon {

void ScannedTexts::add(const DecodedText& text) {
    DecodedText copy = text; // may throw: then nothing has changed
    std::lock_guard<std::mutex> guard(lock);
    const auto same = std::find_if(texts.begin(), texts.end(),
                                   [&](const DecodedText& held) { return held.bytes() == copy.bytes(); });
    // Erasing the equal entry first keeps the bytes unique, so a repeat at 16 texts drops none of
    // the others.
    if (same != texts.end()) {
        texts.erase(same);
    }
    texts.push_front(std::move(copy));
    while (texts.size() > kCapacity) {
        texts.pop_back();
    }
}

std::optional<DecodedText> ScannedTexts::find(std::string_view bytes) const {
    std::lock_guard<std::mutex> guard(lock);
    for (const DecodedText& text : texts) {
        if (text.bytes() == bytes) {
            return text;
        }
    }
    return std::nullopt;
}

} // namespace kodeon
