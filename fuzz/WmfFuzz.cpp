// Fuzz target: our check of a WMF file's header before libwmf sees it (placeable or not, the
// largest record against the file) never reads outside the file and refuses only with the
// kind's error.

#include "FuzzTarget.h"
#include "MetafileDecoder.h"
#include "MetafileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzMetafileCheck(data, size, [](const QByteArray& bytes) {
        CheckWmf(bytes);
        return QSize(0, 0);
    });
    return 0;
}
