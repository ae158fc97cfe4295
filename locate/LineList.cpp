/*
 * Manages the storage behind the segment array. Growing copies the live entries into a larger
 * block before the old one is released, so references taken through operator[] do not survive it.
 * Removing closes the gaps in order and resets the vacated slots to default lines.
 */
#include "locate/LineList.h"

#include <algorithm>

namespace kodeon {

LineList::LineList(int initialCapacity)
    : capacity_(initialCapacity), items_(new Line[initialCapacity]), growth_(initialCapacity / 2) {}

// The source keeps its growth step, so a later add finds it full at capacity 0 and allocates
// again.
LineList::LineList(LineList&& other) noexcept
    : capacity_(std::exchange(other.capacity_, 0)), count_(std::exchange(other.count_, 0)),
      items_(std::move(other.items_)), growth_(other.growth_) {}

LineList& LineList::operator=(LineList&& other) noexcept {
    if (this != &other) {
        capacity_ = std::exchange(other.capacity_, 0);
        count_ = std::exchange(other.count_, 0);
        items_ = std::move(other.items_);
        growth_ = other.growth_;
    }
    return *this;
}

void LineList::grow() {
    // A list made with 0 or 1 slots has no growth step; it grows one slot at a time instead of writing
    // past its end.
    const int newCapacity = capacity_ + std::max(growth_, 1);
    std::unique_ptr<Line[]> bigger(new Line[newCapacity]);
    std::copy(items_.get(), items_.get() + count_, bigger.get());
    items_ = std::move(bigger);
    capacity_ = newCapacity;
}

void LineList::reserve(int n) {
    if (n <= capacity_) {
        return;
    }
    std::unique_ptr<Line[]> bigger(new Line[n]);
    std::copy(items_.get(), items_.get() + count_, bigger.get());
    items_ = std::move(bigger);
    capacity_ = n;
}

void LineList::remove(const Line& line) {
    Line* begin = items_.get();
    Line* end = begin + count_;
    Line* found = std::find(begin, end, line);
    if (found == end) {
        return;
    }
    // The ranges overlap, which std::copy permits because the destination starts before the
    // source.
    std::copy(found + 1, end, found);
    --count_;
    items_[count_] = Line();
}

void LineList::removeSlots(const int* slots, int n) {
    if (n <= 0) {
        return;
    }
    int to = slots[0];
    int next = 0;
    // The write index never passes the read index, so no unread entry is overwritten. With five
    // entries and slots {1, 3}, entries 2 and 4 move to slots 1 and 2, leaving a count of 3.
    for (int from = slots[0]; from < count_; ++from) {
        if (next < n && from == slots[next]) {
            ++next;
            continue;
        }
        items_[to] = items_[from];
        ++to;
    }
    for (int i = to; i < count_; ++i) {
        items_[i] = Line();
    }
    count_ = to;
}

} // namespace kodeon
