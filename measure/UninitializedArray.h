#ifndef TORVANE_MEASURE_UNINITIALIZEDARRAY_H
#define TORVANE_MEASURE_UNINITIALIZEDARRAY_H

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

// Memory for UninitializedArray: `bytes` bytes, not cleared, given back with
// std::free. For a large block the system is asked for huge pages: where it
// allows them, a fresh block's first touch faults in 2 MiB at a time instead
// of 4 KiB (measured: a fresh ground truth of 1M or 3M faces prepared about
// a fifth faster). Throws std::bad_alloc when the memory cannot be had.
void* UninitializedBlock(std::size_t bytes);

// An array of trivial values that keeps its memory from one Resize to the
// next and does not clear what it hands out: its users write every element
// (on threads, so that the pages are first touched where they are used),
// and measuring many states would otherwise fault fresh pages in and clear
// them on one thread each time. Memory that cannot be had throws
// std::bad_alloc.
template <class T>
class UninitializedArray {
    static_assert(std::is_trivial<T>::value, "elements are left as the memory holds them");

public:
    void Resize(std::size_t n)
    {
        if (n > capacity_) {
            data_.reset();
            capacity_ = 0;
            if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
            data_.reset(static_cast<T*>(UninitializedBlock(n * sizeof(T))));
            capacity_ = n;
        }
        size_ = n;
    }
    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return data_.get()[i]; }
    const T& operator[](std::size_t i) const { return data_.get()[i]; }

private:
    struct Free {
        void operator()(T* p) const { std::free(p); }
    };
    std::unique_ptr<T, Free> data_;
    std::size_t size_ = 0, capacity_ = 0;
};

#endif
