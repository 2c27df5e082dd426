#pragma once

#include "DecisionText.h"
#include "Dialogs.h"
#include "PrecKelvf.h"
#include "TArray.h"
#include "ui_MainUnit.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct NetParams;
struct TLastSearch;
class TDecisionForm;
class TSweepForm;

// The four lines of the build report for a network built as `built` from `count` pictures.
QStringList NetReport(const NetParams& built, int32_t count);

// The main window: the picture list (the database), the input panel with its noise controls,
// the result panel, and the two control states "stale" (build allowed) and "built" (noise and
// search allowed).
class TForm1 : public QWidget {
    Q_OBJECT
public:
    // `dialogs` answers every dialog and box; by default the real Qt ones over this window.
    // Runs FormCreate at the end, so the list is read from "file_list.lst" before the window
    // is first shown.
    explicit TForm1(std::unique_ptr<DialogProvider> dialogs = nullptr, QWidget* parent = nullptr);
    ~TForm1() override;

    Ui::TForm1 ui;

    // Built state: CreateNet disabled, then NoiseBut and CalcBut enabled (once the chosen
    // picture is in the input panel, see EnableSteps). The network is new, so no search of it
    // has run yet: WhyBut is disabled.
    void ShowNetBuilt();
    // Stale state: CreateNet enabled, then NoiseBut and CalcBut disabled. The list changed, so
    // the last search no longer speaks of it: WhyBut is disabled.
    void ShowNetStale();

    // The event handlers. Each may throw the platform's errors; Run shows them.
    void AddButClick();
    void DelButClick();
    void FileLBClick();
    void NoiseButClick();
    void LoadButClick();
    void SaveButClick();
    void FormCreate();
    void FormDestroy();
    void CreateNetClick();
    void CalcButClick();
    void Button1Click();
    void Button2Click();
    // Opens the window «Как сеть нашла ответ» (non-modal) on the last search.
    void WhyButClick();
    // Opens the window «Проверка сети» (non-modal) on the network built.
    void SweepButClick();

    // Runs a handler as the window's events do: an error that escapes it ends it and is shown
    // in the application's error box.
    void Run(void (TForm1::*handler)());

    // The list's entries, byte for byte, in list order.
    std::vector<std::string> Entries() const;
    // Entry `index`; throws ListIndexError when the list has no such entry.
    std::string Entry(int32_t index) const;
    // The position of the selected entry, or -1 when none is selected.
    int32_t SelectedIndex() const;

    DialogProvider& Dialogs() { return *dialogs_; }

    // The classifier, made by FormCreate and disposed of by FormDestroy.
    std::unique_ptr<TPrecKelv> Net;
    // The query: written only by the noise step, always with the N of that moment.
    TArray InputVector;
    // The position of the entry the user chose last; written only by FileLBClick.
    int32_t SelectedPhoto = 0;

    // The last search of the network as it stands, with its whole decision; null before any
    // search, and again after every build and every change of the list.
    std::shared_ptr<const TLastSearch> LastSearch;
    // The window «Как сеть нашла ответ», owned by this window; hidden until WhyBut opens it.
    TDecisionForm* DecisionForm = nullptr;
    // The window «Проверка сети», owned by this window. A change of the list stops its run.
    TSweepForm* SweepForm = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Replaces the entries without running FileLBClick; no entry is selected afterwards.
    void SetEntries(const std::vector<std::string>& entries);
    // Appends one entry without touching the selection.
    void AppendEntry(const std::string& entry);
    // The fonts and colours that the form file cannot express (pixel sizes, palette roles).
    void ApplyLook();
    // NoiseBut and CalcBut: enabled in the built state while no chosen picture is on its way
    // into the input panel.
    void EnableSteps();
    // Loads `path` into `view` (TPictureView::Load) and runs `then` once it shows, at once or
    // when its helper has decoded it; an error, at once or later, goes to the error box with
    // the file named.
    void ShowPicture(TPictureView& view, const std::string& path, std::function<void()> then);
    // FileLBClick on each change of the selection made by the user, to none included.
    void FileLBSelectionChanged();
    // FileLBClick on a click on the entry that is already selected (it reloads the picture).
    void FileLBItemClicked(QListWidgetItem* item);
    // Keeps `search` as the last search: WhyBut opens it, and an open explanation shows it.
    void KeepSearch(std::shared_ptr<const TLastSearch> search);
    // Drops the last search; the explanation says `why` it is empty.
    void ForgetSearch(const QString& why);

    std::unique_ptr<DialogProvider> dialogs_;
    // The spoiled picture the query was made from at the last noise step.
    QImage queryPicture_;
    // Which picture the input panel holds (-1: none) and the noise laid on it since it was
    // chosen; what the query was made of at the last noise step.
    QueryOrigin panelOrigin_;
    QueryOrigin queryOrigin_;
    // The bounds N was made of at the last build.
    int32_t widthBound_ = 0;
    int32_t heightBound_ = 0;
    // The entries of the last build that ran to its end.
    std::shared_ptr<const std::vector<std::string>> builtEntries_;
    // Whether the selection changed since the last mouse press in the list.
    bool selectionChangedSincePress_ = false;
    // Whether the network is built (the last build ran to its end and the list has not changed).
    bool netBuilt_ = false;
    // Whether the list changed since the choice whose picture is on its way.
    bool choiceOnOldList_ = false;
};
