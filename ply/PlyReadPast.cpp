/*
 * Prints one line to standard output that names what the header declares but the caller does not
 * keep: face properties other than the index list, and elements that are neither vertex nor face.
 * Prints nothing when there is none.
 */
#include <cstdio>
#include <string>

#include "ply/PlyInternal.h"

void PLY_ReportReadPast(const PLY_LAYOUT& layout, int nFaces)
{
    std::string items;
    // The longest item has 8 + 64 + 2 + 40 + 1 = 115 characters, so none is cut.
    char item[200];
    const auto add = [&] {
        if (!items.empty()) items += ", ";
        items += item;
    };
    if (layout.faceElementIndex >= 0)
        for (size_t k = 0; k < layout.faceProperties.size(); ++k) {
            if (static_cast<int>(k) == layout.indexProperty) continue;
            std::snprintf(item, sizeof item, "face property %.64s (%d faces)", layout.faceProperties[k].name.c_str(),
                          nFaces);
            add();
        }
    for (size_t e = 0; e < layout.elements.size(); ++e) {
        if (static_cast<int>(e) == layout.vertexElement || static_cast<int>(e) == layout.faceElementIndex) continue;
        const PLY_ELEMENT& el = layout.elements[e];
        std::snprintf(item, sizeof item, "element %.64s (%.40s)", el.name.c_str(),
                      el.countText.empty() ? "0" : el.countText.c_str());
        add();
    }
    if (!items.empty()) std::printf("Read past      : %s\n", items.c_str());
}
