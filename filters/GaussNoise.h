#ifndef TORVANE_FILTERS_GAUSSNOISE_H
#define TORVANE_FILTERS_GAUSSNOISE_H

#include <cstdint>

#include "mesh/Mesh.h"
#include "mesh/NoiseStream.h"

// Gaussian noise as the denoising literature states it: every chosen point p
// moves by sigma g along a unit direction d, g ~ N(0, 1), with sigma given in
// the mesh's current units (callers state it as K times the mean edge length
// l_e). Impulsive noise moves only a fraction F of the points.

enum class NoiseDirection {
    Normal,  // the point's stored normal (unit after ComputeNormals)
    Random,  // a direction uniformly distributed on the unit sphere, per point
};

struct GaussNoise {
    float sigma = 0.0f;  // finite, >= 0
    NoiseDirection direction = NoiseDirection::Normal;
    float fraction = 1.0f;  // F in [0, 1]
    bool reseed = false;    // restart the mesh's stream from seed first
    uint64_t seed = CNoiseStream::kDefaultSeed;
};

struct GaussNoiseReport {
    bool valid = false;  // the parameters held the preconditions below
    int chosen = 0;      // points drawn for: round(F nPoints)
    int moved = 0;       // chosen points with a direction (not a zero normal)
    double sigma = 0.0;  // the sigma asked
    // Over the moved points, of the signed scalar moves actually applied,
    // float(sigma g): their root mean square (the realised sigma) and mean.
    // Both 0 when nothing moved.
    double rms = 0.0;
    double mean = 0.0;
};

// True when sigma is finite and >= 0 and fraction is in [0, 1] (NaN is not).
bool GaussNoiseValid(const GaussNoise& params);

// Moves round(F nPoints) points of the mesh (half away from zero), chosen
// uniformly without replacement, and recomputes the normals through the
// mesh's ComputeNormals (CMeshAdjacent's for an adjacent mesh). The mesh
// needs its point array only.
//
// The draws come from the mesh's own stream (CMesh::NoiseStream), reseeded
// first when params.reseed is set, and are taken in point order, on one
// thread: when F nPoints rounds below nPoints, one Uniform() for each point,
// until k are chosen, decides whether it is chosen (selection sampling, Fan, Muller and Rezucha,
// 1962, Knuth's Algorithm S: point i of n is chosen with probability (k - c) /
// (n - i) when c of k are chosen, which chooses exactly k, every k-subset
// alike to within the 2^-53 steps of Uniform); for a chosen point, Random
// first draws three Gaussians (redrawn while all are 0) and normalises them
// in double, then every chosen point draws one Gaussian g. So the same
// stream, mesh and parameters give the same bits everywhere, and the stream
// advances the same whatever the normals are.
//
// Each coordinate moves by d * float(sigma g), in float, d the direction's
// component as a float. A point whose normal is zero (an isolated point) is
// drawn for but does not move along Normal.
//
// Parameters that fail GaussNoiseValid change nothing (no draw, no move, no
// normals) and give a report with valid false; a mesh without a point array
// likewise changes nothing, with valid true and nothing chosen.
GaussNoiseReport AddGaussNoise(CMesh* mesh, const GaussNoise& params);

#endif
