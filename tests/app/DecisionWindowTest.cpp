// The window «Как сеть нашла ответ», opened from the main window after real searches, checked
// against the network's own decision for the same query.

#include "BmpWriter.h"
#include "DecisionForm.h"
#include "WindowFixture.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <cstdint>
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

// A store in which the vote and the nearest picture disagree.
//
// Entries 0..1999 list p0..p3.bmp in turn (entry k is p<k mod 4>), entry 2000 is b.bmp and
// entry 2001 is c.bmp. All are 3 x 3, so N = 4 x 4 = 16 and (N - 1)/Q = 0.0075; every stored
// picture and every query is 0 in the 7 positions past its 9 pixels. c is all 30, p<i> is 30 in
// its first i pixels and 40 + i elsewhere, b is all 20. Searching c itself (no noise), c has all
// 16 positions equal, p<i> 7 + i, b 7.
//
// With 2002 pictures the codes have three base-2000 digits. At position 1 the 2000 pictures
// 0..1999 vote for digit 0 with about 2000 x 8.5, the two pictures 2000 and 2001 for digit 1
// with 23: digit 0 wins. At position 0, bin 1 holds pictures 1 and 2001 (8 + 16) and beats every
// other bin (bin 0: pictures 0 and 2000, 7 + 7; any other bin one picture, at most 10). The
// answer is 0 + 1 = 1: picture 1, although c, picture 2001, is the exact copy of the query.
struct OutvotedStore {
    static constexpr int kChosen = 2001;

    OutvotedStore() {
        for (int i = 0; i < 4; ++i)
            written &= WriteFileBytes(folder.File("p" + std::to_string(i) + ".bmp"),
                                      Picture3x3(i, uint8_t(40 + i)));
        written &= WriteFileBytes(folder.File("b.bmp"), Picture3x3(0, 20));
        written &= WriteFileBytes(folder.File("c.bmp"), Picture3x3(9, 0));
        std::string list;
        for (int k = 0; k < 2000; ++k) list += "p" + std::to_string(k % 4) + ".bmp\r\n";
        list += "b.bmp\r\nc.bmp\r\n";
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

    CurrentFolder folder;
    bool written = true;
    std::unique_ptr<WindowUnderTest> w;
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

// Compares each code position's chart with the position's vote in `expected`: the bins, largest
// first, their digits and sums, the winner alone in the answer's colour.
void CheckVote(const TDecisionForm& window, const TDecision& expected) {
    QCOMPARE(window.findChildren<QChartView*>().size(), qsizetype(expected.positions.size()));
    for (size_t j = 0; j < expected.positions.size(); ++j) {
        const TDecision::Position& position = expected.positions[j];
        const auto* view = window.findChild<QChartView*>(QStringLiteral("Vote%1").arg(j));
        QVERIFY(view);
        const QRegularExpressionMatch title =
            QRegularExpression(QStringLiteral("победила цифра (\\d+)")).match(view->chart()->title());
        QVERIFY2(title.hasMatch(), qPrintable(view->chart()->title()));
        QCOMPARE(title.captured(1), QString::number(position.winner));
        const auto* series = qobject_cast<QBarSeries*>(view->chart()->series().value(0));
        QVERIFY(series);
        QCOMPARE(series->barSets().size(), qsizetype(1));
        const QBarSet* bins = series->barSets()[0];
        const auto axes = view->chart()->axes(Qt::Horizontal);
        const auto* digits = qobject_cast<QBarCategoryAxis*>(axes.value(0));
        QVERIFY(digits);
        QCOMPARE(bins->count(), qsizetype(position.largest.size()));
        QCOMPARE(digits->count(), qsizetype(position.largest.size()));
        for (size_t i = 0; i < position.largest.size(); ++i) {
            QCOMPARE(bins->at(qsizetype(i)), double(position.largest[i].sum));
            QCOMPARE(digits->at(qsizetype(i)).section(QStringLiteral("<br>"), 0, 0),
                     QString::number(position.largest[i].digit));
        }
        QCOMPARE(bins->selectedBars(), QList<int>{0});
        QCOMPARE(position.largest[0].digit, position.winner);
    }
}

}  // namespace

class DecisionWindowTest : public QObject {
    Q_OBJECT
private slots:
    void showsWhyTheVoteAndTheNearestPictureDisagree();
    void followsEachSearch();
    void isEmptyWithoutASearchOfTheNetworkAsItStands();
};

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
    const TDecision expected = form.Net->Decide(form.InputVector, 8);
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
    QCOMPARE(TextOf(window, "FoundCaption"), QStringLiteral("№1\nсовпадений: 8 из 16\nоценка: 7,9925"));
    QCOMPARE(TextOf(window, "ChosenCaption"), QStringLiteral("№2001\nсовпадений: 16 из 16\nоценка: 15,9925"));
    QCOMPARE(TextOf(window, "Digits"),
             QStringLiteral("Цифры ответа от младшего разряда к старшему: 1 · 0 · 0 → номер 1 + 0×2000 + 0×2000² = 1"));
    CheckCards(window, expected, OutvotedStore::kChosen, 5);
    CheckVote(window, expected);
    QCOMPARE(expected.positions[0].winner, 1);
    QCOMPARE(expected.positions[1].winner, 0);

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
        bool noise;
        int found;
        QString sentence;
    };
    const Step steps[] = {
        {0, true, 0, QStringLiteral("Сеть нашла выбранную фотографию №0: в каждом разряде победила цифра её номера.")},
        // No noise: the search runs on picture 0's query again and is compared with entry 2.
        {2, false, 0,
         QStringLiteral("Сеть ответила №0, а не выбранной фотографией №2, и выбранная не самая похожая: больше "
                        "всего совпадающих точек у №0 (16 из 16, у выбранной 7).")},
    };
    for (const Step& step : steps) {
        store.Search(step.row, step.noise);
        const TDecision expected = form.Net->Decide(form.InputVector, 8);
        QCOMPARE(expected.index, step.found);
        QCOMPARE(window.Sentence(), step.sentence);
        QCOMPARE(TextOf(window, "FoundCaption").section(u'\n', 0, 1),
                 QStringLiteral("№%1\nсовпадений: %2 из 16").arg(step.found).arg(expected.matches[size_t(step.found)]));
        QCOMPARE(TextOf(window, "ChosenCaption").section(u'\n', 0, 0), QStringLiteral("№%1").arg(step.row));
        CheckCards(window, expected, step.row, 5);
        CheckVote(window, expected);
    }
}

void DecisionWindowTest::isEmptyWithoutASearchOfTheNetworkAsItStands() {
    OutvotedStore store;
    QVERIFY(store.written);
    TForm1& form = store.form();
    TDecisionForm& window = store.window();
    auto empty = [&window] {
        return !window.Search() && CardTexts(window).isEmpty() && window.findChildren<QChartView*>().isEmpty();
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

QTEST_MAIN(DecisionWindowTest)
#include "DecisionWindowTest.moc"
