/*
 * Maps random hex names to byte strings in one small queue. hold() looks for the same bytes first
 * and moves a match to the back; otherwise it draws a name, drops the front entry if the queue is
 * full, and appends. find() walks the queue under the same lock and returns a copy, which stays
 * valid after its entry is dropped.
 */
#include "app/web/HeldTexts.h"

#include <cerrno>
#include <sys/random.h>

namespace kodeon {

namespace {

// Equal names without an early end: the time taken says nothing about how much of a guess was right.
bool sameName(const std::array<char, HeldTexts::kNameLength>& name, std::string_view guess) {
    // Reads the guess without a length check; find() has already turned away names of another
    // length.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        difference |= static_cast<unsigned char>(name[i] ^ guess[i]);
    }
    return difference == 0;
}

} // namespace

bool HeldTexts::newName(std::array<char, kNameLength>& name) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::array<unsigned char, kNameLength / 2> random{};
    std::size_t filled = 0;
    while (filled < random.size()) {
        // getrandom may be interrupted or deliver fewer bytes than asked, so the loop resumes
        // after those filled.
        const ssize_t got = getrandom(random.data() + filled, random.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    for (std::size_t i = 0; i < random.size(); ++i) {
        // High half first: byte 0xA7 becomes 'a', then '7'.
        name[2 * i] = kHex[random[i] >> 4];
        name[2 * i + 1] = kHex[random[i] & 0x0f];
    }
    return true;
}

std::string HeldTexts::hold(std::string_view bytes) {
    if (bytes.size() > kMaxTextLength) {
        return {};
    }
    std::lock_guard<std::mutex> guard(lock);
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->bytes == bytes) {
            Entry again = std::move(*it);
            entries.erase(it);
            entries.push_back(std::move(again));
            return std::string(entries.back().name.data(), kNameLength);
        }
    }
    Entry entry;
    // The name is drawn before anything is dropped, so a failure leaves the held texts as they
    // were.
    if (!newName(entry.name)) {
        return {};
    }
    entry.bytes.assign(bytes);
    if (entries.size() == kCapacity) {
        entries.pop_front();
    }
    entries.push_back(std::move(entry));
    return std::string(entries.back().name.data(), kNameLength);
}

std::optional<std::string> HeldTexts::find(std::string_view name) const {
    if (name.size() != kNameLength) {
        return std::nullopt;
    }
    std::lock_guard<std::mutex> guard(lock);
    const Entry* found = nullptr;
    // No early end at a match, so the time taken does not show its place in the queue.
    for (const Entry& entry : entries) {
        if (sameName(entry.name, name)) {
            found = &entry;
        }
    }
    if (found == nullptr) {
        return std::nullopt;
    }
    return found->bytes;
}

} // namespace kodeon
