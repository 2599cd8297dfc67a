#include "mesh/NoiseRandom.h"

namespace {

// Constant-initialised: ready before any constructor of a global mesh runs.
CNoiseRandom gNoise;

} // namespace

CNoiseRandom& NoiseRandom()
{
    return gNoise;
}
