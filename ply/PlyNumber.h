#ifndef TORVANE_PLY_PLYNUMBER_H
#define TORVANE_PLY_PLYNUMBER_H

#include <cstdint>

// Number scanners for one whitespace-free token [begin, end). Each accepts
// exactly the text its C conversion accepts when that conversion consumes the
// whole token, and gives the same value; otherwise it returns false.
//   float:    %f  (strtof: sign, decimal or hex digits, exponent, inf, nan)
//   double:   %lf (strtod)
//   unsigned: %u  (strtoul to unsigned long, then cut to 32 bits)
//   signed:   %d  (strtol to long, then cut to 32 bits)
bool PLY_ScanFloat(const char* begin, const char* end, float* out);
bool PLY_ScanDouble(const char* begin, const char* end, double* out);
bool PLY_ScanUnsigned(const char* begin, const char* end, uint32_t* out);
bool PLY_ScanSigned(const char* begin, const char* end, int32_t* out);

#endif
