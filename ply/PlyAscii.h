#ifndef TORVANE_PLY_PLYASCII_H
#define TORVANE_PLY_PLYASCII_H

#include <cstdint>

#include "ply/PlyInput.h"
#include "ply/PlyLayout.h"

// One value of an ASCII data section, of its declared type.
enum PlyAsciiResult {
    PLY_ASCII_OK,
    PLY_ASCII_END,     // the input ended before the value
    PLY_ASCII_BAD,     // the token is not a number of the type
    PLY_ASCII_RANGE,   // an integer outside the type's range
    PLY_ASCII_FAILED,  // the input could not be read (in.why)
};

// integer: the value is in i (within the type's range when OK); otherwise
// it is in d. On PLY_ASCII_RANGE the token is in token / tokenLength.
struct PLY_ASCII_VALUE {
    bool integer;
    int64_t i;
    double d;
    const char* token;
    int tokenLength;
};

// Reads the next whitespace-separated token as a value of type t. Reals are
// read as %f / %lf read them (inf, nan and values beyond the range included);
// integers are decimal, with an optional sign, and must fit the type.
PlyAsciiResult PLY_ReadAsciiValue(PlyInput& in, PlyScalar t, PLY_ASCII_VALUE* v);

#endif
