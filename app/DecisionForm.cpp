/*
 * Explains the last search in a window of its own. A bold sentence sits above a scroll area, and
 * the scroll area holds three panels (network input, answer, chosen picture), then the
 * per-position vote with charts and bin tables, then cards of the most alike stored pictures.
 * ShowSearch and ShowNoSearch replace the search; Rebuild turns it into widgets, right away when
 * the window is visible, otherwise at its next show. Places that need a stored picture go through
 * Want into pending_. A zero-interval timer then runs LoadNext once per event-loop turn, which
 * fills the loaded_ and failed_ caches, and Put draws the result. ForgetPictures drops all of this
 * whenever the content is replaced.
 */
#include "DecisionForm.h"

#include "Application.h"
#include "DecisionText.h"
#include "Fonts.h"
#include "Picture.h"
#include "VoteChart.h"
#include "WindowPlace.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QKeySequence>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// The answer and its winning digits; the chosen picture and its digits: the chart's colours.
const QColor kAnswerColour = TVoteChart::ColourOf(TVoteChart::Role::Answer);
const QColor kChosenColour = TVoteChart::ColourOf(TVoteChart::Role::Chosen);

// The three large pictures, and the thumbnails.
constexpr QSize kPanelBox(180, 180);
constexpr QSize kThumbBox(96, 96);
// Cards per grid row: card i goes to row i / kCardColumns, column i % kCardColumns, so card 7
// lands in row 1, column 2.
constexpr int kCardColumns = 5;

// `image` fitted into `box`: a larger one scaled down smoothly, a smaller one enlarged by a
// whole factor without smoothing, so that its pixels stay sharp squares.
QImage FitInto(const QImage& image, QSize box) {
    if (image.isNull()) return image;
    // A picture wider or taller than the box is shrunk with its aspect kept. A null image is
    // returned as it is.
    if (image.width() > box.width() || image.height() > box.height())
        return image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The largest whole factor that still fits both sides. For a 40×30 picture in a 180×180 box,
    // min(4, 6) = 4 gives 160×120; a 100×50 picture gets min(1, 3) = 1 and is returned unscaled.
    const int factor = std::min(box.width() / image.width(), box.height() / image.height());
    if (factor <= 1) return image;
    return image.scaled(image.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// True only for an index that addresses both the entry list and the match counts. Every later
// indexing of entries, matches and scores by an answer, a chosen or a card number is checked
// against this first.
bool Listed(const TLastSearch& search, int32_t index) {
    return index >= 0 && search.entries && static_cast<size_t>(index) < search.entries->size() &&
           static_cast<size_t>(index) < search.decision.matches.size();
}

// "совпадений: 16 из 16, оценка 15,9925" for stored picture k.
QString MatchLine(const TDecision& decision, int32_t k) {
    // k must index decision.matches and decision.scores; the line break splits the count from the
    // score in the captions.
    const size_t at = static_cast<size_t>(k);
    return QStringLiteral("совпадений: %1 из %2\nоценка: %3")
        .arg(CountText(decision.matches[at]))
        .arg(CountText(decision.n))
        .arg(ScoreText(decision.scores[at]));
}

// (N - 1)/Q, the part of a score that every picture has.
QString ShareText(const TDecision& decision) {
    // A zero base gives "0" rather than a division by zero. With N = 16 and Q = 2000 the share is
    // 15/2000 = 0.0075, so a picture matching all 16 points scores 15.9925.
    return decision.q != 0 ? ScoreText(static_cast<Extended>(decision.n - 1) / decision.q) : QStringLiteral("0");
}

// What "совпадений" and "оценка" mean, for a tooltip.
QString MatchTip(const TDecision& decision) {
    return QStringLiteral("Совпадений — в скольких из N = %1 точек вектора картинка равна входу сети.\n"
                          "Оценка = совпадения − (N − 1)/Q = совпадения − %2.")
        .arg(CountText(decision.n), ShareText(decision));
}

QLabel* PictureLabel(QSize box) {
    auto* label = new QLabel;
    // Eight pixels beyond the box leave room for the frame. The fixed size keeps the layout from
    // moving when a pixmap arrives later in place of the placeholder text.
    label->setFixedSize(box + QSize(8, 8));
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::StyledPanel);
    // Word wrap lets placeholders such as "нет такой\nфотографии" or a shortened error fit inside
    // the fixed size.
    label->setWordWrap(true);
    return label;
}

QLabel* TextLabel(const QString& text = {}) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    // Selectable so that numbers and explanations can be copied out of the window.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A frame of `colour` around `widget` (named `name`, so the rule reaches it alone).
void MarkFrame(QWidget* widget, const QString& name, const QColor& colour) {
    widget->setObjectName(name);
    // colour.name() gives the "#rrggbb" form the style sheet expects, and the id selector keeps
    // the border off the label's own children.
    widget->setStyleSheet(QStringLiteral("#%1 { border: 3px solid %2; border-radius: 4px; }")
                              .arg(name, colour.name()));
}

QString PositionTitle(const TDecision& decision, size_t j) {
    const size_t count = decision.positions.size();
    // Position 0 is called the lowest only when there are several positions. A single position
    // gets "(старший)", since j + 1 == count; with three positions, 0 is lowest, 2 is highest and
    // 1 gets no mark.
    const QString which = j == 0 && count > 1 ? QStringLiteral(" (младший)")
                          : j + 1 == count    ? QStringLiteral(" (старший)")
                                              : QString();
    const int32_t winner = decision.positions[j].winner;
    QString title = QStringLiteral("Разряд %1%2: победила цифра %3").arg(j).arg(which).arg(winner);
    // Its bar has no height: say why it won.
    if (!VotedFor(decision, j, winner)) title += QStringLiteral(" — за неё никто не голосовал, её сумма 0");
    return title + QStringLiteral("; голоса получили %1")
                       .arg(CountOf(decision.positions[j].voted, QStringLiteral("цифра"), QStringLiteral("цифры"),
                                    QStringLiteral("цифр")));
}

// A small square of `role`'s colour, for the legend and the tables' headings.
QPixmap Swatch(TVoteChart::Role role, int side) {
    QPixmap pixmap(side, side);
    // The transparent fill shows through nowhere once the square is painted; it only keeps the
    // pixmap from holding undefined pixels.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const QRect all(0, 0, side, side);
    if (role == TVoteChart::Role::AnswerAndChosen) {
        // A digit that is both answer and chosen is split in half. side − side / 2 gives the right
        // half the odd pixel: a side of 13 splits 6 and 7.
        painter.fillRect(QRect(0, 0, side / 2, side), kAnswerColour);
        painter.fillRect(QRect(side / 2, 0, side - side / 2, side), kChosenColour);
    } else {
        painter.fillRect(all, TVoteChart::ColourOf(role));
    }
    painter.setPen(TVoteChart::ColourOf(role).darker(140));
    // The outline is the role's colour at 140% darkness, and the rectangle is shrunk by one pixel
    // so its right and bottom edges fall inside the pixmap.
    painter.drawRect(all.adjusted(0, 0, -1, -1));
    return pixmap;
}

// A swatch and its words in one row.
QWidget* Marked(TVoteChart::Role role, const QString& text) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* swatch = new QLabel;
    // Two pixels short of the font's height, so the swatch stands within one text line.
    const int side = swatch->fontMetrics().height() - 2;
    swatch->setPixmap(Swatch(role, side));
    swatch->setFixedSize(side, side);
    QLabel* label = TextLabel(text);
    // No wrapping, so the words stay on the swatch's line, and the row's width counts all of them.
    label->setWordWrap(false);
    layout->addWidget(swatch, 0, Qt::AlignVCenter | Qt::AlignLeft);
    layout->addWidget(label, 1);
    return row;
}

// What digit `digit` is to the search at code position j.
TVoteChart::Role RoleOf(int32_t digit, int32_t winner, int32_t chosenDigit) {
    // Both roles are tested together first, so a digit that is answer and chosen at once gets the
    // combined colour instead of just one of them.
    if (digit == winner && digit == chosenDigit) return TVoteChart::Role::AnswerAndChosen;
    if (digit == winner) return TVoteChart::Role::Answer;
    if (digit == chosenDigit) return TVoteChart::Role::Chosen;
    return TVoteChart::Role::Other;
}

// The chart of code position j: its largest bins, and the chosen picture's bin after a gap
// when it is not among them.
TVoteChart* PositionChart(const TDecision& decision, size_t j, int32_t chosen) {
    const TDecision::Position& position = decision.positions[j];
    // A negative chosenDigit means there is no chosen digit at this position to show.
    const int32_t chosenDigit = OpenDigitOf(decision, j, chosen);
    auto bar = [&](int32_t digit, Extended sum) {
        TVoteChart::Bar b;
        b.digit = digit;
        b.value = static_cast<double>(sum);
        b.valueText = ScoreText(sum);
        b.role = RoleOf(digit, position.winner, chosenDigit);
        // An empty bar is one nobody voted for, as distinct from a sum that is merely small.
        b.empty = !VotedFor(decision, j, digit);
        b.tip = QStringLiteral("Цифра %1: сумма оценок %2").arg(digit).arg(b.valueText);
        // Opened gives null for a digit whose bin was not opened; its tooltip then goes without a
        // voter count.
        if (const TDecision::OpenBin* open = position.Opened(digit))
            b.tip += QStringLiteral(", за неё голосуют %1")
                         .arg(CountOf(static_cast<long long>(open->voters.size()), QStringLiteral("эталон"),
                                      QStringLiteral("эталона"), QStringLiteral("эталонов")));
        if (b.empty) b.tip += QStringLiteral(" (за неё никто не голосовал)");
        if (digit == position.winner) b.tip += QStringLiteral("; победила — это цифра ответа");
        if (digit == chosenDigit) b.tip += QStringLiteral("; цифра выбранной №%1").arg(chosen);
        return b;
    };
    std::vector<TVoteChart::Bar> bars;
    bool hasWinner = false;
    // With no chosen digit the chosen bar counts as present already, so nothing is appended for
    // it.
    bool hasChosen = chosenDigit < 0;
    for (const TDecision::Bin& bin : position.largest) {
        bars.push_back(bar(bin.digit, bin.sum));
        hasWinner = hasWinner || bin.digit == position.winner;
        hasChosen = hasChosen || bin.digit == chosenDigit;
    }
    // Both always show; the winner leads whenever any bins were kept.
    if (!hasWinner)
        if (const TDecision::OpenBin* open = position.Opened(position.winner))
            bars.insert(bars.begin(), bar(open->digit, open->sum));
    int gap = -1;
    if (!hasChosen) {
        const TDecision::OpenBin* open = position.Opened(chosenDigit);
        // The chosen bar follows the kept bars, with a gap marked only when its place is not next
        // in order. With 5 bars shown, place 6 sits right after them, while place 9 sets gap to 5,
        // the index of the chosen bar.
        if (open->place > static_cast<int64_t>(bars.size()) + 1) gap = static_cast<int>(bars.size());
        bars.push_back(bar(open->digit, open->sum));
    }
    auto* chart = new TVoteChart;
    // The name carries the position, so each chart can be told apart.
    chart->setObjectName(QStringLiteral("Vote%1").arg(j));
    chart->SetBars(std::move(bars), gap);
    chart->setToolTip(QStringLiteral("Высота столбика — сумма оценок эталонов, у которых в разряде %1 номера "
                                     "стоит эта цифра. Показаны наибольшие суммы и цифра выбранной.")
                          .arg(j));
    return chart;
}

// Lays its children out in a row while they fit side by side, else one under another.
class FlowRow : public QWidget {
public:
    FlowRow() : layout_(new QBoxLayout(QBoxLayout::LeftToRight, this)) { layout_->setContentsMargins(0, 0, 0, 0); }
    // `stretch` 0: the widget keeps its own size, at the top or left.
    void Add(QWidget* widget, int stretch) {
        if (stretch > 0)
            layout_->addWidget(widget, stretch);
        else
            layout_->addWidget(widget, 0, Qt::AlignTop | Qt::AlignLeft);
        // The children are remembered so that resizeEvent can add up their minimum widths.
        widgets_.push_back(widget);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        int needed = 0;
        // Each child's minimum width plus one spacing: children of 400 and 300 with spacing 8 need
        // 716, so at 700 pixels wide they stack.
        for (const QWidget* w : widgets_) needed += w->minimumSizeHint().width() + layout_->spacing();
        const auto direction = width() >= needed ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        // The direction is set only when it changes, so resizes that keep it cause no new layout
        // pass.
        if (layout_->direction() != direction) layout_->setDirection(direction);
        QWidget::resizeEvent(event);
    }

private:
    QBoxLayout* layout_;
    std::vector<QWidget*> widgets_;
};

// A table no larger than its cells, which never scrolls: the window's scroll area does that.
void FitTable(QTableWidget* table) {
    // Columns fit their own cells first; spanned text is left out of this.
    table->resizeColumnsToContents();
    // A text over several columns (which the columns' widths do not count) widens the first.
    for (int r = 0; r < table->rowCount(); ++r) {
        const int span = table->columnSpan(r, 0);
        const QTableWidgetItem* item = table->item(r, 0);
        if (span <= 1 || !item) continue;
        int width = 0;
        for (int c = 0; c < span; ++c) width += table->columnWidth(c);
        // Twelve pixels cover the cell's padding. For a span over columns of 80, 60 and 60 (200 in
        // all) and text 230 wide, 242 is needed, so column 0 grows by 42.
        const int needed = table->fontMetrics().horizontalAdvance(item->text()) + 12;
        if (needed > width) table->setColumnWidth(0, table->columnWidth(0) + needed - width);
    }
    table->resizeRowsToContents();
    // With AdjustToContents the size hint covers every row and column, so the fixed size below
    // shows the table whole.
    table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // The hint leaves the last row a pixel short, which would let the table scroll by a row.
    table->setFixedSize(table->sizeHint() + QSize(0, 2));
}

}  // namespace

// Qt::Window gives a top-level window of its own even with a parent.
TDecisionForm::TDecisionForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Как сеть нашла ответ"));
    setFont(WindowFont(13));
    // Escape and Ctrl+W both close the window, as the button-less form has no other close key.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }

    sentence_ = new QLabel;
    sentence_->setObjectName(QStringLiteral("Sentence"));
    sentence_->setWordWrap(true);
    sentence_->setFont(WindowFont(17, QFont::Bold));
    sentence_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    sentence_->setMargin(6);

    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sentence_);
    layout->addWidget(scroll_, 1);

    // Single shot at zero delay: each LoadNext runs on a later turn of the event loop, one picture
    // at a time, so the window repaints between loads.
    loader_.setSingleShot(true);
    loader_.setInterval(0);
    connect(&loader_, &QTimer::timeout, this, &TDecisionForm::LoadNext);

    // The constructor builds the empty state at once, so a window shown before any search has text
    // to show.
    ShowNoSearch(QStringLiteral("Поиск ещё не выполнялся: постройте сеть, выберите фотографию, зашумите её и "
                                "нажмите «Поиск» — здесь появится, как сеть нашла ответ."));
}

TDecisionForm::~TDecisionForm() {
    // A window destroyed while still shown records where it stood.
    if (isVisible()) SaveGeometry();
}

void TDecisionForm::SaveGeometry() const {
    // A default QSettings uses the application's organisation and name.
    QSettings().setValue(QString::fromLatin1(kGeometryKey), saveGeometry());
}

void TDecisionForm::Place() {
    // As wide as the cards and charts want, as tall as the screen allows.
    PlaceWindow(*this, kGeometryKey, QSize(1240, QWIDGETSIZE_MAX));
}

QString TDecisionForm::Sentence() const {
    return sentence_->text();
}

void TDecisionForm::ForgetPictures() {
    // Everything queued or cached is dropped before content is replaced. QScrollArea::setWidget
    // deletes the old content, so queued targets would point at deleted labels. Cached images are
    // indexed by list number, which a new search may give to other files.
    loader_.stop();
    cardLoader_.Abandon();
    pending_.clear();
    loaded_.clear();
    failed_.clear();
}

void TDecisionForm::ShowSearch(std::shared_ptr<const TLastSearch> search) {
    // The pictures asked for belong to the search shown so far.
    ForgetPictures();
    search_ = std::move(search);
    // Hidden windows defer the rebuild until showEvent; a visible one rebuilds now.
    stale_ = true;
    if (isVisible()) Rebuild();
}

void TDecisionForm::ShowNoSearch(const QString& why) {
    ForgetPictures();
    search_.reset();
    stale_ = true;
    // Rebuilt even while hidden; the reason is set afterwards because Rebuild clears the sentence.
    Rebuild();
    sentence_->setText(why);
}

void TDecisionForm::showEvent(QShowEvent* event) {
    // Placed once, on the first show the program asks for. Spontaneous shows, such as a restore by
    // the window system, keep the window where it is.
    if (!placed_ && !event->spontaneous()) {
        placed_ = true;
        Place();
    }
    QWidget::showEvent(event);
    // A search that arrived while hidden is built now. Loading resumes too, since loading only
    // starts its next step while the window is visible.
    if (stale_) Rebuild();
    if (!pending_.empty()) loader_.start();
}

void TDecisionForm::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Only a hide the program asks for saves the geometry; spontaneous hides from the window
    // system do not.
    if (!event->spontaneous()) SaveGeometry();
}

void TDecisionForm::Rebuild() {
    // Cleared first, so a show during the rebuild does not start another one.
    stale_ = false;
    ForgetPictures();
    shown_ = 0;
    // These pointers belonged to the content that setWidget is about to delete; AddCards sets them
    // again through MakeAlike.
    cards_ = nullptr;
    alikeInfo_ = nullptr;
    more_ = nullptr;
    // The old content goes with its widget.
    auto* content = new QWidget;
    scroll_->setWidget(content);
    if (!search_) {
        sentence_->clear();
        // No search leaves an empty content widget and no sentence; ShowNoSearch writes its reason
        // afterwards.
        return;
    }
    const TLastSearch& search = *search_;
    // A search without an entry list counts as a list of zero pictures.
    sentence_->setText(OutcomeSentence(search.decision, search.chosen, search.entries ? search.entries->size() : 0,
                                       search.origin));

    // The vote before the likeness: it is what decided.
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(MakePictures());
    layout->addWidget(MakeVote());
    layout->addWidget(MakeAlike());
    layout->addStretch(1);
    // The panels and cards queued their pictures through Want; loading starts only when the window
    // can show them.
    if (isVisible() && !pending_.empty()) loader_.start();
}

QWidget* TDecisionForm::MakePictures() {
    const TLastSearch& search = *search_;
    const TDecision& decision = search.decision;
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);

    // Each panel is a group box with a picture over a caption, all three stretched equally. The
    // lambda hands back the box and fills the two label pointers.
    auto panel = [layout](const QString& title, const QString& name, QLabel*& picture, QLabel*& caption) {
        auto* box = new QGroupBox(title);
        auto* inner = new QVBoxLayout(box);
        picture = PictureLabel(kPanelBox);
        picture->setObjectName(name + QStringLiteral("Picture"));
        caption = TextLabel();
        caption->setObjectName(name + QStringLiteral("Caption"));
        caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        inner->addWidget(picture, 0, Qt::AlignHCenter);
        inner->addWidget(caption, 1);
        layout->addWidget(box, 1);
        return box;
    };

    QLabel* picture = nullptr;
    QLabel* caption = nullptr;
    panel(QStringLiteral("Вход сети"), QStringLiteral("Query"), picture, caption);
    // A null query means the noise was laid on no picture; the caption says the input is all
    // zeros.
    if (search.query.isNull()) {
        picture->setText(QStringLiteral("пусто"));
        caption->setText(QStringLiteral("Шум наложен на пустую картинку: вход сети — одни нули."));
    } else {
        picture->setPixmap(QPixmap::fromImage(FitInto(search.query, kPanelBox)));
        caption->setText(QStringLiteral("%1\nпо ней искала сеть (%2×%3)")
                             .arg(OriginText(search.origin))
                             .arg(search.query.width())
                             .arg(search.query.height()));
    }

    QGroupBox* found = panel(QStringLiteral("Ответ сети"), QStringLiteral("Found"), picture, caption);
    // The voted number need not belong to any stored picture, so the answer panel may have nothing
    // to show.
    if (Listed(search, decision.index)) {
        MarkFrame(picture, QStringLiteral("FoundPicture"), kAnswerColour);
        caption->setText(QStringLiteral("№%1\n").arg(decision.index) + MatchLine(decision, decision.index));
        caption->setToolTip(MatchTip(decision));
        Want(decision.index, picture, kPanelBox);
    } else {
        picture->setText(QStringLiteral("нет такой\nфотографии"));
        caption->setText(QStringLiteral("%1 — такого номера в списке нет").arg(decision.index));
    }
    found->setToolTip(QStringLiteral("Фотография списка с номером, который дало голосование"));

    panel(QStringLiteral("Выбранная фотография"), QStringLiteral("Chosen"), picture, caption);
    // The chosen number is checked the same way, since it may lie outside the list.
    if (Listed(search, search.chosen)) {
        MarkFrame(picture, QStringLiteral("ChosenPicture"), kChosenColour);
        caption->setText(QStringLiteral("№%1\n").arg(search.chosen) + MatchLine(decision, search.chosen));
        caption->setToolTip(MatchTip(decision));
        Want(search.chosen, picture, kPanelBox);
    } else {
        picture->setText(QStringLiteral("нет в списке"));
        caption->setText(QStringLiteral("%1 — такого номера в списке нет").arg(search.chosen));
    }
    return row;
}

QWidget* TDecisionForm::MakeAlike() {
    auto* box = new QGroupBox(QStringLiteral("Самые похожие эталоны: больше всего точек, равных входу"));
    auto* layout = new QVBoxLayout(box);
    // The info label, the grid and the button are kept as members because ShowMore later adds
    // cards to the same grid and updates the same label and button.
    alikeInfo_ = TextLabel();
    alikeInfo_->setObjectName(QStringLiteral("AlikeInfo"));
    layout->addWidget(alikeInfo_);
    auto* grid = new QWidget;
    cards_ = new QGridLayout(grid);
    cards_->setContentsMargins(0, 0, 0, 0);
    cards_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(grid);
    more_ = new QPushButton;
    more_->setObjectName(QStringLiteral("MoreBut"));
    connect(more_, &QPushButton::clicked, this, &TDecisionForm::ShowMore);
    layout->addWidget(more_, 0, Qt::AlignLeft);
    AddCards(kFirstShown);
    return box;
}

void TDecisionForm::AddCards(int count) {
    const TDecision& decision = search_->decision;
    const int total = static_cast<int>(decision.matches.size());
    // No more than kMostShown cards, and never more than there are pictures.
    const int limit = std::min(total, kMostShown);
    count = std::min(count, limit);
    // MostAlike gives the first count indices in order. Only those from shown_ on are new, so
    // cards already built stay and the grid grows from where it ended.
    const std::vector<int32_t> alike = decision.MostAlike(static_cast<size_t>(count));
    for (int i = shown_; i < count; ++i) {
        const int32_t k = alike[static_cast<size_t>(i)];
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("AlikeCard"));
        auto* inner = new QVBoxLayout(card);
        inner->setContentsMargins(4, 4, 4, 4);
        QLabel* picture = PictureLabel(kThumbBox);
        picture->setFrameShape(QFrame::NoFrame);
        QLabel* text = TextLabel();
        text->setObjectName(QStringLiteral("AlikeText"));
        text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        QString words = QStringLiteral("№%1\n").arg(k) + MatchLine(decision, k);
        const bool found = k == decision.index;
        const bool chosen = k == search_->chosen;
        // Both marks at once when the answer is also the chosen picture.
        if (found && chosen) words += QStringLiteral("\nответ сети, выбрана");
        else if (found) words += QStringLiteral("\nответ сети");
        else if (chosen) words += QStringLiteral("\nвыбрана");
        text->setText(words);
        text->setToolTip(MatchTip(decision));
        // The chosen colour wins the frame when the card is both answer and chosen.
        if (found || chosen) {
            card->setStyleSheet(QStringLiteral("QFrame#AlikeCard { border: 3px solid %1; border-radius: 4px; }")
                                    .arg((chosen ? kChosenColour : kAnswerColour).name()));
        } else {
            card->setFrameShape(QFrame::StyledPanel);
        }
        inner->addWidget(picture, 0, Qt::AlignHCenter);
        inner->addWidget(text);
        cards_->addWidget(card, i / kCardColumns, i % kCardColumns);
        // Cards of numbers outside the list keep an empty picture.
        if (Listed(*search_, k)) Want(k, picture, kThumbBox);
    }
    // shown_ never falls, even if a smaller count was asked for.
    shown_ = std::max(shown_, count);

    alikeInfo_->setText(QStringLiteral("Показано %1 из %2, по убыванию числа совпадающих точек (при равенстве "
                                       "— меньший номер первым). Оценка — совпадения минус (N − 1)/Q = %3.")
                            .arg(shown_)
                            .arg(total)
                            .arg(ShareText(decision)));
    // The button offers kSecondShown next, then kMostShown, each cut to the limit. A list smaller
    // than kSecondShown offers its full size, and the button hides once every allowed card is
    // shown.
    const int next = shown_ < kSecondShown ? kSecondShown : kMostShown;
    more_->setText(QStringLiteral("Показать больше (%1)").arg(std::min(next, limit)));
    more_->setVisible(shown_ < limit);
}

void TDecisionForm::ShowMore() {
    AddCards(shown_ < kSecondShown ? kSecondShown : kMostShown);
    // AddCards queued the new thumbnails; loading picks them up while the window is visible.
    if (isVisible() && !pending_.empty()) loader_.start();
}

QWidget* TDecisionForm::MakeVote() {
    const TLastSearch& search = *search_;
    const TDecision& decision = search.decision;
    auto* box = new QGroupBox(QStringLiteral("Голосование по разрядам"));
    auto* layout = new QVBoxLayout(box);

    // Every quantity the sums are made of, once, where the vote begins.
    QString size = QStringLiteral("N = %1 — длина вектора каждой картинки").arg(CountText(decision.n));
    // The bounding size is given only when both sides are known.
    if (search.widthBound > 0 && search.heightBound > 0)
        size += QStringLiteral(" (%1 × %2, по самой большой картинке списка)")
                    .arg(CountText(search.widthBound), CountText(search.heightBound));
    size += QStringLiteral(". Картинка занимает первые «ширина × высота» точек, остальные — нули, поэтому у двух "
                           "совсем разных картинок совпадают все нули дополнения");
    if (!search.query.isNull()) {
        // Width × height is taken in long long, so the product does not overflow int. With N =
        // 40000 and a 100×50 input, 5000 points are the input's own and 35000 are padding zeros.
        const long long own = static_cast<long long>(search.query.width()) * search.query.height();
        if (own < decision.n)
            size += QStringLiteral(" (у входа их %1 − %2×%3 = %4)")
                        .arg(CountText(decision.n))
                        .arg(search.query.width())
                        .arg(search.query.height())
                        .arg(CountText(decision.n - own));
    }
    size += QStringLiteral(" и точки одного цвета, например фона.");
    QLabel* sizeLine = TextLabel(size);
    sizeLine->setObjectName(QStringLiteral("ExplainN"));
    // Built by pieces: a figure right after %1 would be read as part of the placeholder.
    const QString q = QString::number(decision.q);
    // Three or more positions show the squared term and an ellipsis: for Q = 2000, "d₀ + d₁×2000 +
    // d₂×2000² + …".
    const QString powers = decision.positions.size() >= 3
                               ? QStringLiteral("d₀ + d₁×") + q + QStringLiteral(" + d₂×") + q + QStringLiteral("² + …")
                               : QStringLiteral("d₀ + d₁×") + q;
    QLabel* baseLine = TextLabel(
        QStringLiteral("Q = %1 — основание, по которому записаны номера эталонов: номер = %2, каждая цифра dⱼ "
                       "от 0 до %3. В каждом разряде j у каждой цифры своя сумма.")
            .arg(decision.q)
            .arg(powers)
            .arg(static_cast<long long>(decision.q) - 1));
    baseLine->setObjectName(QStringLiteral("ExplainQ"));
    QLabel* scoreLine = TextLabel(
        QStringLiteral("Оценка эталона = совпадения − (N − 1)/Q = совпадения − %1. В каждом разряде эталон "
                       "добавляет оценку к сумме цифры своего номера; побеждает цифра с наибольшей суммой (при "
                       "равенстве — меньшая), и цифры-победители вместе дают ответ.")
            .arg(ShareText(decision)));
    scoreLine->setObjectName(QStringLiteral("ExplainScore"));
    for (QLabel* line : {sizeLine, baseLine, scoreLine}) layout->addWidget(line);

    QLabel* digits = TextLabel(QStringLiteral("Цифры ответа от младшего разряда к старшему: ") + DigitsText(decision));
    digits->setObjectName(QStringLiteral("Digits"));
    digits->setToolTip(QStringLiteral("Цифра разряда j весит %1 в степени j.").arg(decision.q));
    QFont bold = digits->font();
    bold.setBold(true);
    digits->setFont(bold);
    layout->addWidget(digits);

    // What the colours of the bars and tables mean.
    auto* legend = new QWidget;
    auto* keys = new QHBoxLayout(legend);
    keys->setContentsMargins(0, 0, 0, 0);
    keys->addWidget(Marked(TVoteChart::Role::Answer, QStringLiteral("цифра ответа (победила)")));
    // Chosen swatches appear only when the chosen number is in the list.
    if (Listed(search, search.chosen)) {
        keys->addWidget(Marked(TVoteChart::Role::Chosen, QStringLiteral("цифра выбранной №%1").arg(search.chosen)));
        keys->addWidget(Marked(TVoteChart::Role::AnswerAndChosen, QStringLiteral("и то и другое")));
    }
    keys->addWidget(Marked(TVoteChart::Role::Other, QStringLiteral("другие цифры с наибольшими суммами")));
    keys->addStretch(1);
    layout->addWidget(legend);

    // One framed block for each position of the code, from the lowest up.
    for (size_t j = 0; j < decision.positions.size(); ++j) layout->addWidget(MakePosition(j));
    return box;
}

QWidget* TDecisionForm::MakePosition(size_t j) {
    const TLastSearch& search = *search_;
    const TDecision& decision = search.decision;
    const TDecision::Position& position = decision.positions[j];
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("Position%1").arg(j));
    frame->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(frame);

    QLabel* title = TextLabel(PositionTitle(decision, j));
    title->setObjectName(QStringLiteral("PositionTitle%1").arg(j));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    const QString sentence = PositionSentence(decision, j, search.chosen);
    if (!sentence.isEmpty()) {
        QLabel* words = TextLabel(sentence);
        words->setObjectName(QStringLiteral("PositionSentence%1").arg(j));
        layout->addWidget(words);
    }

    // The chart takes the stretch while the tables keep their fitted sizes; FlowRow stacks them
    // when the window is too narrow to hold them side by side.
    auto* row = new FlowRow;
    auto* left = new QWidget;
    auto* chartColumn = new QVBoxLayout(left);
    chartColumn->setContentsMargins(0, 0, 0, 0);
    TVoteChart* chart = PositionChart(decision, j, search.chosen);
    chartColumn->addWidget(chart);
    const QString note = PlaceNote(decision, j, search.chosen, position.largest.size());
    if (!note.isEmpty()) {
        QLabel* place = TextLabel(note);
        place->setObjectName(QStringLiteral("PlaceNote%1").arg(j));
        chartColumn->addWidget(place);
    }
    row->Add(left, 1);
    // The winner's table always shows, and the chosen digit gets one only when it differs, so no
    // digit is listed twice.
    row->Add(MakeBinTable(j, position.winner), 0);
    const int32_t chosenDigit = OpenDigitOf(decision, j, search.chosen);
    if (chosenDigit >= 0 && chosenDigit != position.winner) row->Add(MakeBinTable(j, chosenDigit), 0);
    layout->addWidget(row);
    return frame;
}

QWidget* TDecisionForm::MakeBinTable(size_t j, int32_t digit) {
    const TLastSearch& search = *search_;
    const TDecision& decision = search.decision;
    const int32_t winner = decision.positions[j].winner;
    const int32_t chosenDigit = OpenDigitOf(decision, j, search.chosen);
    // No listing leaves the table with headers only.
    const std::optional<BinListing> bin = ListBin(decision, j, digit, kVotersListed);

    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    const TVoteChart::Role role = RoleOf(digit, winner, chosenDigit);
    // Short enough to stand on one line over the table.
    QString heading = QStringLiteral("За цифру %1").arg(digit);
    // Only the winner or the chosen digit reaches this function, so the last branch always means
    // the chosen digit.
    if (role == TVoteChart::Role::AnswerAndChosen)
        heading += QStringLiteral(" (победила, у выбранной №%1):").arg(search.chosen);
    else if (role == TVoteChart::Role::Answer)
        heading += QStringLiteral(" (победила):");
    else
        heading += QStringLiteral(" (у выбранной №%1):").arg(search.chosen);
    layout->addWidget(Marked(role, heading));

    auto* table = new QTableWidget;
    table->setObjectName(QStringLiteral("Bin%1_%2").arg(j).arg(digit));
    table->setColumnCount(3);
    const QStringList headers{QStringLiteral("Эталон"), QStringLiteral("Совпадений"), QStringLiteral("Оценка")};
    const QStringList tips{QStringLiteral("Номер эталона, у которого в разряде %1 стоит цифра %2").arg(j).arg(digit),
                           QStringLiteral("В скольких из N = %1 точек эталон равен входу").arg(CountText(decision.n)),
                           QStringLiteral("Совпадения − (N − 1)/Q = совпадения − %1; её эталон и добавил к сумме")
                               .arg(ShareText(decision))};
    for (int c = 0; c < 3; ++c) {
        auto* item = new QTableWidgetItem(headers[c]);
        item->setToolTip(tips[c]);
        table->setHorizontalHeaderItem(c, item);
    }
    // Read-only, unfocusable and without scroll bars: FitTable makes the table big enough to show
    // every cell.
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setWordWrap(false);

    auto cell = [table](int r, int c, const QString& text, Qt::Alignment align) {
        auto* item = new QTableWidgetItem(text);
        item->setTextAlignment(align | Qt::AlignVCenter);
        table->setItem(r, c, item);
        return item;
    };
    if (bin) {
        // One row per listed voter, one for the rest when any are left out, and one for the sum:
        // 10 shown with 3 more gives 12 rows.
        const int rows = static_cast<int>(bin->shown.size()) + (bin->more > 0 ? 1 : 0) + 1;
        table->setRowCount(rows);
        int r = 0;
        for (const int32_t k : bin->shown) {
            QString name = QStringLiteral("№%1").arg(k);
            if (k == decision.index && k == search.chosen) name += QStringLiteral(" (ответ, выбранная)");
            else if (k == decision.index) name += QStringLiteral(" (ответ)");
            else if (k == search.chosen) name += QStringLiteral(" (выбранная)");
            QTableWidgetItem* first = cell(r, 0, name, Qt::AlignLeft);
            cell(r, 1, CountText(decision.matches[static_cast<size_t>(k)]), Qt::AlignRight);
            cell(r, 2, ScoreText(decision.scores[static_cast<size_t>(k)]), Qt::AlignRight);
            if (k == decision.index || k == search.chosen) {
                QFont font = first->font();
                font.setBold(true);
                first->setFont(font);
                // The chosen colour wins when a voter is both answer and chosen.
                first->setForeground(k == search.chosen ? kChosenColour : kAnswerColour);
            }
            ++r;
        }
        if (bin->more > 0) {
            cell(r, 0,
                 QStringLiteral("и ещё %1, их оценки не больше")
                     .arg(CountOf(static_cast<long long>(bin->more), QStringLiteral("эталон"),
                                  QStringLiteral("эталона"), QStringLiteral("эталонов"))),
                 Qt::AlignLeft);
            // The note on the voters left out spans all three columns.
            table->setSpan(r, 0, 1, 3);
            ++r;
        }
        QTableWidgetItem* total =
            cell(r, 0,
                 QStringLiteral("Сумма (%1)").arg(CountOf(static_cast<long long>(bin->voters), QStringLiteral("эталон"),
                                                          QStringLiteral("эталона"), QStringLiteral("эталонов"))),
                 Qt::AlignLeft);
        // The sum's label spans two columns, so the sum itself stands in the score column.
        table->setSpan(r, 0, 1, 2);
        QTableWidgetItem* sum = cell(r, 2, ScoreText(bin->sum), Qt::AlignRight);
        QFont font = total->font();
        font.setBold(true);
        total->setFont(font);
        sum->setFont(font);
        sum->setToolTip(QStringLiteral("Сумма оценок всех голосующих за цифру %1 — высота её столбика").arg(digit));
    }
    FitTable(table);
    layout->addWidget(table);
    layout->addStretch(1);
    return box;
}

void TDecisionForm::Want(int32_t index, QLabel* target, QSize box) {
    const Wanted wanted{index, target, box};
    // A cached result, including a failure stored as a null image, is put at once. Anything else
    // waits in pending_, one entry per place even for the same picture.
    if (loaded_.count(index) != 0) {
        Put(wanted);
        return;
    }
    pending_.push_back(wanted);
}

void TDecisionForm::LoadNext() {
    // Only one decode runs at a time. Its callback goes through Placed, which starts the timer
    // again for the rest.
    if (pending_.empty() || !search_ || cardLoader_.Pending()) return;
    const Wanted wanted = pending_.front();
    pending_.pop_front();
    // A picture cached since this place was queued goes straight to Placed.
    if (loaded_.count(wanted.index) == 0) {
        // Only listed pictures are asked for; anything else is passed over.
        if (!Listed(*search_, wanted.index)) {
            // The skipped entry still moves the queue on.
            if (!pending_.empty() && isVisible()) loader_.start();
            return;
        }
        try {
            // Building the load may throw; the failure is kept like any other, so one bad file
            // shows "не открывается" and the others still load.
            PictureLoad load((*search_->entries)[static_cast<size_t>(wanted.index)]);
            if (load.NeedsDecoding()) {
                // Decoded off the window's thread; the pictures after it wait their turn.
                cardLoader_.Start(std::move(load),
                                  [this, wanted](PictureLoad& done, std::exception_ptr error) {
                                      try {
                                          if (error) std::rethrow_exception(error);
                                          Keep(wanted.index, done);
                                      } catch (const std::exception& e) {
                                          KeepFailure(wanted.index, e);
                                      }
                                      Placed(wanted);
                                  });
                return;
            }
            // A picture needing no separate decode is kept at once, on this turn.
            Keep(wanted.index, load);
        } catch (const std::exception& e) {
            KeepFailure(wanted.index, e);
        }
    }
    Placed(wanted);
}

void TDecisionForm::Keep(int32_t index, PictureLoad& load) {
    TPicture picture;
    picture.Take(load);
    QImage image = picture.ToImage();
    // Kept no larger than the largest place it shows in.
    if (image.width() > kPanelBox.width() || image.height() > kPanelBox.height())
        image = image.scaled(kPanelBox, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    loaded_[index] = image;
}

void TDecisionForm::KeepFailure(int32_t index, const std::exception& e) {
    // A null image in loaded_ marks the failure, so later Want calls place the failure at once
    // instead of loading again; the message is shortened for the tooltip.
    failed_[index] = ShownText(QString::fromUtf8(e.what()));
    loaded_[index] = QImage();
}

void TDecisionForm::Placed(const Wanted& wanted) {
    Put(wanted);
    // The rest of the same picture's places at once; the next file at the next turn.
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->index == wanted.index) {
            Put(*it);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    // A hidden window stops here; showEvent starts the timer again.
    if (!pending_.empty() && isVisible()) loader_.start();
}

void TDecisionForm::Put(const Wanted& wanted) {
    // A place without a label is skipped.
    if (!wanted.target) return;
    // Put is only reached after Keep or KeepFailure has stored this index, so operator[] finds the
    // entry instead of adding one.
    const QImage& image = loaded_[wanted.index];
    if (image.isNull()) {
        const auto failure = failed_.find(wanted.index);
        wanted.target->setText(QStringLiteral("не открывается"));
        if (failure != failed_.end()) wanted.target->setToolTip(failure->second);
        return;
    }
    // The cached image is fitted again for this place's box, enlarged in whole steps when small.
    wanted.target->setPixmap(QPixmap::fromImage(FitInto(image, wanted.box)));
}
