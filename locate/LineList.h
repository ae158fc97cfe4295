#pragma once
// A growable array of segments. It grows by a fixed step, half its initial capacity (500 -> 750 -> 1000
// ...). Never copied: pass it by reference.

#include "locate/Line.h"

#include <memory>
#include <utility>

namespace kodeon {

class LineList {
public:
    explicit LineList(int initialCapacity);
    LineList(const LineList&) = delete;
    LineList& operator=(const LineList&) = delete;
    // Moving hands the storage over; the source is left empty with no capacity.
    LineList(LineList&& other) noexcept;
    LineList& operator=(LineList&& other) noexcept;
    ~LineList() = default;

    // Appends a copy, growing first when the list is full.
    void add(const Line& line) {
        if (count_ >= capacity_) {
            grow();
        }
        items_[count_] = line;
        ++count_;
    }
    // Slot i, 0 <= i < size().
    Line get(int i) const { return items_[i]; }
    const Line& operator[](int i) const { return items_[i]; }
    // Slot size() - 1; the list must not be empty.
    Line last() const { return items_[count_ - 1]; }
    int size() const { return count_; }
    int capacity() const { return capacity_; }
    void clear() { count_ = 0; }
    // Makes room for at least n entries at once (a list that will take many); the growth step stays.
    void reserve(int n);
    // Removes the first entry equal to line; later entries move down one slot. No match: no change.
    void remove(const Line& line);
    // Removes the entries in the given slots (n of them, strictly increasing, each below size()) in one
    // pass; the others keep their order.
    void removeSlots(const int* slots, int n);

private:
    void grow();

    int capacity_;
    int count_ = 0;
    std::unique_ptr<Line[]> items_;
    int growth_;
};

} // namespace kodeon
