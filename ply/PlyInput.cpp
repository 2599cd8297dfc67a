/*
 * Hands a stream's bytes to a parser through one window of memory, p to end, that slides along the
 * input. Start sets up an empty window and must succeed before Fill, Skip or Refill is called.
 * Fill and Skip get their bytes from Refill, and Resize swaps in a larger buffer when a value
 * outgrows it. Both Refill and Resize can move the bytes, so pointers taken before them go stale;
 * Drop runs before each move to keep line and byte positions right.
 */
#include "ply/PlyInput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

size_t g_blockSize = size_t(1) << 20;

} // namespace

void PLY_SetBlockSize(size_t bytes) { g_blockSize = bytes < 16 ? 16 : bytes; }

// A section of known size smaller than a block needs no more than itself.
PlyInput::PlyInput(FILE* f, long long left)
    : file(f),
      cap(left >= 0 && static_cast<unsigned long long>(left) + 16 < g_blockSize ? static_cast<size_t>(left) + 16
                                                                                 : g_blockSize),
      remaining(left)
{
}

bool PlyInput::Start()
{
    buf.reset(new (std::nothrow) char[cap + 2]);
    if (!buf) return Broken("cannot allocate memory for reading");
    // Nothing is read yet: the window stays empty until Fill, Skip or Refill fetches the first
    // block.
    p = end = buf.get();
    Seal();
    return true;
}

long long PlyInput::Left() const
{
    if (remaining < 0) return -1;
    // taken includes bytes still in the buffer, so those are added back: of 100 bytes with 60 read
    // and 10 of them not yet passed, 40 + 10 = 50 are left.
    const long long unread = remaining - static_cast<long long>(taken);
    return (unread > 0 ? unread : 0) + static_cast<long long>(Available());
}

void PlyInput::CountLines(long long headerBytes, long long headerLines)
{
    countLines_ = true;
    headerBytes_ = headerBytes;
    headerLines_ = headerBytes >= 0 ? headerLines : 0;
}

// The bytes before keep leave the buffer.
void PlyInput::Drop(const char* keep)
{
    if (!countLines_ || !buf) return;
    droppedLines_ += std::count(static_cast<const char*>(buf.get()), keep, '\n');
    droppedBytes_ += keep - buf.get();
}

long long PlyInput::LineAt(const char* at) const
{
    return 1 + headerLines_ + droppedLines_ + std::count(static_cast<const char*>(buf.get()), at, '\n');
}

long long PlyInput::OffsetAt(const char* at) const
{
    return (headerBytes_ > 0 ? headerBytes_ : 0) + droppedBytes_ + (at - buf.get());
}

bool PlyInput::Refill(const char* keep)
{
    Drop(keep);
    const size_t kept = static_cast<size_t>(end - keep);
    const size_t offset = static_cast<size_t>(p - keep);
    if (kept == cap) {
        // One value fills the whole buffer: make room for more.
        if (!Resize(2 * cap, keep)) return false;
    } else if (kept && keep != buf.get()) {
        std::memmove(buf.get(), keep, kept);
    }
    char* base = buf.get();
    const size_t got = std::fread(base + kept, 1, cap - kept, file);
    taken += got;
    if (got < cap - kept) {
        if (std::ferror(file)) return Broken(std::strerror(errno));
        eof = true;
    }
    p = base + offset;
    end = base + kept + got;
    Seal();
    return true;
}

// At the end of the input this returns true with fewer than n bytes, so a caller has to compare
// Available() itself.
bool PlyInput::Fill(size_t n)
{
    while (static_cast<size_t>(end - p) < n && !eof) {
        if (n > cap && !Resize(n, p)) return false;
        if (!Refill(p)) return false;
    }
    return !failed;
}

bool PlyInput::Skip(uint64_t n)
{
    for (;;) {
        const uint64_t have = static_cast<uint64_t>(end - p);
        if (have >= n) {
            p += n;
            return true;
        }
        n -= have;
        p = end;
        if (eof || !Refill(end)) return false;
    }
}

void PlyInput::Seal()
{
    // end points to const, so the writable address comes from buf. The two bytes allocated beyond
    // cap hold the sentinels even when the buffer is full.
    char* e = buf.get() + (end - buf.get());
    e[0] = ' ';
    e[1] = '\0';
}

bool PlyInput::Resize(size_t capacity, const char* keep)
{
    std::unique_ptr<char[]> bigger(new (std::nothrow) char[capacity + 2]);
    if (!bigger) return Broken("cannot allocate memory for reading");
    Drop(keep);
    const size_t kept = static_cast<size_t>(end - keep);
    const size_t offset = static_cast<size_t>(p - keep);
    std::memcpy(bigger.get(), keep, kept);
    buf.swap(bigger);
    cap = capacity;
    p = buf.get() + offset;
    end = buf.get() + kept;
    Seal();
    return true;
}

bool PlyInput::Broken(const char* reason)
{
    failed = true;
    std::snprintf(why, sizeof why, "%s", reason);
    return false;
}
