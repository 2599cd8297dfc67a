#ifndef TORVANE_MESH_NOISERANDOM_H
#define TORVANE_MESH_NOISERANDOM_H

#include <cstdint>

// A pseudo-random source of integers uniformly distributed from 0 to 32767.
// Every generator starts from the same fixed state and is never reseeded, so
// the same sequence of draws comes out on every platform and in every run.
class CNoiseRandom {
public:
    constexpr CNoiseRandom() : state(1u) {}

    int Next()
    {
        // Linear congruential step; the top bits are the well-mixed ones.
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) & 0x7FFFu);
    }

private:
    uint32_t state;
};

// The one generator of the process, used by CMesh::Noise (one draw per point
// and call). Copying it predicts the draws that follow without consuming them.
CNoiseRandom& NoiseRandom();

#endif
