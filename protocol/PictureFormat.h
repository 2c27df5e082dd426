#pragma once

// The picture kinds the loader hands to a decoding child, and how the protocol names them: the
// helper's argument ("jpeg", "icon", "wmf", "emf") and the number in a request to the server.

#include <cstdint>
#include <optional>
#include <string_view>

enum class PictureFormat { Jpeg, Icon, Wmf, Emf };

// The helper's argument that names a format, and back.
const char* FormatName(PictureFormat format);
std::optional<PictureFormat> FormatFromName(std::string_view name);

// The number of a format in a request to the decoding server, and back.
uint8_t FormatNumber(PictureFormat format);
std::optional<PictureFormat> FormatFromNumber(uint8_t number);
