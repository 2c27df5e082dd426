#pragma once

#include "Dialogs.h"

#include <QString>

#include <deque>
#include <memory>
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
        QString detail;
    };

    std::deque<std::optional<std::vector<std::string>>> pictureAnswers;
    std::deque<std::optional<std::string>> loadAnswers;
    std::deque<std::optional<std::string>> saveAnswers;

    std::vector<QString> messages;
    std::vector<Box> errors;
    // Every progress step reported, as (done, total), and as the text the progress shows then;
    // the user "cancels" at step `cancelAtStep` (counted from 1), never when it is 0.
    std::vector<std::pair<size_t, size_t>> progressSteps;
    std::vector<QString> progressTexts;
    size_t cancelAtStep = 0;

    std::optional<std::vector<std::string>> RunOpenPictures() override { return Next(pictureAnswers); }
    std::optional<std::string> RunLoadList() override { return Next(loadAnswers); }
    std::optional<std::string> RunSaveList() override { return Next(saveAnswers); }
    void ShowMessageBox(const QString& text) override { messages.push_back(text); }
    void ShowErrorBox(const QString& title, const QString& text, const QString& detail) override {
        errors.push_back({title, text, detail});
    }
    std::unique_ptr<ProgressReporter> StartProgress(const QString& label) override {
        return std::make_unique<Progress>(*this, label);
    }

private:
    class Progress : public ProgressReporter {
    public:
        Progress(FakeDialogs& owner, const QString& label) : owner_(owner), label_(label) {}
        bool Step(size_t done, size_t total) override {
            owner_.progressSteps.emplace_back(done, total);
            owner_.progressTexts.push_back(label_.arg(done).arg(total));
            return owner_.progressSteps.size() != owner_.cancelAtStep;
        }
        void NextStage(const QString& label) override { label_ = label; }

    private:
        FakeDialogs& owner_;
        QString label_;
    };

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
