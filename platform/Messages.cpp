/*
 * Holds one process-wide handler, made on first use; ShowMessage hands text to it, or writes the
 * text and a newline to standard error when none is set.
 */
#include "Messages.h"

#include <cstdio>
#include <utility>

namespace {
MessageHandler& CurrentHandler() {
    static MessageHandler handler;
    return handler;
}
}  // namespace

void ShowMessage(const std::string& text) {
    if (const MessageHandler& handler = CurrentHandler()) {
        handler(text);
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

MessageHandler SetMessageHandler(MessageHandler handler) {
    return std::exchange(CurrentHandler(), std::move(handler));
}
