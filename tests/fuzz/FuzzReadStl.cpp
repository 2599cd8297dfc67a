// libFuzzer entry: any bytes through the STL reader, in the form the
// detection would choose for a ".stl" file of that content.
#include "formats/MeshKind.h"
#include "formats/ReadStl.h"
#include "FuzzMeshCheck.h"

namespace {

bool g_ascii = false;

bool ReadChosenForm(FILE* f, const char* name, int* np, POINT_PLY** p, int* nf, FACE_PLY** fs, uint8_t* m, MeshStatus* s)
{
    return ReadStlStream(f, name, g_ascii, np, p, nf, fs, m, s);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    g_ascii = GuessMeshKind(bytes, size < 4096 ? size : 4096, static_cast<long long>(size), "fuzz.stl").kind ==
              MeshKind::StlAscii;
    FuzzOneReader(data, size, "fuzz.stl", ReadChosenForm);
    return 0;
}
