#ifndef TORVANE_FILTERS_MEDIANCOST_H
#define TORVANE_FILTERS_MEDIANCOST_H

#include <atomic>
#include <cstdint>
#include <string>

#include "mesh/MeshAdjacent.h"

// What a median pass will cost, known from the counts before it runs, and a
// way to stop a pass that turns out too long.
//
// A face's candidates are every face of its corners' lists, so a pass costs
// the sum over the faces of those lists' lengths: about 18 a face on a
// regular mesh, but the square of the valence around a crowded corner (a fan
// of 10^6 triangles: 10^12, hours a pass).

struct MedianPassCost {
    uint64_t faces = 0;         // faces with edge neighbours, which the pass filters
    uint64_t work = 0;          // entries of the corners' face lists that the pass walks
    uint32_t largest = 0;       // candidates of the face with the longest walk
    uint64_t largestFace = 0;   // that face
    bool gathered = false;      // candidates gathered again every pass (no kept lists)
    double seconds = 0.0;       // the estimate of one pass
};

// Nanoseconds an entry of work takes, measured on one core: on kept lists
// (a regular mesh) and gathered (fans and books, whose lists pass the
// budget of filters/MedianCandidates.h). Estimates, not promises.
const double kKeptNanosecondsPerEntry = 2.0;
const double kGatheredNanosecondsPerEntry = 6.0;

// Passes estimated to take longer than this deserve a warning.
const double kLongMedianPassSeconds = 5.0;

// The cost of the next median pass on mesh (any pass of the weighted filter
// costs the same); all zero without adjacency. Takes time linear in the
// faces' corners, and memory of four bytes a face for the largest list.
MedianPassCost EstimateMedianPass(const CMeshAdjacent& mesh);

// "" when cost.seconds is at most kLongMedianPassSeconds; else one line
// without its line end, for standard error or a status line:
// "a median pass over 1000000 faces walks 1.0e12 candidate entries, up to
// 999999 candidates a face (face 0): estimated 100 min a pass".
std::string LongMedianPassWarning(const MedianPassCost& cost);

// The stop of a long pass. Another thread (a viewer's key, a timer) or a
// signal handler sets MedianStopRequest(); a pass on gathered candidates
// (the long ones) looks at it every 4096 faces and, once it is set, gives
// up: the mesh is left exactly as it was before the pass, and
// MedianPassAbandoned() is true until the next pass on this thread starts.
// A pass of another path runs to its end. The request stays set until its
// owner clears it (before the next run): a pass begun with it set gives up
// at once.
std::atomic<bool>& MedianStopRequest();
bool MedianPassAbandoned();

// For the filter's own passes: records whether the pass on this thread gave up.
void SetMedianPassAbandoned(bool abandoned);

#endif
