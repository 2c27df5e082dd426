#include "DecoderFuzz.h"

#include "PictureLimits.h"
#include "ReplyReader.h"

#include <QByteArray>

#include <cstdlib>
#include <optional>

#include <jpeglib.h>
#include <jerror.h>

void FuzzReply(PictureFormat format, const std::function<bool(const ReplyWrite&)>& decode) {
    ReplyReader reader;
    // The reply goes straight to the reader, piece by piece, as it would through the pipe.
    const bool sent = decode([&](const char* piece, size_t length) {
        return reader.Feed(piece, length);
    });
    if (!sent) std::abort();  // the loader refused what the helper made
    const std::optional<PictureReply> reply = reader.Finish();
    if (!reply) std::abort();
    switch (reply->status) {
    case ReplyStatus::Picture:
        if (!FitsPictureLimits(reply->image.width(), reply->image.height())) std::abort();
        break;
    case ReplyStatus::Invalid:
        // Only a JPEG's error has a code, and it is one of libjpeg's.
        if (format == PictureFormat::Jpeg ? reply->code <= 0 || reply->code >= JMSG_LASTMSGCODE
                                          : reply->code != 0)
            std::abort();
        break;
    case ReplyStatus::OutOfMemory: break;
    }
}

void FuzzDecodeToReply(PictureFormat format, const uint8_t* data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data),
                                                     static_cast<qsizetype>(size));
    FuzzReply(format, [&](const ReplyWrite& write) { return DecodeToReply(format, bytes, write); });
}
