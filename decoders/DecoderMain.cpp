// parcept-decode: the helper that decodes icon and metafile pictures for the picture loader
// (JPEG files go to parcept-decode-jpeg, which starts faster). It runs in one of two ways:
//
//   parcept-decode icon|wmf|emf < FILE > REPLY
//       decodes one picture: the file's bytes come on standard input and the reply
//       (protocol/ReplyHeader.h) goes to standard output. It limits its own CPU time and address
//       space first, so that a file that makes a library run away ends here, not in the window,
//       and reads the file only inside its sandbox (Sandbox.h).
//   parcept-decode serve
//       the decoding server (DecoderServer.h) on the socket at descriptor 3: a fresh child
//       per picture, which limits itself, enters its sandbox and then does what the first way
//       does.

#include "DecoderServer.h"
#include "HelperProcess.h"
#include "PictureDecoding.h"
#include "Sandbox.h"
#include "ServerProtocol.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// The formats this helper decodes, named in its argument or in a request: all but JPEG.
std::optional<PictureFormat> OwnFormat(std::optional<PictureFormat> format) {
    if (format == PictureFormat::Jpeg) return std::nullopt;
    return format;
}

// Decodes standard input as `format` and writes the reply; the exit code.
int DecodeStandardInput(PictureFormat format) {
    const std::optional<HelperInput> input = ReadHelperInput();
    if (!input) return kHelperExitIo;
    const QByteArray bytes =
        QByteArray::fromRawData(input->data(), static_cast<qsizetype>(input->size()));
    return DecodeToReply(format, bytes, WriteHelperOutput) ? 0 : kHelperExitIo;
}

// Text in a metafile needs Qt's fonts, which need a QGuiApplication, on the offscreen
// platform. It is made before the sandbox: making one looks for the runtime folder, and
// creates it when it is missing, which the sandbox forbids. Its fonts are not loaded until a
// metafile's text is drawn, after the conversion: the EMF converter shuts fontconfig down
// after each text record, which Qt must not meet half-way.
std::unique_ptr<QGuiApplication> MakeApplication(char* program) {
    static int argc = 1;
    static char* argv[] = {program, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

// Where Qt's plugins are, for the sandbox's file rules: below /usr on Debian, but a Qt
// installed elsewhere or QT_PLUGIN_PATH may name other folders. Asked before a QGuiApplication
// is made, which would add the program's own folder.
std::vector<std::string> QtFolders() {
    std::vector<std::string> folders;
    for (const QString& folder : QCoreApplication::libraryPaths())
        folders.push_back(folder.toStdString());
    return folders;
}

int Serve(char* program) {
    int type = 0;
    socklen_t size = sizeof type;
    if (getsockopt(kServerSocketFd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 ||
        type != SOCK_SEQPACKET) {
        std::fprintf(stderr, "%s serve: descriptor %d is not the loader's socket\n", program,
                     kServerSocketFd);
        return kHelperExitUsage;
    }
    // Nothing else the starting process may have left open stays open here.
    close_range(kServerSocketFd + 1, ~0U, 0);
    PrepareDecoders();
    const std::vector<std::string> readable = QtFolders();
    // Made once, here: the children share it from the fork on.
    const std::unique_ptr<QGuiApplication> app = MakeApplication(program);
    return RunDecoderServer(kServerSocketFd, readable, [](uint8_t number) {
        const std::optional<PictureFormat> format = OwnFormat(FormatFromNumber(number));
        return format ? DecodeStandardInput(*format) : kHelperExitUsage;
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "serve") == 0) return Serve(argv[0]);
    if (const int failed = BeginPictureHelper()) return failed;
    const std::optional<PictureFormat> format =
        argc == 2 ? OwnFormat(FormatFromName(argv[1])) : std::nullopt;
    if (!format) {
        std::fprintf(stderr, "usage: %s icon|wmf|emf < FILE > REPLY\n"
                             "       %s serve   (the loader's decoding server)\n",
                     argv[0], argv[0]);
        return kHelperExitUsage;
    }
    // What the decoders load from disk at their first use, before the mounts turn read-only;
    // then the namespaces while this is one thread (without them the filter and the file rules
    // still hold: the decoding server says so in the log, once), and the sandbox.
    PrepareDecoders();
    const std::vector<std::string> readable = QtFolders();
    std::unique_ptr<QGuiApplication> app;
    if (*format != PictureFormat::Icon) app = MakeApplication(argv[0]);
    SandboxNamespaces();
    if (!EnterSandbox(readable)) return kHelperExitSandbox;
    EndHelper(DecodeStandardInput(*format));
}
