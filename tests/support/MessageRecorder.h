#pragma once

#include "Messages.h"

#include <string>
#include <utility>
#include <vector>

// Records every ShowMessage text while it lives, and restores the previous handler after.
class MessageRecorder {
public:
    MessageRecorder()
        : previous_(SetMessageHandler([this](const std::string& text) { texts.push_back(text); })) {}
    ~MessageRecorder() { SetMessageHandler(std::move(previous_)); }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    std::vector<std::string> texts;

private:
    MessageHandler previous_;
};
