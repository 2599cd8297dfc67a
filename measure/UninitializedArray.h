#ifndef TORVANE_MEASURE_UNINITIALIZEDARRAY_H
#define TORVANE_MEASURE_UNINITIALIZEDARRAY_H

#include <cstddef>
#include <memory>

// An array of trivial values that keeps its memory from one Resize to the
// next and does not clear what it hands out: its users write every element
// (on threads, so that the pages are first touched where they are used),
// and measuring many states would otherwise fault fresh pages in and clear
// them on one thread each time. Memory that cannot be had throws
// std::bad_alloc.
template <class T>
class UninitializedArray {
public:
    void Resize(std::size_t n)
    {
        if (n > capacity_) {
            data_.reset();
            capacity_ = 0;
            data_.reset(new T[n]);
            capacity_ = n;
        }
        size_ = n;
    }
    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

private:
    std::unique_ptr<T[]> data_;
    std::size_t size_ = 0, capacity_ = 0;
};

#endif
