#pragma once

// The work of parcept-decode's children: one icon or metafile from its bytes to a reply. A JPEG
// goes to the other helper, parcept-decode-jpeg, which links no Qt (JpegDecoder.h).

#include "MetafileDecoder.h"
#include "PictureFormat.h"
#include "ReplyWriter.h"

#include <QByteArray>

// Loads what the decoders would load at their first use (Qt's icon reader) and brings
// fontconfig's caches up to date, reading no picture, before the sandbox: the decoding server
// does it once, so that its children find it done.
void PrepareDecoders();

// Decodes `bytes` as `format` (an icon or a metafile) and sends the reply through `write` (see
// WritePictureReply): the picture, the error the decoder gives, or out of memory; a JPEG, which
// is not decoded here, is not a valid picture. False when `write` could not send everything.
bool DecodeToReply(PictureFormat format, const QByteArray& bytes, const ReplyWrite& write);
