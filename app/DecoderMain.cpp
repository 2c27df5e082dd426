// parcept-decode: the helper process that decodes one JPEG, icon or metafile picture for the
// picture loader. Its argument names the format; the file's bytes come on standard input and
// the reply (PictureReply.h) goes to standard output. It limits its own CPU time and address
// space first, so that a file that makes a library run away ends here, not in the window.

#include "PictureDecoding.h"
#include "PictureLimits.h"

#include <QGuiApplication>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>

#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define PARCEPT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PARCEPT_ADDRESS_SANITIZER 1
#endif
#endif

namespace {

// Exit codes besides 0; the loader treats every one as a helper that failed.
constexpr int kExitUsage = 2;
constexpr int kExitLimits = 3;
constexpr int kExitIo = 4;

bool SetLimit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit limit{soft, hard};
    return setrlimit(resource, &limit) == 0;
}

// The CPU limit stops the helper with SIGXCPU, and a second later with SIGKILL should it
// catch that; a crash or a stop leaves no core file behind. The address-space limit is left
// out under AddressSanitizer, which maps terabytes of shadow memory at start.
bool LimitSelf() {
    bool ok = SetLimit(RLIMIT_CPU, kDecoderCpuSeconds, kDecoderCpuSeconds + 1) &&
              SetLimit(RLIMIT_CORE, 0, 0);
#ifndef PARCEPT_ADDRESS_SANITIZER
    ok = ok && SetLimit(RLIMIT_AS, kDecoderAddressSpaceBytes, kDecoderAddressSpaceBytes);
#endif
    return ok;
}

// The whole of standard input, at most one byte more than the largest file the loader sends.
std::optional<QByteArray> ReadInput() {
    QByteArray bytes;
    constexpr qsizetype kChunk = 1 << 16;
    for (;;) {
        const qsizetype used = bytes.size();
        if (static_cast<size_t>(used) > TBitmap::kMaxPixelBytes) return std::nullopt;
        bytes.resize(used + kChunk);
        const ssize_t got = read(STDIN_FILENO, bytes.data() + used, kChunk);
        if (got < 0 && errno == EINTR) {
            bytes.resize(used);
            continue;
        }
        if (got < 0) return std::nullopt;
        bytes.resize(used + got);
        if (got == 0) return bytes;
    }
}

bool WriteAll(const char* data, size_t size) {
    while (size > 0) {
        const ssize_t put = write(STDOUT_FILENO, data, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!LimitSelf()) return kExitLimits;
    const std::optional<PictureFormat> format =
        argc == 2 ? FormatFromName(argv[1]) : std::nullopt;
    if (!format) {
        std::fprintf(stderr, "usage: %s jpeg|icon|wmf|emf < FILE > REPLY\n", argv[0]);
        return kExitUsage;
    }
    const std::optional<QByteArray> bytes = ReadInput();
    if (!bytes) return kExitIo;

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
    return DecodeToReply(*format, *bytes, WriteAll, beforeRender) ? 0 : kExitIo;
}
