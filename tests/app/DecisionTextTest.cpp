// The words of the window «Как сеть нашла ответ»: numbers as a person reads them, and which
// outcome a decision is.

#include "DecisionText.h"
#include "MessageRecorder.h"
#include "PrecKelvf.h"

#include <QTest>

#include <initializer_list>

Q_DECLARE_METATYPE(SearchOutcome)

namespace {

// A decision over three stored pictures with `matches`, answering `index` with one code
// position whose winner got a vote.
TDecision Decision(std::vector<int32_t> matches, int32_t index) {
    TDecision decision;
    decision.n = 16;
    decision.q = 2000;
    decision.matches = std::move(matches);
    decision.scores.assign(decision.matches.size(), 0);
    decision.index = index;
    TDecision::Position position;
    position.winner = 0;
    position.voted = 1;
    decision.positions = {position};
    return decision;
}

TArray Vec(std::initializer_list<int32_t> values) {
    TArray a(static_cast<int32_t>(values.size()));
    int32_t i = 0;
    for (const int32_t v : values) a[i++] = v;
    return a;
}

}  // namespace

class DecisionTextTest : public QObject {
    Q_OBJECT
private slots:
    void scores_data();
    void scores();
    void countsTakeTheRightWordForm_data();
    void countsTakeTheRightWordForm();
    void digitsReadTogether();
    void outcomes_data();
    void outcomes();
    void answerThatNamesNoPictureSaysWhereNoOneVoted();
    void positionsWhereNothingIsAlike();
    void whereTheQueryCameFrom();
};

void DecisionTextTest::scores_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("fraction") << 15.9925 << "15,9925";
    QTest::newRow("negative") << -0.0075 << "−0,0075";
    QTest::newRow("whole, thousands set apart") << 13985.0 << "13\u202f985";
    QTest::newRow("four figures") << 1513.74 << "1\u202f513,74";
    QTest::newRow("three figures") << -999.5 << "−999,5";
    QTest::newRow("trailing zeros go") << 20.2 << "20,2";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("tiny negative reads 0 without a sign") << -0.00001 << "0";
    QTest::newRow("large, no exponent") << 6.6e9 << "6\u202f600\u202f000\u202f000";
}

void DecisionTextTest::scores() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(ScoreText(static_cast<Extended>(value)), text);
}

void DecisionTextTest::countsTakeTheRightWordForm_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    for (const auto& [count, text] : std::initializer_list<std::pair<int, const char*>>{
             {0, "0 фотографий"}, {1, "1 фотография"}, {2, "2 фотографии"}, {4, "4 фотографии"},
             {5, "5 фотографий"}, {11, "11 фотографий"}, {12, "12 фотографий"}, {14, "14 фотографий"},
             {21, "21 фотография"}, {22, "22 фотографии"}, {111, "111 фотографий"}, {2002, "2\u202f002 фотографии"}})
        QTest::newRow(text) << count << QString::fromUtf8(text);
}

void DecisionTextTest::countsTakeTheRightWordForm() {
    QFETCH(int, count);
    QFETCH(QString, text);
    QCOMPARE(CountOf(count, QStringLiteral("фотография"), QStringLiteral("фотографии"), QStringLiteral("фотографий")),
             text);
}

void DecisionTextTest::digitsReadTogether() {
    TDecision decision = Decision({}, 0);
    decision.digits = TArray(3);
    decision.digits[0] = 7;
    decision.digits[1] = 3;
    decision.index = 7 + 3 * 2000;
    QCOMPARE(DigitsText(decision), QStringLiteral("7 · 3 · 0 → номер 7 + 3×2000 + 0×2000² = 6007"));

    // Four digits: the answer wraps around at 32 bits, and the text says so.
    decision.digits = TArray(4);
    decision.digits[0] = 5;
    decision.digits[3] = 1;
    decision.index = static_cast<int32_t>(5u + 8000000000ull % 4294967296ull);
    QCOMPARE(decision.index, -589934587);
    QCOMPARE(DigitsText(decision),
             QStringLiteral("5 · 0 · 0 · 1 → номер 5 + 0×2000 + 0×2000² + 1×2000³ = 8000000005, в 32-битном "
                            "числе это -589934587"));
}

void DecisionTextTest::outcomes_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("listed");
    QTest::addColumn<SearchOutcome>("outcome");
    // Picture 1 has the most equal positions.
    QTest::newRow("found the chosen") << 1 << 1 << 3 << SearchOutcome::FoundChosen;
    QTest::newRow("another, the chosen nearest") << 0 << 1 << 3 << SearchOutcome::VoteOutvotedNearest;
    QTest::newRow("another, the chosen not nearest") << 0 << 2 << 3 << SearchOutcome::AnotherPicture;
    QTest::newRow("the chosen is no listed picture") << 0 << 7 << 3 << SearchOutcome::AnotherPicture;
    QTest::newRow("one past the list") << 3 << 0 << 3 << SearchOutcome::NoListedPicture;
    QTest::newRow("negative") << -5 << 1 << 3 << SearchOutcome::NoListedPicture;
    // The list shrank after the choice: the answer equals the chosen position, but names no
    // listed picture.
    QTest::newRow("equal to the chosen, past the list") << 1 << 1 << 1 << SearchOutcome::NoListedPicture;
}

void DecisionTextTest::outcomes() {
    QFETCH(int, index);
    QFETCH(int, chosen);
    QFETCH(int, listed);
    QFETCH(SearchOutcome, outcome);
    QCOMPARE(OutcomeOf(Decision({5, 9, 2}, index), chosen, size_t(listed)), outcome);
}

void DecisionTextTest::answerThatNamesNoPictureSaysWhereNoOneVoted() {
    // Every score negative: at position 0 the first digit no picture has (3) wins, at position 1
    // bin 0 holds the negative sum of all and the empty bin 1 wins.
    TDecision decision = Decision({0, 0, 0}, 3 + 2000);
    decision.positions.resize(2);
    decision.positions[0].winner = 3;
    decision.positions[0].voted = 3;
    decision.positions[1].winner = 1;
    decision.positions[1].voted = 1;
    QCOMPARE(OutcomeSentence(decision, 0, 3),
             QStringLiteral("Ответ сети — число 2003, а не номер фотографии: в списке 3 фотографии (№0–№2), поэтому "
                            "фотография не найдена. В разрядах 0 и 1 победила цифра, за которую не голосовал ни "
                            "один эталон: все суммы оценок там отрицательны."));
}

void DecisionTextTest::positionsWhereNothingIsAlike() {
    // N = 3, Q = 10, pictures (1, 2, 3) and (4, 5, 6), query (7, 7, 7): both score -0.2. Position
    // 0: bins 0 and 1 hold -0.2 each, the empty bin 2 wins; position 1: bin 0 holds -0.4, the
    // empty bin 1 wins. The answer 12 names no picture.
    MessageRecorder messages;
    TPrecKelv net;
    net.SetParams(3, 10, -1);
    net.AddImage(Vec({1, 2, 3}));
    net.AddImage(Vec({4, 5, 6}));
    TDecision::Opening open;
    open.winners = true;
    open.pictures = {1};
    const TDecision decision = net.Decide(Vec({7, 7, 7}), 8, open);
    QCOMPARE(decision.index, 12);
    QCOMPARE(PositionSentence(decision, 0, 1),
             QStringLiteral("В разряде 0 цифра 2 набрала 0: за неё не голосовал ни один эталон; цифра 1 выбранной "
                            "набрала −0,2: за неё голосует только №1 (−0,2)."));
    QCOMPARE(PositionSentence(decision, 1, 1),
             QStringLiteral("В разряде 1 цифра 1 набрала 0: за неё не голосовал ни один эталон; цифра 0 выбранной "
                            "набрала −0,4: №1 (−0,2) и ещё один эталон — №0 (−0,2)."));
    // Where the chosen picture's digit won there is nothing to set against it; a picture whose
    // bin was not laid open has no sentence either.
    const TDecision found = net.Decide(Vec({4, 5, 6}), 8, open);
    QCOMPARE(PositionSentence(found, 0, 1), QString());
    QCOMPARE(PositionSentence(decision, 0, 0), QString());
    // Negative sums rank below the empty bins: at position 0 the empty 2..9 come first, then 0
    // and 1 (-0.2 each, the lower digit first). Shown the 2 largest, 7 lie between.
    QCOMPARE(PlaceNote(decision, 0, 1, 2), QStringLiteral("Цифра 1 выбранной — на 10-м месте по сумме из 10 цифр "
                                                          "(пропущено цифр выше неё: 7)."));
}

void DecisionTextTest::whereTheQueryCameFrom() {
    QCOMPARE(OriginText({12, {10}, false}), QStringLiteral("фотография №12, шум 10\u00a0%"));
    QCOMPARE(OriginText({12, {10, 20}, false}), QStringLiteral("фотография №12, шум 10\u00a0%, затем ещё 20\u00a0%"));
    QCOMPARE(OriginText({-1, {5}, false}), QStringLiteral("пустая картинка, шум 5\u00a0%"));
    QCOMPARE(OriginText({-1, {5}, true}), QStringLiteral("пустая картинка, шум 5\u00a0%"));
    QCOMPARE(OriginText({3, {0}, true}), QStringLiteral("картинка №3 прежнего списка, шум 0\u00a0%"));
    // A query of the chosen picture, or of none, blames nothing on the origin.
    const TDecision decision = Decision({5, 9, 2}, 1);
    QVERIFY(OutcomeSentence(decision, 1, 3, {1, {0}, false}).startsWith(QStringLiteral("Сеть нашла")));
    QVERIFY(OutcomeSentence(decision, 1, 3, {-1, {0}, true}).startsWith(QStringLiteral("Сеть нашла")));
    QCOMPARE(OutcomeSentence(decision, 0, 3, {1, {30}, false}),
             QStringLiteral("Вход сети сделан не из выбранной фотографии №0, а из №1 (шум 30\u00a0%): после того как "
                            "выбрали №0, не нажали «Зашумить», и поиск шёл по прежнему входу. Сеть ответила №1 — той "
                            "фотографией, из которой сделан вход."));
    QCOMPARE(OutcomeSentence(Decision({5, 9, 2}, 7), 0, 3, {2, {30}, false}).section(QStringLiteral(". "), 1),
             QStringLiteral("Ответ сети — число 7, а не номер фотографии: в списке 3 фотографии (№0–№2)."));
}

QTEST_MAIN(DecisionTextTest)
#include "DecisionTextTest.moc"
