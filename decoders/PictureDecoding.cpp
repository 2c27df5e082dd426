#include "PictureDecoding.h"

#include "Errors.h"
#include "IconDecoder.h"
#include "ImageReply.h"

#include <QBuffer>
#include <QImageReader>

#include <new>

#include <fontconfig/fontconfig.h>

namespace {

QImage Decode(PictureFormat format, const QByteArray& bytes) {
    switch (format) {
    case PictureFormat::Jpeg: break;  // the JPEG helper's work (JpegDecoder.h), not this one's
    case PictureFormat::Icon: return DecodeIcon(bytes);
    case PictureFormat::Wmf:
    case PictureFormat::Emf:
        return format == PictureFormat::Wmf ? RenderWmf(bytes) : RenderEmf(bytes);
    }
    throw InvalidGraphicError("unknown picture format");
}

}  // namespace

void PrepareDecoders() {
    // fontconfig writes a cache that is missing or out of date when it starts; the EMF
    // converter starts it again for each text record, inside the sandbox, where a write kills.
    // Started and stopped here, it finds every cache up to date there.
    if (FcInit()) FcFini();
    QBuffer nothing;
    nothing.open(QIODevice::ReadOnly);
    QImageReader reader(&nothing, "ico");
    reader.canRead();
}

bool DecodeToReply(PictureFormat format, const QByteArray& bytes, const ReplyWrite& write) {
    ReplyStatus status = ReplyStatus::Invalid;
    try {
        const QImage decoded = Decode(format, bytes);
        const QImage image = InReplyLayout(decoded);
        // A picture that could not be converted to a reply layout is out of memory.
        if (image.isNull() && !decoded.isNull()) throw OutOfMemoryError();
        return WritePictureReply(image, write);
    } catch (const InvalidGraphicError&) {
        status = ReplyStatus::Invalid;
    } catch (const OutOfMemoryError&) {
        status = ReplyStatus::OutOfMemory;
    } catch (const std::bad_alloc&) {
        status = ReplyStatus::OutOfMemory;
    }
    return WriteErrorReply(status, 0, write);
}
