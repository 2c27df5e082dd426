// Fuzz target: any bytes cut into list entries give entries without line ends or NUL, and
// writing those entries and reading them back gives the same entries.

#include "FuzzTarget.h"
#include "ListFile.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> entries = ParseListText(text);
    for (const std::string& entry : entries)
        if (entry.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) std::abort();
    if (ParseListText(FormatListText(entries)) != entries) std::abort();
    return 0;
}
