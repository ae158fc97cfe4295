#include "scan/TextsInView.h"

#include <new>

namespace kodeon {

bool TextsInView::inView(const Entry& entry, Position now, int delay) {
    return entry.used &&
           (now.frame - entry.seen.frame <= spanFrames(delay) || now.scan - entry.seen.scan <= kSpanScans);
}

TextsInView::Entry* TextsInView::find(const DecodedText& text) {
    for (Entry& entry : entries) {
        // The length first: a repeat of a tracked text costs one comparison of its bytes at most.
        if (entry.used && entry.reportedLength == text.reportedLength() && entry.bytes == text.bytes()) {
            return &entry;
        }
    }
    return nullptr;
}

bool TextsInView::readAgain(const DecodedText& text, Position now, int delay) {
    Entry* entry = find(text);
    if (entry == nullptr || !inView(*entry, now, delay)) {
        return false;
    }
    entry->seen = now;
    return true;
}

TextsInView::Entry& TextsInView::slotFor(Position now, int delay) {
    // A free entry or one whose text has left the view, else the one read longest ago.
    Entry* oldest = &entries.front();
    for (Entry& entry : entries) {
        if (!inView(entry, now, delay)) {
            return entry;
        }
        if (entry.seen.frame < oldest->seen.frame) {
            oldest = &entry;
        }
    }
    return *oldest;
}

void TextsInView::add(const DecodedText& text, Position now, int delay) noexcept {
    if (text.bytes().size() > kMaxTextBytes) {
        return;
    }
    Entry* entry = find(text);
    if (entry == nullptr) {
        entry = &slotFor(now, delay);
        try {
            entry->bytes.assign(text.bytes()); // reuses the entry's storage when it is large enough
        } catch (const std::bad_alloc&) {
            return; // the entry is as it was; the text is not tracked
        }
        entry->reportedLength = text.reportedLength();
        entry->used = true;
    }
    entry->seen = now;
}

std::size_t TextsInView::countInView(Position now, int delay) const {
    std::size_t count = 0;
    for (const Entry& entry : entries) {
        if (inView(entry, now, delay)) {
            ++count;
        }
    }
    return count;
}

} // namespace kodeon
