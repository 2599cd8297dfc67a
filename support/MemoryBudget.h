#ifndef TORVANE_SUPPORT_MEMORYBUDGET_H
#define TORVANE_SUPPORT_MEMORYBUDGET_H

#include <cstdint>
#include <string>

// How much memory the structures built from one mesh (its adjacency lists,
// a filter's kept lists) may take: they are sized from the mesh's counts
// before they are allocated, and a structure that would pass the budget is
// refused with one error naming it, its size and the way to raise the budget,
// instead of being taken.
//
// The budget grows with the input: kBudgetBase plus kBudgetPerCorner bytes a
// face corner (a triangle has three), far more than a real mesh's lists need
// (about 16 bytes a corner) and far less than a degenerate one asks (a book
// of n triangles on one edge: 4 n^2 bytes of edge neighbour lists). The size
// set by SetMemoryBudget, or else by the environment variable
// TORVANE_MEMORY_BUDGET ("512M", "8G", "1.5G", a plain number of bytes),
// replaces that figure; either way no budget passes MachineMemoryLimit().
const uint64_t kBudgetBase = uint64_t(256) << 20;
const uint64_t kBudgetPerCorner = 256;

// Three quarters of the physical memory, and of the address space limit
// (RLIMIT_AS) when one is set; the physical memory is asked once.
uint64_t MachineMemoryLimit();

// A size as the option and the environment variable take it: a number of
// bytes, or a decimal number followed by K, M, G or T (powers of 1024, in
// either case, an optional "B" or "iB" after it). False for anything else,
// for zero and for sizes beyond 2^63.
bool ParseMemorySize(const char* text, uint64_t* bytes);

// Sets the budget of every mesh from now on to bytes; 0 goes back to the
// figure that grows with the input (TORVANE_MEMORY_BUDGET no longer counts).
void SetMemoryBudget(uint64_t bytes);

// The budget of a mesh whose faces have `corners` corners in all. A
// TORVANE_MEMORY_BUDGET that is not a size throws torvane::Error through
// FatalError when first needed.
uint64_t MemoryBudgetFor(uint64_t corners);

// The message for a structure `what` of `bytes` that passes the budget of a
// mesh of `corners` corners: what was too large, the budget and how it was
// made, and how to raise it (or that this machine allows no more).
std::string OverBudgetMessage(const char* what, uint64_t bytes, uint64_t corners);

// bytes as people read them: "812 bytes", "3.4 GiB".
std::string ByteSize(uint64_t bytes);

#endif
