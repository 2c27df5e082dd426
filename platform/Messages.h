#pragma once

#include <functional>
#include <string>

// The program's own checks report through ShowMessage and then carry on.
// The window installs a handler that shows a modal box; tests install one that records.
// With no handler installed the text goes to standard error.
using MessageHandler = std::function<void(const std::string& text)>;

// Shows one message (UTF-8) through the installed handler and returns when it is done.
void ShowMessage(const std::string& text);

// Installs `handler` (an empty one restores the default) and returns the previous handler.
MessageHandler SetMessageHandler(MessageHandler handler);
