/*
 * Maps each picture format to its helper argument and back through one table. The protocol number
 * is the enumerator's own value. Lookups that find nothing give an empty name or no value.
 */
#include "PictureFormat.h"

namespace {

constexpr struct {
    PictureFormat format;
    const char* name;
} kNames[] = {
    {PictureFormat::Jpeg, "jpeg"},
    {PictureFormat::Icon, "icon"},
    {PictureFormat::Wmf, "wmf"},
    {PictureFormat::Emf, "emf"},
};

}  // namespace

const char* FormatName(PictureFormat format) {
    for (const auto& entry : kNames)
        if (entry.format == format) return entry.name;
    return "";
}

std::optional<PictureFormat> FormatFromName(std::string_view name) {
    for (const auto& entry : kNames)
        if (name == entry.name) return entry.format;
    return std::nullopt;
}

uint8_t FormatNumber(PictureFormat format) { return static_cast<uint8_t>(format); }

std::optional<PictureFormat> FormatFromNumber(uint8_t number) {
    // Going through the table turns away numbers that name no format, such as 4.
    for (const auto& entry : kNames)
        if (number == FormatNumber(entry.format)) return entry.format;
    return std::nullopt;
}
