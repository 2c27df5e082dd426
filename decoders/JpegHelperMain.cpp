// parcept-decode-jpeg: the helper that decodes one JPEG picture for the picture loader.
// It links libjpeg and the C++ runtime, and no Qt, so that starting it costs little next to
// parcept-decode. Its argument is "jpeg"; the file's bytes come on standard input and the reply
// (protocol/ReplyHeader.h) goes to standard output. It limits its own CPU time and address
// space first, and reads the file only inside its sandbox (Sandbox.h).

#include "HelperProcess.h"
#include "JpegDecoder.h"
#include "Sandbox.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

int main(int argc, char** argv) {
    if (const int failed = BeginPictureHelper()) return failed;
    if (argc != 2 || std::strcmp(argv[1], "jpeg") != 0) {
        std::fprintf(stderr, "usage: %s jpeg < FILE > REPLY\n", argv[0]);
        return kHelperExitUsage;
    }
    // libjpeg reads nothing from disk: nothing to load first. Without namespaces the filter
    // and the file rules still hold; the decoding server says so in the log, once.
    SandboxNamespaces();
    if (!EnterSandbox()) return kHelperExitSandbox;
    const std::optional<HelperInput> bytes = ReadHelperInput();
    if (!bytes) EndHelper(kHelperExitIo);
    const bool sent = WriteJpegReply(reinterpret_cast<const unsigned char*>(bytes->data()),
                                     bytes->size(), WriteHelperOutput);
    EndHelper(sent ? 0 : kHelperExitIo);
}
