#pragma once

// The picture loader's side of the helper processes that decode a JPEG, icon or metafile
// picture: a process of its own for each picture, limited in CPU time and address space (see
// PictureLimits.h), its reply checked before anything of it is used. A JPEG goes to a helper
// started for it; an icon or metafile to a fresh child of the decoding server, parcept-decode
// started once (DecoderServer.h), or to a helper started for it when the server cannot take it
// (it cannot be started, or is busy with a picture of another thread).

#include "PictureFormat.h"

#include <QImage>

#include <functional>
#include <string>

#include <sys/types.h>

class DecodeCancel;

// The two helper programs: parcept-decode-jpeg, which links no Qt and so starts quickly, for
// JPEG files, and parcept-decode, with Qt and the metafile libraries, for the other kinds.
enum class DecoderHelper { Pictures, Jpeg };
DecoderHelper HelperFor(PictureFormat format);
const char* HelperProgramName(DecoderHelper helper);

// Where a helper is: the path given here when one was given (tests do), else
// HelperPathFrom(the folder of the running program).
void SetPictureDecoderPath(DecoderHelper helper, const std::string& path);
std::string PictureDecoderPath(DecoderHelper helper);
// Where `helper` is for a window whose program lies in `programFolder`: in the folder the
// helpers are installed to, found from there by the path of the installed layout (so an
// installed tree that is moved keeps working), when it is there; else beside the window, as in
// the build tree.
std::string HelperPathFrom(const std::string& programFolder, DecoderHelper helper);

// Decodes the regular file open at `picture` (all of it, whatever its position; it stays open)
// as `format` in a helper and gives the picture (null for a picture of no pixels). Each child
// reads a copy the kernel makes (ChildInput): the file's bytes never pass through this
// process. Throws what the decoder would: the kind's InvalidGraphicError ("JPEG error #<code>",
// "Icon image is not valid", "Metafile is not valid") also for a helper that crashes, ends
// with an error or replies with anything malformed ("JPEG error #0" for a JPEG, for which
// libjpeg gave no code), and OutOfMemoryError for a picture beyond the limits or a helper
// stopped by its CPU-time limit or by the wait for its reply (one wait per picture,
// kDecoderWaitMilliseconds, whether the server or a helper started for it answers). FileOpenError names the helper
// when it cannot be started. Once `cancel` (when given) is raised, from any thread, the child
// is killed at once and DecodingAbandoned is thrown instead of anything of the picture.
QImage DecodeInHelper(PictureFormat format, int picture, const DecodeCancel* cancel = nullptr);

// The functions below wait for an icon or metafile that the server is decoding on another
// thread (PictureLoader's): the window calls them only before it shows pictures.

// Starts the decoding server now, so that its libraries load while the program starts rather
// than when the first icon or metafile is shown; without it the first one starts the server.
void StartDecodingServer();
// Ends the decoding server and waits for it (the next icon or metafile starts another). The
// server also ends when this program does.
void StopDecodingServer();
// The decoding server's process; 0 when none runs.
pid_t DecodingServerPid();
// Whether icons and metafiles go to the decoding server (the default) or each to a helper
// started for it, as JPEG files do; for measuring one against the other.
void UseDecodingServer(bool use);
// Calls `started` with the server's process and that of each picture's child in it once the
// child runs, before its reply is read (for tests; an empty function calls nothing). It is
// called with the server in use: it must not call the functions above.
void SetDecodingChildStarted(std::function<void(pid_t server, pid_t child)> started);
