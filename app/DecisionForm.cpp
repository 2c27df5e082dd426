#include "DecisionForm.h"

#include "Application.h"
#include "DecisionText.h"
#include "Fonts.h"
#include "Picture.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// The answer and its winning digits; the chosen picture.
const QColor kAnswerColour(0xe6, 0x51, 0x00);
const QColor kChosenColour(0x2e, 0x7d, 0x32);
const QColor kBarColour(0x7f, 0x9f, 0xcf);

// The three large pictures, and the thumbnails.
constexpr QSize kPanelBox(180, 180);
constexpr QSize kThumbBox(96, 96);
constexpr int kCardColumns = 5;
constexpr int kChartColumns = 2;

// `image` fitted into `box`: a larger one scaled down smoothly, a smaller one enlarged by a
// whole factor without smoothing, so that its pixels stay sharp squares.
QImage FitInto(const QImage& image, QSize box) {
    if (image.isNull()) return image;
    if (image.width() > box.width() || image.height() > box.height())
        return image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const int factor = std::min(box.width() / image.width(), box.height() / image.height());
    if (factor <= 1) return image;
    return image.scaled(image.size() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

bool Listed(const TLastSearch& search, int32_t index) {
    return index >= 0 && search.entries && static_cast<size_t>(index) < search.entries->size() &&
           static_cast<size_t>(index) < search.decision.matches.size();
}

// "совпадений: 16 из 16, оценка 15,9925" for stored picture k.
QString MatchLine(const TDecision& decision, int32_t k) {
    const size_t at = static_cast<size_t>(k);
    return QStringLiteral("совпадений: %1 из %2\nоценка: %3")
        .arg(decision.matches[at])
        .arg(decision.n)
        .arg(ScoreText(decision.scores[at]));
}

QLabel* PictureLabel(QSize box) {
    auto* label = new QLabel;
    label->setFixedSize(box + QSize(8, 8));
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::StyledPanel);
    label->setWordWrap(true);
    return label;
}

QLabel* TextLabel(const QString& text = {}) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A frame of `colour` around `widget` (named `name`, so the rule reaches it alone).
void MarkFrame(QWidget* widget, const QString& name, const QColor& colour) {
    widget->setObjectName(name);
    widget->setStyleSheet(QStringLiteral("#%1 { border: 3px solid %2; border-radius: 4px; }")
                              .arg(name, colour.name()));
}

QString PositionTitle(const TDecision& decision, size_t j) {
    const size_t count = decision.positions.size();
    const QString which = j == 0 && count > 1 ? QStringLiteral(" (младший)")
                          : j + 1 == count    ? QStringLiteral(" (старший)")
                                              : QString();
    const int32_t winner = decision.positions[j].winner;
    QString title = QStringLiteral("Разряд %1%2: победила цифра %3").arg(j).arg(which).arg(winner);
    // Its bar has no height: say why it won.
    if (!VotedFor(decision, j, winner)) title += QStringLiteral("<br>за неё никто не голосовал, её сумма 0");
    return title + QStringLiteral("<br>голоса получили %1")
                       .arg(CountOf(decision.positions[j].voted, QStringLiteral("цифра"), QStringLiteral("цифры"),
                                    QStringLiteral("цифр")));
}

// The bar chart of code position j's largest bins, the winner in the answer's colour.
QWidget* PositionChart(const TDecision& decision, size_t j) {
    const TDecision::Position& position = decision.positions[j];
    auto* bins = new QBarSet(QStringLiteral("сумма оценок"));
    bins->setColor(kBarColour);
    bins->setBorderColor(kBarColour.darker(130));
    bins->setSelectedColor(kAnswerColour);
    bins->setLabelColor(Qt::black);
    QStringList digits;
    double low = 0;
    double high = 0;
    for (size_t i = 0; i < position.largest.size(); ++i) {
        const TDecision::Bin& bin = position.largest[i];
        const double sum = static_cast<double>(bin.sum);
        *bins << sum;
        low = std::min(low, sum);
        high = std::max(high, sum);
        digits << (VotedFor(decision, j, bin.digit) ? QString::number(bin.digit)
                                                    : QStringLiteral("%1<br>пусто").arg(bin.digit));
        if (bin.digit == position.winner) bins->selectBar(static_cast<int>(i));
    }
    auto* series = new QBarSeries;
    series->append(bins);
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);

    auto* chart = new QChart;
    chart->addSeries(series);
    chart->setTitle(PositionTitle(decision, j));
    chart->legend()->hide();
    // The sums on the bars and the axis read like the window's other numbers (decimal comma).
    chart->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    chart->setLocalizeNumbers(true);
    chart->setMargins(QMargins(2, 2, 2, 2));
    auto* axisX = new QBarCategoryAxis;
    axisX->append(digits);
    axisX->setTitleText(QStringLiteral("цифра"));
    auto* axisY = new QValueAxis;
    // Room above the tallest bar (and below the lowest) for its label.
    const double span = std::max(high - low, 1.0);
    axisY->setRange(low < 0 ? low - span * 0.15 : 0, high > 0 ? high + span * 0.15 : 0);
    axisY->applyNiceNumbers();
    axisY->setTitleText(QStringLiteral("сумма оценок"));
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);
    series->attachAxis(axisX);
    series->attachAxis(axisY);

    auto* view = new QChartView(chart);
    view->setObjectName(QStringLiteral("Vote%1").arg(j));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(440, 290);
    return view;
}

}  // namespace

TDecisionForm::TDecisionForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Как сеть нашла ответ"));
    setFont(WindowFont(13));
    resize(1000, 900);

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

    loader_.setSingleShot(true);
    loader_.setInterval(0);
    connect(&loader_, &QTimer::timeout, this, &TDecisionForm::LoadNext);

    ShowNoSearch(QStringLiteral("Поиск ещё не выполнялся: постройте сеть, выберите фотографию, зашумите её и "
                                "нажмите «Поиск» — здесь появится, как сеть нашла ответ."));
}

TDecisionForm::~TDecisionForm() = default;

QString TDecisionForm::Sentence() const {
    return sentence_->text();
}

void TDecisionForm::ForgetPictures() {
    loader_.stop();
    pending_.clear();
    loaded_.clear();
    failed_.clear();
}

void TDecisionForm::ShowSearch(std::shared_ptr<const TLastSearch> search) {
    // The pictures asked for belong to the search shown so far.
    ForgetPictures();
    search_ = std::move(search);
    stale_ = true;
    if (isVisible()) Rebuild();
}

void TDecisionForm::ShowNoSearch(const QString& why) {
    ForgetPictures();
    search_.reset();
    stale_ = true;
    Rebuild();
    sentence_->setText(why);
}

void TDecisionForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (stale_) Rebuild();
    if (!pending_.empty()) loader_.start();
}

void TDecisionForm::Rebuild() {
    stale_ = false;
    ForgetPictures();
    shown_ = 0;
    cards_ = nullptr;
    alikeInfo_ = nullptr;
    more_ = nullptr;
    // The old content goes with its widget.
    auto* content = new QWidget;
    scroll_->setWidget(content);
    if (!search_) {
        sentence_->clear();
        return;
    }
    const TLastSearch& search = *search_;
    sentence_->setText(OutcomeSentence(search.decision, search.chosen, search.entries ? search.entries->size() : 0));

    auto* layout = new QVBoxLayout(content);
    layout->addWidget(MakePictures());
    layout->addWidget(MakeAlike());
    layout->addWidget(MakeVote());
    layout->addStretch(1);
    if (isVisible() && !pending_.empty()) loader_.start();
}

QWidget* TDecisionForm::MakePictures() {
    const TLastSearch& search = *search_;
    const TDecision& decision = search.decision;
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);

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
    if (search.query.isNull()) {
        picture->setText(QStringLiteral("пусто"));
        caption->setText(QStringLiteral("Шум наложен на пустую картинку: вход сети — одни нули."));
    } else {
        picture->setPixmap(QPixmap::fromImage(FitInto(search.query, kPanelBox)));
        caption->setText(QStringLiteral("картинка с шумом, по которой искала сеть (%1×%2)")
                             .arg(search.query.width())
                             .arg(search.query.height()));
    }

    QGroupBox* found = panel(QStringLiteral("Ответ сети"), QStringLiteral("Found"), picture, caption);
    if (Listed(search, decision.index)) {
        MarkFrame(picture, QStringLiteral("FoundPicture"), kAnswerColour);
        caption->setText(QStringLiteral("№%1\n").arg(decision.index) + MatchLine(decision, decision.index));
        Want(decision.index, picture, kPanelBox);
    } else {
        picture->setText(QStringLiteral("нет такой\nфотографии"));
        caption->setText(QStringLiteral("%1 — такого номера в списке нет").arg(decision.index));
    }
    found->setToolTip(QStringLiteral("Фотография списка с номером, который дало голосование"));

    panel(QStringLiteral("Выбранная фотография"), QStringLiteral("Chosen"), picture, caption);
    if (Listed(search, search.chosen)) {
        MarkFrame(picture, QStringLiteral("ChosenPicture"), kChosenColour);
        caption->setText(QStringLiteral("№%1\n").arg(search.chosen) + MatchLine(decision, search.chosen));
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
    const int limit = std::min(total, kMostShown);
    count = std::min(count, limit);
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
        if (found && chosen) words += QStringLiteral("\nответ сети, выбрана");
        else if (found) words += QStringLiteral("\nответ сети");
        else if (chosen) words += QStringLiteral("\nвыбрана");
        text->setText(words);
        if (found || chosen) {
            card->setStyleSheet(QStringLiteral("QFrame#AlikeCard { border: 3px solid %1; border-radius: 4px; }")
                                    .arg((chosen ? kChosenColour : kAnswerColour).name()));
        } else {
            card->setFrameShape(QFrame::StyledPanel);
        }
        inner->addWidget(picture, 0, Qt::AlignHCenter);
        inner->addWidget(text);
        cards_->addWidget(card, i / kCardColumns, i % kCardColumns);
        if (Listed(*search_, k)) Want(k, picture, kThumbBox);
    }
    shown_ = std::max(shown_, count);

    alikeInfo_->setText(QStringLiteral("Показано %1 из %2, по убыванию числа совпадающих точек (при равенстве "
                                       "— меньший номер первым). Оценка — совпадения минус (N − 1)/Q = %3.")
                            .arg(shown_)
                            .arg(total)
                            .arg(decision.q != 0 ? ScoreText(static_cast<Extended>(decision.n - 1) / decision.q)
                                                 : QStringLiteral("0")));
    const int next = shown_ < kSecondShown ? kSecondShown : kMostShown;
    more_->setText(QStringLiteral("Показать больше (%1)").arg(std::min(next, limit)));
    more_->setVisible(shown_ < limit);
}

void TDecisionForm::ShowMore() {
    AddCards(shown_ < kSecondShown ? kSecondShown : kMostShown);
    if (isVisible() && !pending_.empty()) loader_.start();
}

QWidget* TDecisionForm::MakeVote() {
    const TDecision& decision = search_->decision;
    auto* box = new QGroupBox(QStringLiteral("Голосование по разрядам"));
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(TextLabel(
        QStringLiteral("Номер каждого эталона записан цифрами по основанию %1. В каждом разряде эталон "
                       "добавляет свою оценку к сумме цифры своего номера; побеждает цифра с наибольшей "
                       "суммой (при равенстве — меньшая), и цифры-победители вместе дают ответ. Ниже — "
                       "наибольшие суммы каждого разряда, победитель выделен цветом.")
            .arg(decision.q)));
    QLabel* digits = TextLabel(QStringLiteral("Цифры ответа от младшего разряда к старшему: ") + DigitsText(decision));
    digits->setObjectName(QStringLiteral("Digits"));
    QFont bold = digits->font();
    bold.setBold(true);
    digits->setFont(bold);
    layout->addWidget(digits);
    auto* charts = new QGridLayout;
    for (size_t j = 0; j < decision.positions.size(); ++j)
        charts->addWidget(PositionChart(decision, j), static_cast<int>(j) / kChartColumns,
                          static_cast<int>(j) % kChartColumns);
    layout->addLayout(charts);
    return box;
}

void TDecisionForm::Want(int32_t index, QLabel* target, QSize box) {
    const Wanted wanted{index, target, box};
    if (loaded_.count(index) != 0) {
        Put(wanted);
        return;
    }
    pending_.push_back(wanted);
}

void TDecisionForm::LoadNext() {
    if (pending_.empty() || !search_) return;
    const Wanted wanted = pending_.front();
    pending_.pop_front();
    if (loaded_.count(wanted.index) == 0) {
        // Only listed pictures are asked for; anything else is passed over.
        if (!Listed(*search_, wanted.index)) {
            if (!pending_.empty() && isVisible()) loader_.start();
            return;
        }
        QImage image;
        try {
            TPicture picture;
            picture.LoadFromFile((*search_->entries)[static_cast<size_t>(wanted.index)]);
            image = picture.ToImage();
            // Kept no larger than the largest place it shows in.
            if (image.width() > kPanelBox.width() || image.height() > kPanelBox.height())
                image = image.scaled(kPanelBox, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        } catch (const std::exception& e) {
            failed_[wanted.index] = ShownText(QString::fromUtf8(e.what()));
        }
        loaded_[wanted.index] = image;
    }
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
    if (!pending_.empty() && isVisible()) loader_.start();
}

void TDecisionForm::Put(const Wanted& wanted) {
    if (!wanted.target) return;
    const QImage& image = loaded_[wanted.index];
    if (image.isNull()) {
        const auto failure = failed_.find(wanted.index);
        wanted.target->setText(QStringLiteral("не открывается"));
        if (failure != failed_.end()) wanted.target->setToolTip(failure->second);
        return;
    }
    wanted.target->setPixmap(QPixmap::fromImage(FitInto(image, wanted.box)));
}
