/*
 * Asks the processor about AVX2 on the first call and keeps that answer.
 */
#include "support/EightLanes.h"

bool ProcessorHasEightLanes()
{
#if defined(TORVANE_EIGHT_LANES)
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}
