#pragma once
// Two-dimensional arrays as an array of column pointers: array[x][y], one block of `rows` cells per
// column. Used for the threshold band, the binary image and the module grid.
//
// All columns live in one contiguous block behind the pointer array; column x starts at block + x * rows.
// free2D releases that block through the first column pointer, so the column pointers must not be
// re-seated by users of the array.

#include "types/FrameGeometry.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace kodeon {

namespace detail {
template <class T> T** alloc2D(int columns, int rows) {
    if (columns < 0 || rows < 0) {
        throw std::bad_array_new_length();
    }
    const std::size_t cells = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
    T* block = new T[cells == 0 ? 1 : cells]; // contents are not initialised
    T** array = nullptr;
    try {
        array = new T*[columns == 0 ? 1 : columns];
    } catch (...) {
        delete[] block;
        throw;
    }
    array[0] = block;
    for (int x = 1; x < columns; ++x) {
        array[x] = block + static_cast<std::size_t>(x) * static_cast<std::size_t>(rows);
    }
    return array;
}
} // namespace detail

// columns pointers, each to a block of rows bytes; contents not initialised. Throws std::bad_alloc.
inline unsigned char** alloc2DBytes(int columns, int rows) {
    return detail::alloc2D<unsigned char>(columns, rows);
}

// The same with blocks of rows signed 32-bit ints.
inline std::int32_t** alloc2DInts(int columns, int rows) {
    return detail::alloc2D<std::int32_t>(columns, rows);
}

// Frees an array made by alloc2DBytes/alloc2DInts; a null array is ignored. `columns` is the count the
// array was allocated with (kept for the interface; the cells are one block).
template <class T> void free2D(T** array, int columns) {
    (void)columns;
    if (array == nullptr) {
        return;
    }
    delete[] array[0];
    delete[] array;
}

// Owns one column-pointer array and frees it on every path. Hands out the raw column pointers for the
// engine's interfaces; release() passes ownership on (for example to the decode driver).
template <class T> class Array2D {
public:
    Array2D() = default;
    Array2D(int columns, int rows)
        : cells_(detail::alloc2D<T>(columns, rows)), columns_(columns), rows_(rows) {}
    // Adopts an array made by alloc2DBytes/alloc2DInts.
    Array2D(T** adopted, int columns, int rows) : cells_(adopted), columns_(columns), rows_(rows) {}
    Array2D(const Array2D&) = delete;
    Array2D& operator=(const Array2D&) = delete;
    Array2D(Array2D&& other) noexcept
        : cells_(std::exchange(other.cells_, nullptr)), columns_(other.columns_), rows_(other.rows_) {}
    Array2D& operator=(Array2D&& other) noexcept {
        if (this != &other) {
            reset();
            cells_ = std::exchange(other.cells_, nullptr);
            columns_ = other.columns_;
            rows_ = other.rows_;
        }
        return *this;
    }
    ~Array2D() { reset(); }

    T** get() const { return cells_; }
    T* operator[](int x) const { return cells_[x]; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    explicit operator bool() const { return cells_ != nullptr; }

    T** release() { return std::exchange(cells_, nullptr); }
    void reset() {
        free2D(cells_, columns_);
        cells_ = nullptr;
    }

private:
    T** cells_ = nullptr;
    int columns_ = 0;
    int rows_ = 0;
};

using ByteArray2D = Array2D<unsigned char>;
using IntArray2D = Array2D<std::int32_t>;

} // namespace kodeon
