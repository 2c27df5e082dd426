#pragma once

#include "Dialogs.h"

#include <QString>

#include <deque>
#include <optional>
#include <string>
#include <vector>

// Answers the window's dialogs from queues filled by the test (an empty queue cancels) and
// records every box instead of showing it.
class FakeDialogs : public DialogProvider {
public:
    struct Box {
        QString title;
        QString text;
    };

    std::deque<std::optional<std::vector<std::string>>> pictureAnswers;
    std::deque<std::optional<std::string>> loadAnswers;
    std::deque<std::optional<std::string>> saveAnswers;

    std::vector<QString> messages;
    std::vector<Box> errors;

    std::optional<std::vector<std::string>> RunOpenPictures() override { return Next(pictureAnswers); }
    std::optional<std::string> RunLoadList() override { return Next(loadAnswers); }
    std::optional<std::string> RunSaveList() override { return Next(saveAnswers); }
    void ShowMessageBox(const QString& text) override { messages.push_back(text); }
    void ShowErrorBox(const QString& title, const QString& text) override {
        errors.push_back({title, text});
    }

private:
    template <typename T>
    static std::optional<T> Next(std::deque<std::optional<T>>& answers) {
        std::optional<T> answer;
        if (!answers.empty()) {
            answer.swap(answers.front());
            answers.pop_front();
        }
        return answer;
    }
};
