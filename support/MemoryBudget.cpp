/*
 * Works out how many bytes a mesh's structures may take and words the refusal when one would take
 * more. Asked picks the figure: a size set by call, else the environment's, else one that grows
 * with the corners. MemoryBudgetFor caps it at MachineMemoryLimit, and OverBudgetMessage goes
 * through the same two steps, so its text matches the limit applied. The set size lives in two
 * atomics, while the physical memory and the parsed environment are kept after their first
 * successful read.
 */
#include "support/MemoryBudget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/Fatal.h"

namespace {

// 0: the budget grows with the input.
std::atomic<uint64_t> g_set{0};
std::atomic<bool> g_setByCall{false};

uint64_t PhysicalMemory()
{
    static const uint64_t bytes = [] {
        const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
        // sysconf gives -1 on failure; 0 then stands for unknown, which MachineMemoryLimit takes
        // as no limit.
        return pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : uint64_t(0);
    }();
    return bytes;
}

// The size from TORVANE_MEMORY_BUDGET, 0 without one.
uint64_t FromEnvironment()
{
    static const uint64_t bytes = [] {
        const char* text = std::getenv("TORVANE_MEMORY_BUDGET");
        if (!text || !*text) return uint64_t(0);
        uint64_t b = 0;
        if (!ParseMemorySize(text, &b)) {
            const std::string detail = std::string("TORVANE_MEMORY_BUDGET=\"") + std::string(text).substr(0, 40) +
                                       "\" is not a size (a number of bytes, or one followed by K, M, G or T)";
            // The throw leaves the static uninitialized, so the next call parses the variable
            // again and throws again.
            FatalError("(MemoryBudget)", detail.c_str());
        }
        return b;
    }();
    return bytes;
}

uint64_t Asked(uint64_t corners)
{
    if (g_setByCall.load()) return g_set.load();
    if (const uint64_t env = FromEnvironment()) return env;
    // Saturates instead of wrapping, so a huge corner count cannot yield a small budget. One
    // million triangles have 3,000,000 corners: 768,000,000 bytes on top of the 268,435,456 of the
    // base.
    const uint64_t perCorner = corners > (UINT64_MAX - kBudgetBase) / kBudgetPerCorner
                                   ? UINT64_MAX - kBudgetBase
                                   : corners * kBudgetPerCorner;
    return kBudgetBase + perCorner;
}

} // namespace

uint64_t MachineMemoryLimit()
{
    // Dividing before multiplying keeps the product from overflowing.
    uint64_t limit = PhysicalMemory() ? PhysicalMemory() / 4 * 3 : UINT64_MAX;
    struct rlimit as;
    if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) {
        const uint64_t space = uint64_t(as.rlim_cur) / 4 * 3;
        if (space < limit) limit = space;
    }
    return limit;
}

bool ParseMemorySize(const char* text, uint64_t* bytes)
{
    // For "1.5G", whole goes from 1 to 1.5 and the unit is 2^30, giving 1610612736 bytes.
    const char* p = text;
    double whole = 0.0;
    bool digits = false;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p, digits = true) whole = whole * 10 + (*p - '0');
    if (*p == '.') {
        double scale = 0.1;
        for (++p; std::isdigit(static_cast<unsigned char>(*p)); ++p, scale /= 10, digits = true)
            whole += (*p - '0') * scale;
    }
    if (!digits) return false;
    double unit = 1.0;
    switch (std::toupper(static_cast<unsigned char>(*p))) {
    case 'K': unit = 1024.0; break;
    case 'M': unit = 1024.0 * 1024; break;
    case 'G': unit = 1024.0 * 1024 * 1024; break;
    case 'T': unit = 1024.0 * 1024 * 1024 * 1024; break;
    default: break;
    }
    // After a unit letter "K", "Ki", "KB" and "KiB" all pass; a plain number may only add "B".
    if (unit > 1.0) {
        ++p;
        if (*p == 'i') ++p;
        if (std::toupper(static_cast<unsigned char>(*p)) == 'B') ++p;
    } else if (std::toupper(static_cast<unsigned char>(*p)) == 'B') {
        ++p;
    }
    const double value = whole * unit;
    // Trailing text fails here, and *bytes stays untouched. The upper bound lies just under 2^63,
    // so the cast below always fits.
    if (*p != '\0' || !(value >= 1.0) || value > 9.2e18) return false;
    *bytes = static_cast<uint64_t>(value);
    return true;
}

void SetMemoryBudget(uint64_t bytes)
{
    g_set.store(bytes);
    g_setByCall.store(bytes != 0);
}

uint64_t MemoryBudgetFor(uint64_t corners)
{
    const uint64_t asked = Asked(corners), limit = MachineMemoryLimit();
    return asked < limit ? asked : limit;
}

std::string ByteSize(uint64_t bytes)
{
    char text[48];
    const char* units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024) {
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
        return text;
    }
    double v = static_cast<double>(bytes) / 1024;
    int u = 0;
    while (v >= 1024 && u < 5) v /= 1024, ++u;
    // One decimal below 10, none from there on: 1536 bytes give "1.5 KiB".
    std::snprintf(text, sizeof text, v < 10 ? "%.1f %s" : "%.0f %s", v, units[u]);
    return text;
}

std::string OverBudgetMessage(const char* what, uint64_t bytes, uint64_t corners)
{
    const uint64_t asked = Asked(corners), limit = MachineMemoryLimit();
    std::string m = std::string(what) + " would take " + ByteSize(bytes) + ", more than ";
    // When the machine is the tighter bound, a larger budget would change nothing, so the advice
    // to raise it is left out.
    if (limit <= asked) {
        m += "this machine allows (" + ByteSize(limit) + ", three quarters of its memory or address space)";
        return m;
    }
    m += "the memory budget of " + ByteSize(asked);
    if (g_setByCall.load() || FromEnvironment())
        m += g_setByCall.load() ? " (as set)" : " (TORVANE_MEMORY_BUDGET)";
    else
        m += " (" + ByteSize(kBudgetBase) + " + " + std::to_string(kBudgetPerCorner) + " bytes a face corner, " +
             std::to_string(corners) + " corners)";
    m += "; raise it with --memory-budget SIZE or the environment variable TORVANE_MEMORY_BUDGET=SIZE, up to " +
         ByteSize(limit);
    return m;
}
