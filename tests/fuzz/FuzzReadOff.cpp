// libFuzzer entry: any bytes through the OFF reader.
#include "formats/ReadOff.h"
#include "FuzzMeshCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzOneReader(data, size, "fuzz.off", ReadOffStream);
    return 0;
}
