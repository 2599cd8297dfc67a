#ifndef TORVANE_FILTERS_MEDIANLEVELS_H
#define TORVANE_FILTERS_MEDIANLEVELS_H

#include <cstddef>
#include <cstdint>

#include "ply/readPLY.h"

// The median's normal stage takes the faces in index order, and each face
// reads the normals of the faces that share a corner with it: those before
// it already filtered, those after it not yet. A face therefore waits only
// for the earlier faces it shares a corner with, and their own such faces:
// its level is one above the highest level among them (0 where there are
// none). Faces of one level share no corner, so they may be filtered at
// once, on threads, levels in turn, and every face reads exactly what it
// reads in index order. A mesh numbered along its surface chains almost
// every face to the one before (as many levels as faces); a file in random
// order falls into a few dozen levels.
//
// face holds every face, level by level, ascending within a level (or in
// slot order, see BuildMedianLevels); level l is face[start[l]] up to
// face[start[l + 1]]. Both are malloc'd and owned;
// null means no levels.
struct MedianLevels {
    uint32_t nLevels = 0;
    uint32_t* start = nullptr;
    uint32_t* face = nullptr;

    bool Present() const { return face != nullptr; }
};

// Levels smaller than this on average are not worth the threads' waits
// between them: the median filter takes a mesh level by level only where
// they are at least this large.
const uint32_t kMedianFacesPerLevel = 1 << 13;

// Builds the levels of these faces (corners below nPoints) where they hold
// at least minPerLevel faces each on average, else leaves none. out must
// hold no levels. Memory that cannot be had throws torvane::Error.
// scratch, where given, is a block of the caller's of scratchWords words,
// its contents lost: the faces' levels go there where it holds nFaces
// words, and the corners' too where it holds nPoints more, instead of in
// blocks of their own that would outlast the build in the heap.
// With faceAtSlot (the faces in slot order, filters/MedianOrder.h; apart
// from scratch), each level's faces come in slot order instead: any order
// within a level gives the same bits, and slot order reads the working
// storage in order.
void BuildMedianLevels(const FACE_PLY* faces, uint32_t nFaces, uint32_t nPoints, uint32_t minPerLevel, MedianLevels* out,
                       uint32_t* scratch = nullptr, std::size_t scratchWords = 0, const uint32_t* faceAtSlot = nullptr);

// Each level's faces made ascending, the same levels. scratch holds nFaces
// words, its contents lost.
void MedianLevelsInIndexOrder(MedianLevels* levels, uint32_t nFaces, uint32_t* scratch);

// Frees both blocks and leaves no levels. Safe to repeat.
void FreeMedianLevels(MedianLevels* levels);

#endif
