#pragma once

#include <QString>

#include <functional>
#include <string>

class DialogProvider;
class QCoreApplication;

// The application's title from the program file's path: the file name without its folder, cut
// before its first '.', every character after the first in lower case ("C:/x/DEMO.EXE" -> "Demo").
QString ApplicationTitle(const QString& programPath);

// The title of the running program (from its own file path).
QString ApplicationTitle();

// Makes Qt's own texts (the standard dialogs, their buttons and boxes) Russian, like the rest of
// the window, from Qt's installed translation "qtbase_ru". False when it is not installed; the
// program then goes on with Qt's English texts.
bool InstallQtRussian(QCoreApplication& app);

// The most characters the window shows of one text that may hold a path or a list entry.
inline constexpr qsizetype kShownCharacters = 1024;

// `text` as the window shows it: whole when it has at most kShownCharacters characters, else
// its start and its end (where a file's name is) with "…" between, kShownCharacters in all.
// A character of two UTF-16 units is never split.
QString ShownText(const QString& text);

// The error box's text: ShownText of `message` with a full stop added when its last character
// sorts after '.' ("Cannot open file a.lst" -> "Cannot open file a.lst."; "Done." and "Why?"
// stay).
QString ErrorBoxText(const std::string& message);

// The error box's second line for an error about the file `path`: the full path of the file
// (a relative one resolved against the current folder, where it was looked for), ShownText.
QString FileDetailText(const std::string& path);

// Runs `work`; an error that escapes it comes out as a FileError about `path`, so the error
// box can say which file failed.
void ForFile(const std::string& path, const std::function<void()>& work);

// Runs one event handler. An error that escapes it ends the handler at the failing step and is
// shown in the application's error box (stop icon, the application's title); a FileError adds
// its file's path as the box's second line. Then the program goes on. An allocation failure is
// reported as "Out of memory".
void RunHandler(DialogProvider& dialogs, const std::function<void()>& handler);
