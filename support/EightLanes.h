#ifndef TORVANE_SUPPORT_EIGHTLANES_H
#define TORVANE_SUPPORT_EIGHTLANES_H

// Eight lanes at a time (AVX2) where the processor has them, chosen at run
// time: the build targets processors without them, so each eight-lane
// function is compiled for them alone (TORVANE_EIGHT_LANES_TARGET) and called
// only while EightLanesInUse() holds. Every eight-lane function gives exactly
// the bits of the four-lane one beside it.
//
// TORVANE_EIGHT_LANES is defined where the four lanes are and the compiler
// can target AVX2 function by function; without it no eight-lane code is
// compiled at all.

#include "support/FourLanes.h"

#if defined(TORVANE_FOUR_LANES) && (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define TORVANE_EIGHT_LANES 1
// No "fma": fused steps would round differently from the scalar code.
#define TORVANE_EIGHT_LANES_TARGET __attribute__((target("avx2")))
#include <immintrin.h>
#endif

// Whether this processor runs the eight-lane functions; asked once. Always
// false without TORVANE_EIGHT_LANES.
bool ProcessorHasEightLanes();

// Whether callers take the eight-lane functions: ProcessorHasEightLanes() at
// first. A test may set it false to run the four-lane ones, and back; never
// true where the processor lacks them.
inline bool& EightLanesInUse()
{
    static bool inUse = ProcessorHasEightLanes();
    return inUse;
}

#endif
