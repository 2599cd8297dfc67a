#ifndef TORVANE_FILTERS_SCRATCH_H
#define TORVANE_FILTERS_SCRATCH_H

#include <cstddef>
#include <type_traits>

// Working blocks of the filters' passes. On a large mesh a pass spends about
// as much on faulting in the pages of fresh blocks as on its work in them
// (the median filter keeps its scratch with its mesh for the same reason),
// so a block of a megabyte or more is kept when given back, and the next
// request that it fits (up to twice the size asked) takes it again: the
// last kKeptBlocks such blocks, for the whole process, guarded by a mutex.
// A block starts on a cache line and is handed out uninitialised: the parts
// that fill it on threads fault its fresh pages in where they write. The
// kept blocks are about what one pass used (some 100 bytes a face for the
// mean filter); FreeKeptBlocks gives them back. Memory that cannot be had
// throws torvane::Error (support/CheckedAlloc.h).
const std::size_t kKeptBlocks = 64;

// A block of at least bytes, its size in *capacity; give it back with
// GiveBackBlock(block, *capacity).
void* TakeBlock(std::size_t bytes, std::size_t* capacity);
void GiveBackBlock(void* block, std::size_t capacity);
// Frees every kept block: for a program done with filtering large meshes.
void FreeKeptBlocks();

// A pass's block of n items, given back at the end of its scope.
template <class T>
class Scratch {
    static_assert(std::is_trivial<T>::value, "a scratch block holds plain records");

public:
    explicit Scratch(std::size_t n) : data_(static_cast<T*>(TakeBlock(n * sizeof(T), &capacity_))) {}
    ~Scratch() { GiveBackBlock(data_, capacity_); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    T* get() const { return data_; }
    T& operator[](std::size_t i) const { return data_[i]; }

private:
    std::size_t capacity_ = 0;
    T* data_;
};

#endif
