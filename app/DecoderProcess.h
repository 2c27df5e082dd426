#pragma once

#include "PictureDecoding.h"

#include <QByteArray>
#include <QImage>

#include <string>

// The picture loader's side of the helper processes that decode a JPEG, icon or metafile
// picture: one helper per picture, limited in CPU time and address space (see
// PictureLimits.h), its reply checked before anything of it is used.

// The two helper programs: parcept-decode-jpeg, which links no Qt and so starts quickly, for
// JPEG files, and parcept-decode, with Qt and the metafile libraries, for the other kinds.
enum class DecoderHelper { Pictures, Jpeg };
DecoderHelper HelperFor(PictureFormat format);
const char* HelperProgramName(DecoderHelper helper);

// Where a helper is: the path given here when one was given (tests do), else its program name
// in the folder of the running program.
void SetPictureDecoderPath(DecoderHelper helper, const std::string& path);
std::string PictureDecoderPath(DecoderHelper helper);

// Decodes `bytes` as `format` in a helper and gives the picture (null for a picture of no
// pixels). Throws what the decoder would: the kind's InvalidGraphicError ("JPEG error #<code>",
// "Icon image is not valid", "Metafile is not valid") also for a helper that crashes, ends
// with an error or replies with anything malformed ("JPEG error #0" for a JPEG, for which
// libjpeg gave no code), and OutOfMemoryError for a picture beyond the limits or a helper
// stopped by its CPU-time limit or by the wait for its reply. FileOpenError names the helper
// when it cannot be started.
QImage DecodeInHelper(PictureFormat format, const QByteArray& bytes);
