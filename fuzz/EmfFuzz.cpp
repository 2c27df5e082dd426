// Fuzz target: our checks of an EMF file before the converter sees it (the header, its
// description, the record chain, comments and EMF+ records inside their records, the frame
// against the bounds) never read outside the file, and refuse only with the kind's errors.

#include "FuzzTarget.h"
#include "MetafileDecoder.h"
#include "MetafileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzMetafileCheck(data, size, [](const QByteArray& bytes) { return CheckEmf(bytes); });
    return 0;
}
