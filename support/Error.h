#ifndef TORVANE_SUPPORT_ERROR_H
#define TORVANE_SUPPORT_ERROR_H

#include <stdexcept>
#include <string>

// What every fatal path of the readers, the mesh and the filters throws: the
// two texts the programs print as "Error: <context> : <detail>". A program
// catches it at its top (support/TopLevel.h); a host program or the Python
// module gets the reader's message instead of the end of its process.
// This header uses the standard library alone: it is installed as
// <torvane/Error.h> beside the public facade.
namespace torvane {

class Error : public std::runtime_error {
public:
    Error(const std::string& context, const std::string& detail)
        : std::runtime_error(context + " : " + detail), context_(context), detail_(detail)
    {
    }

    // "(ReadOBJ) f.obj line 12", "(CMeshAdjacent)"
    const std::string& Context() const { return context_; }
    // "expected 3 numbers after \"v\", found 2", "out of memory"
    const std::string& Detail() const { return detail_; }

private:
    std::string context_;
    std::string detail_;
};

} // namespace torvane

#endif
