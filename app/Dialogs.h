#pragma once

#include "Picture.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QFileDialog;
class QProgressDialog;
class QWidget;

// Shows how far a long piece of work has come, with a way for the user to stop it.
class ProgressReporter {
public:
    virtual ~ProgressReporter() = default;
    // `done` of `total` steps are finished; false when the user asked to stop.
    virtual bool Step(size_t done, size_t total) = 0;
    // The work goes on with another stage, described by `label` as StartProgress's is; its steps
    // are counted from the start again.
    virtual void NextStage(const QString& label) = 0;
};

// Everything the main window asks the user through a modal dialog or box. The window talks to
// this interface only, so tests can answer in place of the user.
class DialogProvider {
public:
    virtual ~DialogProvider() = default;

    // The picture dialog: the full paths of the chosen files in the dialog's order, or nothing
    // when the user cancels.
    virtual std::optional<std::vector<std::string>> RunOpenPictures() = 0;
    // The list-file open dialog: the one chosen path (it need not exist), or nothing on cancel.
    virtual std::optional<std::string> RunLoadList() = 0;
    // The list-file save dialog: the chosen path, or nothing on cancel.
    virtual std::optional<std::string> RunSaveList() = 0;
    // A modal box with `text` and an OK button; returns when the user closes it.
    virtual void ShowMessageBox(const QString& text) = 0;
    // A modal box with the stop icon, `title` as caption, `text` and an OK button; `detail`,
    // when not empty, is its second line (the path of the file the error is about).
    virtual void ShowErrorBox(const QString& title, const QString& text, const QString& detail) = 0;
    // Progress of a piece of work described by `label` ("%1" and "%2" stand for the steps done
    // and their total). It is shown only when the work lasts more than a moment, and goes
    // away when the reporter is destroyed.
    virtual std::unique_ptr<ProgressReporter> StartProgress(const QString& label) = 0;
};

// One choice of a file dialog's filter: the text the user sees and the patterns it matches.
struct FileFilter {
    QString text;
    QStringList patterns;
    bool operator==(const FileFilter&) const = default;
};

// The picture dialog's choices for `kinds` (given in the order of registration): "All" with
// every pattern first when there is more than one kind, then one choice per kind, the kind
// registered last first. Each is shown as "<description> (<pattern>)".
std::vector<FileFilter> PictureFilters(const std::vector<PictureKindInfo>& kinds);

// The real dialogs and boxes, modal over `parent`. Each file dialog reopens with the filter
// choice and the file (and so the folder) of its last OK.
class QtDialogProvider : public DialogProvider {
public:
    // The picture filter is taken from the loader's kinds known at this moment.
    explicit QtDialogProvider(QWidget* parent);

    std::optional<std::vector<std::string>> RunOpenPictures() override;
    std::optional<std::string> RunLoadList() override;
    std::optional<std::string> RunSaveList() override;
    void ShowMessageBox(const QString& text) override;
    void ShowErrorBox(const QString& title, const QString& text, const QString& detail) override;
    std::unique_ptr<ProgressReporter> StartProgress(const QString& label) override;

private:
    // What a file dialog keeps from its last OK.
    struct Memory {
        int filterIndex = 0;
        QString file;
    };
    // Runs `dialog` with `filters` and `memory`; the chosen files on OK (and `memory` updated).
    std::optional<QStringList> Run(QFileDialog& dialog, const std::vector<FileFilter>& filters,
                                   Memory& memory);

    QWidget* parent_;
    std::vector<FileFilter> pictureFilters_;
    Memory opDlg_;
    Memory loadDlg_;
    Memory saveDlg_;
};
