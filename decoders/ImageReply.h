#pragma once

// The Qt decoders' reply: a decoded QImage sent back as the loader reads it.

#include "ReplyWriter.h"

#include <QImage>

// The picture in a layout a reply can carry (converted when its own is not one of them).
QImage InReplyLayout(const QImage& image);

// Sends the reply of a picture through `write`, header first, then row after row; `write`
// returns false when it cannot go on, and so does this. `image` must be in a reply layout.
bool WritePictureReply(const QImage& image, const ReplyWrite& write);
