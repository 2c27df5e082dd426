#pragma once

#include "Decision.h"
#include "DecisionText.h"
#include "PictureLoader.h"

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;

// A search as the window «Как сеть нашла ответ» shows it: its whole decision and what it was
// about.
struct TLastSearch {
    TDecision decision;
    // The position in the list the user had chosen when the search ran.
    int32_t chosen = 0;
    // The list the network was built from, which is the list at the search (any change of it
    // asks for a new build): entry k is the file of stored picture k. Shared by every search of
    // one build.
    std::shared_ptr<const std::vector<std::string>> entries;
    // The spoiled picture the query was made from; null when it came from no picture.
    QImage query;
    // Which picture that was, and the noise laid on it.
    QueryOrigin origin;
    // The bounds N was made of (N = widthBound x heightBound); 0 when not known.
    int32_t widthBound = 0;
    int32_t heightBound = 0;
};

// The window «Как сеть нашла ответ»: what the last search decided and why, down to the sums of
// the vote and whose scores filled them. Non-modal and resizable; it only reads the search it is
// given (the decision must have laid open the winners' bins and the chosen picture's). The listed
// pictures are loaded through the picture loader a few at a time while the window is shown, so
// hundreds of them never hold it up. Esc and Ctrl+W close it; it opens where it was last, within
// the screen.
class TDecisionForm : public QWidget {
    Q_OBJECT
public:
    // How many of the most alike pictures show at first, after one "more", and at most.
    static constexpr int kFirstShown = 5;
    static constexpr int kSecondShown = 20;
    static constexpr int kMostShown = 100;
    // How many of a bin's voters its table lists.
    static constexpr size_t kVotersListed = 10;
    // The settings key of the window's size and place.
    static constexpr const char* kGeometryKey = "DecisionForm/geometry";

    explicit TDecisionForm(QWidget* parent = nullptr);
    // Keeps the window's size and place when it goes while open.
    ~TDecisionForm() override;

    // Shows `search` (at once when the window is open, else when it opens next).
    void ShowSearch(std::shared_ptr<const TLastSearch> search);
    // Shows no search; `why` says why there is none.
    void ShowNoSearch(const QString& why);

    // The search shown, or null.
    const TLastSearch* Search() const { return search_.get(); }
    // The sentence at the top: what happened, or why there is nothing to show.
    QString Sentence() const;
    // How many of the most alike pictures are shown.
    int Shown() const { return shown_; }
    // True when every picture asked for so far has been loaded (or failed to load).
    bool PicturesLoaded() const { return pending_.empty() && !cardLoader_.Pending(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // A picture to put into a label once its file is loaded.
    struct Wanted {
        int32_t index;
        QPointer<QLabel> target;
        QSize box;
    };

    void Rebuild();
    QWidget* MakePictures();
    QWidget* MakeAlike();
    QWidget* MakeVote();
    // Code position j: its sentence, its chart and the tables of its open bins.
    QWidget* MakePosition(size_t j);
    // The table of the voters of `digit`'s bin at position j.
    QWidget* MakeBinTable(size_t j, int32_t digit);
    // Puts the window where it was last (or in the middle of the screen at first), within the
    // screen's available area.
    void Place();
    void SaveGeometry() const;
    // Adds the cards of the most alike pictures from the `shown_`-th to the `count`-th.
    void AddCards(int count);
    void ShowMore();
    // Asks for listed picture `index` in `target`, fitted into `box`.
    void Want(int32_t index, QLabel* target, QSize box);
    // Loads the next picture asked for and puts it where it is wanted; one a turn of the event
    // loop, so the window stays responsive, and one that a helper decodes when it has come.
    void LoadNext();
    // Keeps the picture of `index`, loaded, or the error it failed with.
    void Keep(int32_t index, PictureLoad& load);
    void KeepFailure(int32_t index, const std::exception& e);
    // Puts the loaded picture of `wanted` in every place that asks for it, and goes on.
    void Placed(const Wanted& wanted);
    // Drops the pictures loaded and asked for, and stops loading.
    void ForgetPictures();
    void Put(const Wanted& wanted);

    std::shared_ptr<const TLastSearch> search_;
    // The search changed while the window was closed: rebuild when it opens.
    bool stale_ = false;
    // Placed on the screen since it was made.
    bool placed_ = false;
    int shown_ = 0;

    QLabel* sentence_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QGridLayout* cards_ = nullptr;
    QLabel* alikeInfo_ = nullptr;
    QPushButton* more_ = nullptr;

    std::deque<Wanted> pending_;
    // Loaded pictures, no larger than the largest box they are shown in; a picture that failed
    // is kept as a null image with its error.
    std::map<int32_t, QImage> loaded_;
    std::map<int32_t, QString> failed_;
    QTimer loader_;
    // The picture a helper is decoding, if any.
    PictureLoader cardLoader_;
};
