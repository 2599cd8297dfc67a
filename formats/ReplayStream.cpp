/*
 * Builds a stdio stream with fopencookie whose reads drain a copied head first and then pass on to
 * rest.
 */
#include "formats/ReplayStream.h"

#include <sys/types.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

struct Replay {
    char* head;
    size_t n;
    size_t at;
    FILE* rest;
};

ssize_t ReplayRead(void* cookie, char* buf, size_t size)
{
    Replay* r = static_cast<Replay*>(cookie);
    if (r->at < r->n) {
        // Head and rest are never mixed in one call: a 10-byte head read 4 at a time gives 4, 4,
        // 2.
        const size_t k = size < r->n - r->at ? size : r->n - r->at;
        std::memcpy(buf, r->head + r->at, k);
        r->at += k;
        return static_cast<ssize_t>(k);
    }
    const size_t got = std::fread(buf, 1, size, r->rest);
    // Bytes got before an error are delivered first.
    if (got == 0 && std::ferror(r->rest)) return -1;
    return static_cast<ssize_t>(got);
}

int ReplayClose(void* cookie)
{
    Replay* r = static_cast<Replay*>(cookie);
    std::free(r->head);
    delete r;
    return 0;
}

} // namespace

FILE* OpenReplayStream(const char* head, size_t n, FILE* rest)
{
    // malloc(0) may return null, which would look like a failure.
    Replay* r = new (std::nothrow) Replay{static_cast<char*>(std::malloc(n ? n : 1)), n, 0, rest};
    if (!r) return nullptr;
    if (!r->head) {
        delete r;
        return nullptr;
    }
    if (n) std::memcpy(r->head, head, n);
    cookie_io_functions_t io = {ReplayRead, nullptr, nullptr, ReplayClose};
    FILE* f = fopencookie(r, "rb", io);
    // Without a stream, no fclose would free r.
    if (!f) ReplayClose(r);
    return f;
}
