#ifndef TORVANE_SUPPORT_KEYGROUPS_H
#define TORVANE_SUPPORT_KEYGROUPS_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/CheckedAlloc.h"
#include "support/Fatal.h"

// Stable grouping of (key, value) records by key, for keys that a file's
// numbering scatters: a counting sort by key writes every record to a random
// place in a block far larger than the caches. Here the records are first
// dealt into a thousand or so buckets of consecutive keys (each bucket's write
// cursor stays in cache), then every bucket is sorted by the rest of its key
// within the caches. Records beyond a fixed working block are grouped in
// rounds of consecutive buckets, emitting the records again each round, so
// the extra memory stays bounded whatever the input.
//
//   emit(sink)     calls sink(key, value) for every record, key < nKeys; it
//                  must give the same records in the same order every call.
//   consume(key, values, count)
//                  is called for every key from 0 to nKeys - 1 in ascending
//                  order (count 0 for keys without records) with the values
//                  of that key in emission order, valid during the call; it
//                  may reorder them in place.
// roundBytes bounds the working block (one bucket at least per round).
// Memory that cannot be had throws torvane::Error through FatalError(context).
//
// The working block comes from a KeyScratch, which successive groupings can
// share: a fresh block of that size costs its page faults every time. It is
// scratch (support/CheckedAlloc.h): once freed it holds no memory.
struct KeyScratch {
    void* block = nullptr;
    std::size_t bytes = 0;

    void* Take(std::size_t need, const char* context)
    {
        if (need > bytes) {
            ScratchFree(block);
            block = nullptr;
            bytes = 0;
            block = ScratchCalloc(need, 1, context);
            bytes = need;
        }
        return block;
    }
    KeyScratch() = default;
    KeyScratch(const KeyScratch&) = delete;
    KeyScratch& operator=(const KeyScratch&) = delete;
    ~KeyScratch() { ScratchFree(block); }
};

template <class Value, class Emit, class Consume>
void GroupByKey(uint32_t nKeys, Emit emit, Consume consume, const char* context, KeyScratch* scratch,
                std::size_t roundBytes = std::size_t(96) << 20)
{
    // Buckets of 2^shift keys, about a thousand of them; each bucket's
    // key remainder fits 16 bits.
    unsigned bits = 0;
    while (bits < 32 && (uint64_t(1) << bits) < nKeys) ++bits;
    const unsigned shift = bits > 16 ? (bits - 10 > 16 ? 16 : bits - 10) : 6;
    const uint32_t lowMask = (uint32_t(1) << shift) - 1;
    const uint32_t nBuckets = static_cast<uint32_t>((uint64_t(nKeys) + lowMask) >> shift);

    std::vector<uint64_t> bucketSize(nBuckets + std::size_t(1));
    emit([&](uint32_t key, const Value&) { ++bucketSize[key >> shift]; });

    const uint64_t roundRecords = roundBytes / (sizeof(Value) + sizeof(uint16_t));
    uint64_t largestRound = 0, largestBucket = 0;
    for (uint32_t b = 0, first = 0; b < nBuckets;) {
        uint64_t total = 0;
        for (first = b; b < nBuckets && (b == first || total + bucketSize[b] <= roundRecords); ++b)
            total += bucketSize[b];
        if (total > largestRound) largestRound = total;
    }
    for (uint32_t b = 0; b < nBuckets; ++b)
        if (bucketSize[b] > largestBucket) largestBucket = bucketSize[b];

    // Values first, each run a whole number of Values, then the remainders.
    const std::size_t rounds = static_cast<std::size_t>(largestRound), bucket = static_cast<std::size_t>(largestBucket);
    if (rounds > (SIZE_MAX / 2 - bucket * sizeof(Value)) / (sizeof(Value) + sizeof(uint16_t)))
        FatalError(context, "out of memory");
    char* block = static_cast<char*>(
        scratch->Take((rounds + bucket) * sizeof(Value) + rounds * sizeof(uint16_t) + 1, context));
    Value* dealt = reinterpret_cast<Value*>(block);
    Value* sorted = dealt + rounds;
    uint16_t* low = reinterpret_cast<uint16_t*>(sorted + bucket);
    std::vector<uint64_t> cursor(nBuckets + std::size_t(1));
    std::vector<uint32_t> start(std::size_t(lowMask) + 2);

    for (uint32_t b0 = 0; b0 < nBuckets;) {
        uint32_t b1 = b0;
        uint64_t total = 0;
        for (; b1 < nBuckets && (b1 == b0 || total + bucketSize[b1] <= roundRecords); ++b1) {
            cursor[b1] = total;
            total += bucketSize[b1];
        }
        if (b0 == 0 && b1 == nBuckets) {
            emit([&](uint32_t key, const Value& value) {
                const uint64_t at = cursor[key >> shift]++;
                low[at] = static_cast<uint16_t>(key & lowMask);
                dealt[at] = value;
            });
        } else {
            emit([&](uint32_t key, const Value& value) {
                const uint32_t b = key >> shift;
                if (b - b0 >= b1 - b0) return;
                const uint64_t at = cursor[b]++;
                low[at] = static_cast<uint16_t>(key & lowMask);
                dealt[at] = value;
            });
        }
        uint64_t begin = 0;
        for (uint32_t b = b0; b < b1; ++b) {
            const uint64_t end = begin + bucketSize[b];
            std::memset(start.data(), 0, start.size() * sizeof(uint32_t));
            for (uint64_t r = begin; r < end; ++r) ++start[low[r] + 1u];
            for (uint32_t k = 0; k <= lowMask; ++k) start[k + 1] += start[k];
            const uint32_t keys = b + 1 < nBuckets ? lowMask + 1 : nKeys - (b << shift);
            // start[k] ends as the end of key k's values: the cursor runs ahead.
            for (uint64_t r = begin; r < end; ++r) sorted[start[low[r]]++] = dealt[r];
            uint32_t from = 0;
            for (uint32_t k = 0; k < keys; ++k) {
                consume((b << shift) | k, sorted + from, start[k] - from);
                from = start[k];
            }
            begin = end;
        }
        b0 = b1;
    }
}

#endif
