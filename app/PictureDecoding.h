#pragma once

#include "MetafileDecoder.h"
#include "ReplyWriter.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

// The picture kinds decoded by the helper processes, and the helpers' work: one picture from
// its bytes to a reply (ReplyWriter.h). A JPEG goes to its own helper, parcept-decode-jpeg,
// which links no Qt; the others go to parcept-decode.

enum class PictureFormat { Jpeg, Icon, Wmf, Emf };

// The helper's argument that names a format ("jpeg", "icon", "wmf", "emf"), and back.
const char* FormatName(PictureFormat format);
std::optional<PictureFormat> FormatFromName(std::string_view name);

// The number of a format in a request to the decoding server, and back.
uint8_t FormatNumber(PictureFormat format);
std::optional<PictureFormat> FormatFromNumber(uint8_t number);

// Loads what the decoders would load at their first use (Qt's icon reader), reading no
// picture: the decoding server does it once, so that its children find it done.
void PrepareDecoders();

// Decodes `bytes` as `format` and sends the reply through `write` (see WritePictureReply):
// the picture, or the error the decoder gives (a JPEG's with its code, by WriteJpegReply), or
// out of memory. `beforeRender` runs between a metafile's conversion and its drawing. False
// when `write` could not send everything.
bool DecodeToReply(PictureFormat format, const QByteArray& bytes, const ReplyWrite& write,
                   const std::function<void(const MetafileSvg&)>& beforeRender = {});
