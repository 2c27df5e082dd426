#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The picture list file: plain text, one entry per line. Entries are byte strings and
// round-trip byte for byte whatever the locale.

// Cuts `text` into entries: CR LF, a lone CR or a lone LF ends a line; a NUL byte ends the
// text; a line end at the very end adds no empty entry.
std::vector<std::string> ParseListText(std::string_view text);

// The bytes a list file holds: every entry followed by CR LF.
std::string FormatListText(const std::vector<std::string>& entries);

// The longest entry a list file may hold, in bytes: a path no longer than the system's own
// limit on one (PATH_MAX).
inline constexpr size_t kMaxListEntryBytes = 4096;

// Reads a list file. Throws FileOpenError ("Cannot open file <path>") when it cannot be
// opened or read or is no regular file; PlatformError "List file is too large: <path>" for a
// file above 64 MiB (from its length, unread) and "List file line <n> is longer than 4096
// bytes: <path>" for the first line (counted from 1, as ParseListText cuts lines) that is.
std::vector<std::string> LoadListFile(const std::string& path);

// Writes a list file, replacing an existing one only once the new content is complete.
// Throws FileCreateError ("Cannot create file <path>") when it cannot be written; an existing
// file is then left whole.
void SaveListFile(const std::string& path, const std::vector<std::string>& entries);

// `entry`, a path read relative to `currentFolder`, as a list file saved in `listFolder` must
// hold it to name the same file when read relative to that folder: the path from the folder
// when the file lies in it or below it, else the absolute path (an absolute entry unchanged).
// Folders are compared as the file system resolves them, so a folder reached through a
// symbolic link is still the same folder; the file's own name is kept even when it is a link.
// An empty entry names nothing and stays empty. Both folders are absolute.
std::string EntryForListIn(const std::string& entry, const std::filesystem::path& currentFolder,
                           const std::filesystem::path& listFolder);
