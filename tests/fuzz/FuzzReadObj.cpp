// libFuzzer entry: any bytes through the OBJ reader.
#include "formats/ReadObj.h"
#include "FuzzMeshCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzOneReader(data, size, "fuzz.obj", ReadObjStream);
    return 0;
}
