// The window «Как сеть нашла ответ», opened from the main window after real searches, checked
// against the network's own decision for the same query.

#include "BmpWriter.h"
#include "DecisionForm.h"
#include "DecisionText.h"
#include "HelperDecoding.h"
#include "Picture.h"
#include "VoteChart.h"
#include "WindowFixture.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const QString kNoSearchYet = QStringLiteral(
    "Поиск ещё не выполнялся: постройте сеть, выберите фотографию, зашумите её и нажмите «Поиск» — "
    "здесь появится, как сеть нашла ответ.");
const QString kListChanged = QStringLiteral(
    "Список эталонов изменился, и прежний поиск к нему больше не относится: постройте сеть заново и "
    "выполните поиск.");
const QString kNetBuilt =
    QStringLiteral("Сеть построена заново: выполните поиск, чтобы увидеть, как она нашла ответ.");

// A 3 x 3 grey picture whose first `same` pixels (row by row from the top left) are 30 and the
// rest `other`.
std::vector<uint8_t> Picture3x3(int same, uint8_t other) {
    std::vector<std::vector<uint8_t>> rows(3, std::vector<uint8_t>(3, other));
    for (int i = 0; i < same; ++i) rows[size_t(i / 3)][size_t(i % 3)] = 30;
    return MakeGrey8(rows);
}

// The main window over a list of 3 x 3 grey pictures in a temporary folder; all are 3 x 3, so
// N = 4 x 4 = 16 and (N - 1)/Q = 0.0075, and every stored picture and every query is 0 in the 7
// positions past its 9 pixels. The query searched for is c, all 30 (no noise), so a picture
// that is 30 in its first i pixels has 7 + i positions equal: c 16, p<i> 7 + i, b (all 20) 7.
struct Store {
    // `entries`: file names of the list, from p0..p8.bmp, b.bmp and c.bmp.
    explicit Store(const std::vector<std::string>& entries) {
        for (int i = 0; i <= 8; ++i)
            written &= WriteFileBytes(folder.File("p" + std::to_string(i) + ".bmp"),
                                      Picture3x3(i, uint8_t(40 + i)));
        written &= WriteFileBytes(folder.File("b.bmp"), Picture3x3(0, 20));
        written &= WriteFileBytes(folder.File("c.bmp"), Picture3x3(9, 0));
        std::string list;
        for (const std::string& entry : entries) list += entry + "\r\n";
        written &= WriteBytes(folder.File("file_list.lst"), list);
        w = std::make_unique<WindowUnderTest>();
    }
    TForm1& form() { return *w->form; }
    TDecisionForm& window() { return *w->form->DecisionForm; }

    // Chooses entry `row` as the keyboard does (FileLBClick runs), spoils it with no noise when
    // `noise` is set, and searches.
    void Search(int row, bool noise) {
        form().ui.FileLB->setCurrentRow(row);
        if (noise) {
            form().ui.NoiseSE->findChild<QLineEdit*>()->setText(QStringLiteral("0"));
            form().ui.NoiseBut->click();
        }
        form().ui.CalcBut->click();
    }
    // What the window was given to read: the search's decision, made as the search made it.
    TDecision Expected() {
        TDecision::Opening open;
        open.winners = true;
        open.pictures = {form().SelectedPhoto};
        return form().Net->Decide(form().InputVector, 8, open);
    }

    CurrentFolder folder;
    bool written = true;
    std::unique_ptr<WindowUnderTest> w;
};

// A store in which the vote and the nearest picture disagree.
//
// Entries 0..1999 list p0..p3.bmp in turn (entry k is p<k mod 4>), entry 2000 is b.bmp and
// entry 2001 is c.bmp. With 2002 pictures the codes have three base-2000 digits. At position 1
// the 2000 pictures 0..1999 vote for digit 0 with about 2000 x 8.5, the two pictures 2000 and
// 2001 for digit 1 with 23: digit 0 wins. At position 0, bin 1 holds pictures 1 and 2001
// (8 + 16) and beats every other bin (bin 0: pictures 0 and 2000, 7 + 7; any other bin one
// picture, at most 10). The answer is 0 + 1 = 1: picture 1, although c, picture 2001, is the
// exact copy of the query.
struct OutvotedStore : Store {
    static constexpr int kChosen = 2001;
    static std::vector<std::string> Entries() {
        std::vector<std::string> entries;
        for (int k = 0; k < 2000; ++k) entries.push_back("p" + std::to_string(k % 4) + ".bmp");
        entries.push_back("b.bmp");
        entries.push_back("c.bmp");
        return entries;
    }
    OutvotedStore() : Store(Entries()) {}
};

// Like the clothing pictures, where every picture shares many points with every other: 4000
// pictures, all fairly alike the query (p5..p8 in turn, 12 to 15 equal positions), except c at
// 12 (the copy, 16) and b at 2012 (7). At position 0 each digit d has pictures d and d + 2000: two
// fair pictures give every bin at least 2 x 12 - 0.015 = 23.985, more than c and b's 22.985, so
// the chosen picture's digit 12 comes last of all 2000. The bins of p8 pairs (digits 3, 7, 11,
// ...) lead with 29.985 and digit 3 wins; at position 1 digit 0 (pictures 0..1999, with c) wins.
// The answer is 3.
struct FarBehindStore : Store {
    static constexpr int kChosen = 12;
    static std::vector<std::string> Entries() {
        std::vector<std::string> entries;
        for (int k = 0; k < 4000; ++k)
            entries.push_back(k == 12 ? "c.bmp" : k == 2012 ? "b.bmp" : "p" + std::to_string(5 + k % 4) + ".bmp");
        return entries;
    }
    FarBehindStore() : Store(Entries()) {}
};

QString TextOf(const TDecisionForm& window, const char* name) {
    const auto* label = window.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("(no label %1)").arg(QString::fromLatin1(name));
}

QStringList CardTexts(const TDecisionForm& window) {
    QStringList texts;
    for (const QLabel* label : window.findChildren<QLabel*>(QStringLiteral("AlikeText"))) texts << label->text();
    return texts;
}

// The colour in the middle of the bottom-right pixel of a 3 x 3 picture shown in `name`.
QColor BottomRightOf(const TDecisionForm& window, const char* name) {
    const auto* label = window.findChild<QLabel*>(QString::fromLatin1(name));
    if (!label || label->pixmap().isNull()) return {};
    const QImage image = label->pixmap().toImage();
    return image.pixelColor(image.width() - image.width() / 6, image.height() - image.height() / 6);
}

// Compares what the window shows of the most alike pictures with `expected`: the first
// `count` of them in order, each with its index and equal positions, the answer and the chosen
// picture marked.
void CheckCards(const TDecisionForm& window, const TDecision& expected, int chosen, int count) {
    const QStringList cards = CardTexts(window);
    const std::vector<int32_t> alike = expected.MostAlike(size_t(count));
    QCOMPARE(cards.size(), qsizetype(alike.size()));
    for (size_t i = 0; i < alike.size(); ++i) {
        const int32_t k = alike[i];
        const QString& card = cards[qsizetype(i)];
        QVERIFY2(card.startsWith(QStringLiteral("№%1\nсовпадений: %2 из 16\n").arg(k).arg(expected.matches[size_t(k)])),
                 qPrintable(card));
        const QString mark = k == expected.index && k == chosen ? QStringLiteral("\nответ сети, выбрана")
                             : k == expected.index             ? QStringLiteral("\nответ сети")
                             : k == chosen                     ? QStringLiteral("\nвыбрана")
                                                               : QString();
        if (mark.isEmpty()) QVERIFY2(!card.contains(QStringLiteral("ответ сети")) && !card.contains(QStringLiteral("выбрана")), qPrintable(card));
        else QVERIFY2(card.endsWith(mark), qPrintable(card));
    }
}

// The digit of picture k at code position j: its index written in base Q.
int32_t DigitOf(int32_t k, size_t j, int32_t q) {
    for (size_t i = 0; i < j; ++i) k /= q;
    return k % q;
}

// Compares each code position with its vote in `expected` for the search of `chosen`:
// - the chart shows the largest bins, then the chosen picture's digit (after a gap when bins
//   lie between), each sum as the decision holds it, coloured by what the digit is;
// - the tables of the winner's and the chosen picture's bins list the pictures whose code has
//   that digit, largest score first, at most 10 and how many more, and the bin's sum, which is
//   those pictures' scores added up in picture order, bit for bit;
// - a sentence where the two digits differ, none where they are the same.
void CheckVote(const TDecisionForm& window, const TDecision& expected, int32_t chosen) {
    QCOMPARE(window.findChildren<TVoteChart*>().size(), qsizetype(expected.positions.size()));
    const size_t count = expected.matches.size();
    for (size_t j = 0; j < expected.positions.size(); ++j) {
        const TDecision::Position& position = expected.positions[j];
        const int32_t winner = position.winner;
        const int32_t own = DigitOf(chosen, j, expected.q);
        const auto* chart = window.findChild<TVoteChart*>(QStringLiteral("Vote%1").arg(j));
        QVERIFY(chart);
        const std::vector<TVoteChart::Bar>& bars = chart->Bars();
        const TDecision::OpenBin* ownBin = position.Opened(own);
        QVERIFY(ownBin);
        const bool ownAmongLargest = ownBin->place <= int64_t(position.largest.size());
        QCOMPARE(bars.size(), position.largest.size() + (ownAmongLargest ? 0 : 1));
        for (size_t i = 0; i < bars.size(); ++i) {
            const bool extra = i == position.largest.size();
            const int32_t digit = extra ? own : position.largest[i].digit;
            const Extended sum = extra ? ownBin->sum : position.largest[i].sum;
            QCOMPARE(bars[i].digit, digit);
            QCOMPARE(bars[i].value, double(sum));
            QCOMPARE(bars[i].valueText, ScoreText(sum));
            const TVoteChart::Role role = digit == winner && digit == own ? TVoteChart::Role::AnswerAndChosen
                                          : digit == winner             ? TVoteChart::Role::Answer
                                          : digit == own                ? TVoteChart::Role::Chosen
                                                                        : TVoteChart::Role::Other;
            QCOMPARE(int(bars[i].role), int(role));
        }
        QCOMPARE(bars.front().digit, winner);
        QCOMPARE(chart->GapBefore(), ownBin->place > int64_t(position.largest.size()) + 1
                                         ? int(position.largest.size()) : -1);

        for (const int32_t digit : {winner, own}) {
            const TDecision::OpenBin* bin = position.Opened(digit);
            QVERIFY(bin);
            // The voters: every picture whose code has the digit here, in picture order; their
            // scores added up in that order are the bin's sum, bit for bit.
            std::vector<int32_t> voters;
            for (size_t k = 0; k < count; ++k)
                if (DigitOf(int32_t(k), j, expected.q) == digit) voters.push_back(int32_t(k));
            QCOMPARE(bin->voters, voters);
            Extended sum = 0;
            for (const int32_t k : voters) sum = sum + expected.scores[size_t(k)];
            QVERIFY(std::memcmp(&sum, &bin->sum, 10) == 0);

            const auto* table = window.findChild<QTableWidget*>(QStringLiteral("Bin%1_%2").arg(j).arg(digit));
            QVERIFY2(table, qPrintable(QStringLiteral("position %1 digit %2").arg(j).arg(digit)));
            std::vector<int32_t> order = voters;
            std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
                return expected.scores[size_t(a)] > expected.scores[size_t(b)];
            });
            const size_t shown = std::min<size_t>(order.size(), 10);
            const size_t more = order.size() - shown;
            QCOMPARE(table->rowCount(), int(shown + (more > 0 ? 1 : 0) + 1));
            for (size_t r = 0; r < shown; ++r) {
                const int32_t k = order[r];
                QVERIFY2(table->item(int(r), 0)->text().startsWith(QStringLiteral("№%1").arg(k)),
                         qPrintable(table->item(int(r), 0)->text()));
                QCOMPARE(table->item(int(r), 1)->text(), QString::number(expected.matches[size_t(k)]));
                QCOMPARE(table->item(int(r), 2)->text(), ScoreText(expected.scores[size_t(k)]));
            }
            if (more > 0)
                QVERIFY2(table->item(int(shown), 0)->text().startsWith(QStringLiteral("и ещё %1 ").arg(CountText(qint64(more)))),
                         qPrintable(table->item(int(shown), 0)->text()));
            const int last = table->rowCount() - 1;
            QVERIFY(table->item(last, 0)->text().startsWith(QStringLiteral("Сумма")));
            QCOMPARE(table->item(last, 2)->text(), ScoreText(sum));
        }
        QCOMPARE(window.findChild<QTableWidget*>(QStringLiteral("Bin%1_%2").arg(j).arg(winner)) != nullptr, true);
        const auto* sentence = window.findChild<QLabel*>(QStringLiteral("PositionSentence%1").arg(j));
        QCOMPARE(sentence != nullptr, winner != own);
    }
}

QString SentenceAt(const TDecisionForm& window, size_t j) {
    const auto* label = window.findChild<QLabel*>(QStringLiteral("PositionSentence%1").arg(j));
    return label ? label->text() : QString();
}

// Every text the window shows: its labels, its tables' cells and its charts' texts.
QStringList AllTexts(const TDecisionForm& window) {
    QStringList texts;
    for (const QLabel* label : window.findChildren<QLabel*>()) texts << label->text();
    for (const QTableWidget* table : window.findChildren<QTableWidget*>())
        for (int r = 0; r < table->rowCount(); ++r)
            for (int c = 0; c < table->columnCount(); ++c)
                if (table->item(r, c)) texts << table->item(r, c)->text();
    for (const TVoteChart* chart : window.findChildren<TVoteChart*>())
        for (const TVoteChart::Text& t : chart->Texts()) texts << t.text;
    return texts;
}

// No text of `chart` at its present size reaches past its edges or into another.
void CheckChartTexts(const TVoteChart& chart) {
    const std::vector<TVoteChart::Text> texts = chart.Texts();
    const QRectF all(QPointF(0, 0), QSizeF(chart.size()));
    for (size_t a = 0; a < texts.size(); ++a) {
        QVERIFY2(all.contains(texts[a].rect),
                 qPrintable(QStringLiteral("%1 outside %2x%3").arg(texts[a].text).arg(chart.width()).arg(chart.height())));
        for (size_t b = a + 1; b < texts.size(); ++b)
            QVERIFY2(!texts[a].rect.intersects(texts[b].rect),
                     qPrintable(QStringLiteral("%1 over %2").arg(texts[a].text, texts[b].text)));
    }
}

// Figures written with an exponent ("1e+06", "2.5E-3").
const QRegularExpression kExponent(QStringLiteral("\\d[eE][+-]?\\d"));

}  // namespace

class DecisionWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void showsWhyTheVoteAndTheNearestPictureDisagree();
    void showsTheChosenDigitFarBehindTheLargest();
    void followsEachSearch();
    void isEmptyWithoutASearchOfTheNetworkAsItStands();
    void chartTextsNeitherOverlapNorLeaveIt_data();
    void chartTextsNeitherOverlapNorLeaveIt();
    void closesOnEscAndCtrlWAndOpensWhereItWas();
    void cardOfAPictureAHelperDecodes_data();
    void cardOfAPictureAHelperDecodes();
};

void DecisionWindowTest::initTestCase() {
    // The window's size and place go to a settings file of the test's own.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("parcept-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("decision_window_tests"));
    QSettings().clear();
}

void DecisionWindowTest::showsWhyTheVoteAndTheNearestPictureDisagree() {
    OutvotedStore store;
    QVERIFY(store.written);
    TForm1& form = store.form();
    form.ui.CreateNet->click();
    QVERIFY(store.w->dialogs->errors.empty());
    QVERIFY(store.w->Built());
    store.Search(OutvotedStore::kChosen, true);
    QCOMPARE(form.ui.resGB->title(), QStringLiteral("Фотография не найдена!1"));

    // The store does what it was made for: the vote answers 1, the nearest picture is the copy.
    const TDecision expected = store.Expected();
    QCOMPARE(expected.index, 1);
    QCOMPARE(expected.Nearest(), OutvotedStore::kChosen);
    QCOMPARE(expected.MostAlike(5), (std::vector<int32_t>{2001, 3, 7, 11, 15}));

    QVERIFY(form.ui.WhyBut->isEnabled());
    form.ui.WhyBut->click();
    TDecisionForm& window = store.window();
    QVERIFY(window.isVisible());
    QVERIFY(window.isWindow());
    QCOMPARE(window.windowTitle(), QStringLiteral("Как сеть нашла ответ"));

    QCOMPARE(window.Sentence(),
             QStringLiteral("Сеть ответила №1, а не выбранной фотографией №2001, хотя у выбранной больше всего "
                            "совпадающих точек (16 из 16, у ответа 8): ответ решило голосование по разрядам, а "
                            "не сходство."));
    QCOMPARE(TextOf(window, "QueryCaption"), QStringLiteral("фотография №2001, шум 0\u00a0%\nпо ней искала сеть (3×3)"));
    QCOMPARE(TextOf(window, "FoundCaption"), QStringLiteral("№1\nсовпадений: 8 из 16\nоценка: 7,9925"));
    QCOMPARE(TextOf(window, "ChosenCaption"), QStringLiteral("№2001\nсовпадений: 16 из 16\nоценка: 15,9925"));
    QCOMPARE(TextOf(window, "Digits"),
             QStringLiteral("Цифры ответа от младшего разряда к старшему: 1 · 0 · 0 → номер 1 + 0×2000 + 0×2000² = 1"));
    CheckCards(window, expected, OutvotedStore::kChosen, 5);
    CheckVote(window, expected, OutvotedStore::kChosen);

    // Position 0: the chosen picture's bin (pictures 1 and 2001) won. Position 1: digit 0, the
    // 2000 pictures 0..1999 (p3 scores most), against the chosen picture's digit 1.
    QCOMPARE(expected.positions[0].winner, 1);
    QCOMPARE(expected.positions[1].winner, 0);
    QCOMPARE(SentenceAt(window, 1),
             QStringLiteral("В разряде 1 цифра 0 набрала 16\u202f985: за неё голосуют 2\u202f000 эталонов, больше всех "
                            "дали №3 (9,9925), №7 (9,9925) и №11 (9,9925); цифра 1 выбранной набрала 22,985: №2001 "
                            "(15,9925) и ещё один эталон — №2000 (6,9925)."));
    const auto* big = window.findChild<QTableWidget*>(QStringLiteral("Bin1_0"));
    QVERIFY(big);
    QCOMPARE(big->item(10, 0)->text(), QStringLiteral("и ещё 1\u202f990 эталонов, их оценки не больше"));
    QCOMPARE(big->item(11, 0)->text(), QStringLiteral("Сумма (2\u202f000 эталонов)"));
    // Every quantity is said where it is used.
    QVERIFY(TextOf(window, "ExplainN").startsWith(QStringLiteral("N = 16 — длина вектора каждой картинки (4 × 4, ")));
    QVERIFY(TextOf(window, "ExplainN").contains(QStringLiteral("(у входа их 16 − 3×3 = 7)")));
    QVERIFY(TextOf(window, "ExplainQ").startsWith(QStringLiteral("Q = 2000 — основание")));
    QVERIFY(TextOf(window, "ExplainScore").startsWith(
        QStringLiteral("Оценка эталона = совпадения − (N − 1)/Q = совпадения − 0,0075.")));
    for (const QString& text : AllTexts(window)) QVERIFY2(!kExponent.match(text).hasMatch(), qPrintable(text));

    // The pictures come from the listed files: the answer is p1 (bottom right 41), the chosen c (30).
    QTRY_VERIFY(window.PicturesLoaded());
    QCOMPARE(BottomRightOf(window, "FoundPicture"), QColor(41, 41, 41));
    QCOMPARE(BottomRightOf(window, "ChosenPicture"), QColor(30, 30, 30));
    QCOMPARE(BottomRightOf(window, "QueryPicture"), QColor(30, 30, 30));

    // More on request: 20, then 100, then no more.
    auto* more = window.findChild<QPushButton*>(QStringLiteral("MoreBut"));
    QVERIFY(more && more->isVisible());
    more->click();
    CheckCards(window, expected, OutvotedStore::kChosen, 20);
    more->click();
    CheckCards(window, expected, OutvotedStore::kChosen, 100);
    QVERIFY(!more->isVisible());
    QTRY_VERIFY(window.PicturesLoaded());
    QVERIFY(store.w->dialogs->errors.empty());
}

void DecisionWindowTest::showsTheChosenDigitFarBehindTheLargest() {
    FarBehindStore store;
    QVERIFY(store.written);
    TForm1& form = store.form();
    form.ui.CreateNet->click();
    QVERIFY(store.w->dialogs->errors.empty());
    store.Search(FarBehindStore::kChosen, true);
    const TDecision expected = store.Expected();
    QCOMPARE(expected.index, 3);
    QCOMPARE(expected.Nearest(), FarBehindStore::kChosen);
    form.ui.WhyBut->click();
    TDecisionForm& window = store.window();

    CheckVote(window, expected, FarBehindStore::kChosen);
    // Digit 12 is last of the 2000 bins: after the 8 largest, a gap, then its bar.
    const auto* chart = window.findChild<TVoteChart*>(QStringLiteral("Vote0"));
    QVERIFY(chart);
    QCOMPARE(chart->Bars().size(), size_t(9));
    QCOMPARE(chart->GapBefore(), 8);
    QCOMPARE(chart->Bars().back().digit, 12);
    QCOMPARE(int(chart->Bars().back().role), int(TVoteChart::Role::Chosen));
    QCOMPARE(TextOf(window, "PlaceNote0"),
             QStringLiteral("Цифра 12 выбранной — на 2\u202f000-м месте по сумме из 2\u202f000 цифр (пропущено цифр "
                            "выше неё: 1\u202f991)."));
    QCOMPARE(SentenceAt(window, 0),
             QStringLiteral("В разряде 0 цифра 3 набрала 29,985: за неё голосуют два эталона — №3 (14,9925) и №2003 "
                            "(14,9925); цифра 12 выбранной набрала 22,985: №12 (15,9925) и ещё один эталон — №2012 "
                            "(6,9925)."));
    // At position 1 the chosen picture's digit 0 won: one table, no sentence.
    QVERIFY(!window.findChild<QLabel*>(QStringLiteral("PositionSentence1")));
    QVERIFY(!window.findChild<QLabel*>(QStringLiteral("PlaceNote1")));
}

void DecisionWindowTest::followsEachSearch() {
    OutvotedStore store;
    QVERIFY(store.written);
    TForm1& form = store.form();
    form.ui.CreateNet->click();
    store.Search(OutvotedStore::kChosen, true);
    form.ui.WhyBut->click();
    TDecisionForm& window = store.window();

    struct Step {
        int row;
        int noises;  // noise steps after the choice
        int found;
        QString sentence;
        QString origin;
    };
    const QString found0 =
        QStringLiteral("Сеть нашла выбранную фотографию №0: в каждом разряде победила цифра её номера.");
    const Step steps[] = {
        {0, 1, 0, found0, QStringLiteral("фотография №0, шум 0\u00a0%")},
        // No noise: the search runs on picture 0's query again; the sentence says so first.
        {2, 0, 0,
         QStringLiteral("Вход сети сделан не из выбранной фотографии №2, а из №0 (шум 0\u00a0%): после того как "
                        "выбрали №2, не нажали «Зашумить», и поиск шёл по прежнему входу. Сеть ответила №0 — той "
                        "фотографией, из которой сделан вход."),
         QStringLiteral("фотография №0, шум 0\u00a0%")},
        // Noise twice on the same choice: both are said.
        {0, 2, 0, found0, QStringLiteral("фотография №0, шум 0\u00a0%, затем ещё 0\u00a0%")},
    };
    for (const Step& step : steps) {
        form.ui.FileLB->setCurrentRow(step.row);
        for (int i = 0; i < step.noises; ++i) {
            form.ui.NoiseSE->findChild<QLineEdit*>()->setText(QStringLiteral("0"));
            form.ui.NoiseBut->click();
        }
        form.ui.CalcBut->click();
        const TDecision expected = store.Expected();
        QCOMPARE(expected.index, step.found);
        QCOMPARE(window.Sentence(), step.sentence);
        QCOMPARE(TextOf(window, "QueryCaption").section(u'\n', 0, 0), step.origin);
        QCOMPARE(TextOf(window, "FoundCaption").section(u'\n', 0, 1),
                 QStringLiteral("№%1\nсовпадений: %2 из 16").arg(step.found).arg(expected.matches[size_t(step.found)]));
        QCOMPARE(TextOf(window, "ChosenCaption").section(u'\n', 0, 0), QStringLiteral("№%1").arg(step.row));
        CheckCards(window, expected, step.row, 5);
        CheckVote(window, expected, step.row);
    }

    // The list changes and the network is built again; a search on the old query says it was
    // made before the change, whatever number it had.
    form.ui.FileLB->setCurrentRow(5);
    form.ui.DelBut->click();
    form.ui.CreateNet->click();
    form.ui.CalcBut->click();
    QVERIFY2(window.Sentence().startsWith(QStringLiteral(
                 "Вход сети сделан ещё до того, как изменился список (картинка №0 прежнего списка, шум 0\u00a0%, затем "
                 "ещё 0\u00a0%): после нового построения сети фотографию не зашумили заново")),
             qPrintable(window.Sentence()));
}

void DecisionWindowTest::isEmptyWithoutASearchOfTheNetworkAsItStands() {
    OutvotedStore store;
    QVERIFY(store.written);
    TForm1& form = store.form();
    TDecisionForm& window = store.window();
    auto empty = [&window] {
        return !window.Search() && CardTexts(window).isEmpty() && window.findChildren<TVoteChart*>().isEmpty();
    };

    // Before any search the window can be shown, but only says why it is empty.
    QVERIFY(!form.ui.WhyBut->isEnabled());
    window.show();
    QCOMPARE(window.Sentence(), kNoSearchYet);
    QVERIFY(empty());

    form.ui.CreateNet->click();
    QCOMPARE(window.Sentence(), kNetBuilt);
    QVERIFY(!form.ui.WhyBut->isEnabled());
    store.Search(OutvotedStore::kChosen, true);
    QVERIFY(form.ui.WhyBut->isEnabled());
    QVERIFY(!empty());

    // A change of the list: the search spoke of another list.
    form.ui.DelBut->click();
    QCOMPARE(window.Sentence(), kListChanged);
    QVERIFY(empty());
    QVERIFY(!form.LastSearch);
    QVERIFY(!form.ui.WhyBut->isEnabled());

    // A new build: the search spoke of another network. A search made while the window is
    // closed shows when it opens.
    form.ui.CreateNet->click();
    QCOMPARE(window.Sentence(), kNetBuilt);
    window.hide();
    store.Search(1, true);
    QVERIFY(form.LastSearch);
    form.ui.WhyBut->click();
    QCOMPARE(window.Sentence(),
             QStringLiteral("Сеть нашла выбранную фотографию №1: в каждом разряде победила цифра её номера."));
    QVERIFY(!empty());
}

void DecisionWindowTest::chartTextsNeitherOverlapNorLeaveIt_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QSize>("size");
    // 0: long sums, all positive, a gap; 1: negative sums and empty bins, as when nothing is
    // alike; 2: a single bar.
    for (int kind = 0; kind < 3; ++kind) {
        QTest::addRow("bars %d, least size", kind) << kind << QSize();
        QTest::addRow("bars %d, wide and low", kind) << kind << QSize(1400, 0);
        QTest::addRow("bars %d, large", kind) << kind << QSize(900, 700);
    }
}

void DecisionWindowTest::chartTextsNeitherOverlapNorLeaveIt() {
    QFETCH(int, kind);
    QFETCH(QSize, size);
    auto bar = [](int32_t digit, double value, TVoteChart::Role role, bool empty = false) {
        TVoteChart::Bar b;
        b.digit = digit;
        b.value = value;
        b.valueText = ScoreText(static_cast<Extended>(value));
        b.role = role;
        b.empty = empty;
        return b;
    };
    std::vector<TVoteChart::Bar> bars;
    int gap = -1;
    if (kind == 0) {
        bars.push_back(bar(561, 1758246.58, TVoteChart::Role::Answer));
        for (int32_t d = 1990; d < 1997; ++d) bars.push_back(bar(d, 1758000.5 - d, TVoteChart::Role::Other));
        bars.push_back(bar(12, 6600000000.25, TVoteChart::Role::Chosen));
        gap = 8;
    } else if (kind == 1) {
        bars.push_back(bar(3, 0, TVoteChart::Role::Answer, true));
        for (int32_t d = 4; d < 10; ++d) bars.push_back(bar(d, 0, TVoteChart::Role::Other, true));
        bars.push_back(bar(0, -0.0075, TVoteChart::Role::Other));
        bars.push_back(bar(1, -1513.74, TVoteChart::Role::Chosen));
    } else {
        bars.push_back(bar(0, 15.9925, TVoteChart::Role::AnswerAndChosen));
    }
    TVoteChart chart;
    chart.SetBars(bars, gap);
    const QSize least = chart.minimumSizeHint();
    chart.resize(size.isEmpty() ? least : size.expandedTo(least));
    CheckChartTexts(chart);
    for (const TVoteChart::Text& t : chart.Texts()) QVERIFY2(!kExponent.match(t.text).hasMatch(), qPrintable(t.text));
    // The value axis's title is written whole.
    const auto texts = chart.Texts();
    QVERIFY(std::any_of(texts.begin(), texts.end(),
                        [](const TVoteChart::Text& t) { return t.text == QStringLiteral("сумма оценок"); }));
}

void DecisionWindowTest::closesOnEscAndCtrlWAndOpensWhereItWas() {
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    // Saved where no screen is, and larger than any: it opens within the screen.
    {
        QWidget elsewhere;
        elsewhere.setGeometry(room.right() + 500, room.bottom() + 500, room.width() * 2, room.height() * 2);
        QSettings().setValue(QString::fromLatin1(TDecisionForm::kGeometryKey), elsewhere.saveGeometry());
    }
    QRect placed;
    {
        Store store({"c.bmp"});
        TDecisionForm& window = store.window();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY2(room.contains(window.frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(window.x()).arg(window.y()).arg(window.width()).arg(window.height())));
        placed = QRect(room.topLeft() + QPoint(20, 30), QSize(room.width() / 2, room.height() / 2));
        window.setGeometry(placed);
        QTRY_COMPARE(window.geometry(), placed);
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.isVisible());

        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(!window.isVisible());
    }
    // A new window, as in the next run of the program, opens where the last one closed.
    Store store({"c.bmp"});
    TDecisionForm& window = store.window();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.geometry(), placed);
}

void DecisionWindowTest::cardOfAPictureAHelperDecodes_data() {
    QTest::addColumn<QByteArray>("helper");  // what the JPEG helper does after reading
    QTest::addColumn<bool>("shows");
    // A 1 x 1 grey picture, after a while.
    QTest::newRow("a slow helper's picture")
        << QByteArray("sleep 0.5; printf 'PCDR\\000\\001\\000\\000\\000\\000\\000\\000"
                      "\\001\\000\\000\\000\\001\\000\\000\\000\\177'")
        << true;
    QTest::newRow("a helper that fails") << QByteArray("exit 1") << false;
}

void DecisionWindowTest::cardOfAPictureAHelperDecodes() {
    QFETCH(QByteArray, helper);
    QFETCH(bool, shows);
    RegisterJpegKinds();
    // q.jpg holds a BMP, which the build reads; the windows' panels give it to the JPEG helper.
    Store store({"c.bmp", "p8.bmp", "q.jpg"});
    QVERIFY(store.written);
    QVERIFY(WriteFileBytes(store.folder.File("q.jpg"), Picture3x3(7, 50)));
    const std::string script = store.folder.File("helper.sh");
    QVERIFY(WriteBytes(script, "#!/bin/sh\ncat >/dev/null\n" + helper.toStdString() + "\n"));
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const std::string realHelper = PictureDecoderPath(DecoderHelper::Jpeg);
    SetPictureDecoderPath(DecoderHelper::Jpeg, script);

    TForm1& form = store.form();
    form.ui.CreateNet->click();
    store.Search(0, true);
    form.ui.WhyBut->click();
    TDecisionForm& window = store.window();
    QVERIFY(!window.PicturesLoaded());
    QTRY_VERIFY_WITH_TIMEOUT(window.PicturesLoaded(), 30000);
    SetPictureDecoderPath(DecoderHelper::Jpeg, realHelper);
    UnregisterJpegKinds();

    // The card of entry 2 shows what its helper gave, or says it does not open and why.
    const QLabel* picture = nullptr;
    for (const QFrame* card : window.findChildren<QFrame*>(QStringLiteral("AlikeCard"))) {
        const auto* text = card->findChild<QLabel*>(QStringLiteral("AlikeText"));
        if (text && text->text().startsWith(QStringLiteral("№2\n")))
            for (const QLabel* label : card->findChildren<QLabel*>())
                if (label != text) picture = label;
    }
    QVERIFY(picture);
    QCOMPARE(!picture->pixmap().isNull(), shows);
    if (!shows) {
        QCOMPARE(picture->text(), QStringLiteral("не открывается"));
        QVERIFY2(picture->toolTip().startsWith(QStringLiteral("JPEG error #")), qPrintable(picture->toolTip()));
    }
    QCOMPARE(BottomRightOf(window, "FoundPicture"), QColor(30, 30, 30));
    QVERIFY(store.w->dialogs->errors.empty());
}

QTEST_MAIN(DecisionWindowTest)
#include "DecisionWindowTest.moc"
