#pragma once

#include "Decision.h"

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <deque>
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
};

// The window «Как сеть нашла ответ»: what the last search decided and why. Non-modal and
// resizable; it only reads the search it is given. The listed pictures are loaded through the
// picture loader a few at a time while the window is shown, so hundreds of them never hold it up.
class TDecisionForm : public QWidget {
    Q_OBJECT
public:
    // How many of the most alike pictures show at first, after one "more", and at most.
    static constexpr int kFirstShown = 5;
    static constexpr int kSecondShown = 20;
    static constexpr int kMostShown = 100;

    explicit TDecisionForm(QWidget* parent = nullptr);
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
    bool PicturesLoaded() const { return pending_.empty(); }

protected:
    void showEvent(QShowEvent* event) override;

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
    // Adds the cards of the most alike pictures from the `shown_`-th to the `count`-th.
    void AddCards(int count);
    void ShowMore();
    // Asks for listed picture `index` in `target`, fitted into `box`.
    void Want(int32_t index, QLabel* target, QSize box);
    // Loads the next picture asked for and puts it where it is wanted; one a turn of the event
    // loop, so the window stays responsive.
    void LoadNext();
    // Drops the pictures loaded and asked for, and stops loading.
    void ForgetPictures();
    void Put(const Wanted& wanted);

    std::shared_ptr<const TLastSearch> search_;
    // The search changed while the window was closed: rebuild when it opens.
    bool stale_ = false;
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
};
