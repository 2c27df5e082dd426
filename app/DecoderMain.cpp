// parcept-decode: the helper process that decodes one icon or metafile picture for the picture
// loader (JPEG files go to parcept-decode-jpeg, which starts faster; this one takes them too).
// Its argument names the format; the file's bytes come on standard input and the reply
// (ReplyWriter.h) goes to standard output. It limits its own CPU time and address space first,
// so that a file that makes a library run away ends here, not in the window.

#include "HelperProcess.h"
#include "PictureDecoding.h"

#include <QGuiApplication>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

int main(int argc, char** argv) {
    if (!LimitHelper()) return kHelperExitLimits;
    const std::optional<PictureFormat> format =
        argc == 2 ? FormatFromName(argv[1]) : std::nullopt;
    if (!format) {
        std::fprintf(stderr, "usage: %s jpeg|icon|wmf|emf < FILE > REPLY\n", argv[0]);
        return kHelperExitUsage;
    }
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
    const auto beforeRender = [&](const MetafileSvg& metafile) {
        if (app || !metafile.svg.contains("<text")) return;
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(appArgc, argv);
    };
    return DecodeToReply(*format, bytes, WriteHelperOutput, beforeRender) ? 0 : kHelperExitIo;
}
