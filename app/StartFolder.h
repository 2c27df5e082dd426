#pragma once

#include <QString>

// Where the window starts when the desktop's menu starts it (parcept --from-menu). From a
// terminal the window reads "file_list.lst" of the current folder, and says so in a box when
// there is none; a menu starts it in the user's home, which as a rule has no list, so a first
// start from the menu would greet a new user with an error and an empty list.

// The sample database installed with the program: `programFolder`/PARCEPT_DATA_FROM_BIN/samples.
// In the build tree that path leads to the source tree's samples (the build makes it so).
QString InstalledSamplesFolder(const QString& programFolder);

// The user's own copy of the sample database: "parcept/samples" in the user's data folder
// (XDG_DATA_HOME, as a rule ~/.local/share).
QString UserSamplesFolder();

// When the current folder has no "file_list.lst", makes `userSamples` current, first copying
// into it every file of `installedSamples` that it lacks when it has no "file_list.lst" of its
// own (so the user's changes to the copy are kept, and a list the user removed comes back).
// The copies are the user's to change. Returns the folder made current, or an empty string
// when the current folder stays: it has a list, or the copy cannot be made (then the window
// reports the missing list as it does from a terminal).
QString EnterMenuStartFolder(const QString& installedSamples, const QString& userSamples);
