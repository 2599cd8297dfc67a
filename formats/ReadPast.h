#ifndef TORVANE_FORMATS_READPAST_H
#define TORVANE_FORMATS_READPAST_H

// The report line of what a reader read past and did not keep.
struct ReadPastKind {
    const char* one;   // "texture coordinate"
    const char* many;  // "texture coordinates"
};

// Prints "Read past      : 8 texture coordinates, 1 material library" with
// the nonzero counts, in the order of kinds; nothing when every count is 0.
void PrintReadPast(const ReadPastKind* kinds, const long long* counts, int n);

#endif
