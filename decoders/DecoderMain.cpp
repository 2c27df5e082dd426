// parcept-decode: the helper that decodes icon and metafile pictures for the picture loader
// (JPEG files go to parcept-decode-jpeg, which starts faster). It runs in one of two ways:
//
//   parcept-decode icon|wmf|emf < FILE > REPLY
//       decodes one picture: the file's bytes come on standard input and the reply
//       (protocol/ReplyHeader.h) goes to standard output. It limits its own CPU time and address space
//       first, so that a file that makes a library run away ends here, not in the window.
//   parcept-decode serve
//       the decoding server (DecoderServer.h) on the socket at descriptor 3: a fresh child
//       per picture, which limits itself and then does what the first way does.

#include "DecoderServer.h"
#include "HelperProcess.h"
#include "PictureDecoding.h"
#include "ServerProtocol.h"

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
int DecodeStandardInput(PictureFormat format, char* program) {
    const std::optional<std::vector<char>> input = ReadHelperInput();
    if (!input) return kHelperExitIo;
    const QByteArray bytes =
        QByteArray::fromRawData(input->data(), static_cast<qsizetype>(input->size()));

    // Text in a metafile needs Qt's fonts, which need a QGuiApplication. It is made after the
    // conversion, which is done with fontconfig by then (the EMF converter shuts fontconfig
    // down after each text record, which Qt must not meet half-way), and only when there is
    // text, since starting it costs more than a small picture's whole decoding.
    std::unique_ptr<QGuiApplication> app;
    int appArgc = 1;
    char* appArgv[] = {program, nullptr};
    const auto beforeRender = [&](const MetafileSvg& metafile) {
        if (app || !metafile.svg.contains("<text")) return;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(appArgc, appArgv);
    };
    return DecodeToReply(format, bytes, WriteHelperOutput, beforeRender) ? 0 : kHelperExitIo;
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
    return RunDecoderServer(kServerSocketFd, [program](uint8_t number) {
        const std::optional<PictureFormat> format = OwnFormat(FormatFromNumber(number));
        return format ? DecodeStandardInput(*format, program) : kHelperExitUsage;
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "serve") == 0) return Serve(argv[0]);
    if (!LimitHelper()) return kHelperExitLimits;
    const std::optional<PictureFormat> format =
        argc == 2 ? OwnFormat(FormatFromName(argv[1])) : std::nullopt;
    if (!format) {
        std::fprintf(stderr, "usage: %s icon|wmf|emf < FILE > REPLY\n"
                             "       %s serve   (the loader's decoding server)\n",
                     argv[0], argv[0]);
        return kHelperExitUsage;
    }
    return DecodeStandardInput(*format, argv[0]);
}
