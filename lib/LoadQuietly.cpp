#include <mutex>
#include <string>

#include "lib/MeshImpl.h"
#include "mesh/LoadReport.h"

namespace torvane {
namespace lib {

void LoadQuietly(bool report, const std::function<void()>& load)
{
    static std::mutex turns;
    std::lock_guard<std::mutex> lock(turns);
    if (report) {
        load();
        return;
    }
    // The header's rejection says why a PLY header was refused, which the
    // reader's own line ("invalid PLY header") does not: it joins the detail.
    std::string rejections;
    try {
        LoadReporting(true, load, &rejections);
    } catch (const Error& e) {
        if (rejections.empty()) throw;
        while (!rejections.empty() && rejections.back() == '\n') rejections.pop_back();
        for (char& c : rejections)
            if (c == '\n') c = ';';
        throw Error(e.Context(), e.Detail() + " (" + rejections + ")");
    }
}

} // namespace lib
} // namespace torvane
