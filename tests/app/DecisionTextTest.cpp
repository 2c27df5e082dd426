// The words of the window «Как сеть нашла ответ»: numbers as a person reads them, and which
// outcome a decision is.

#include "DecisionText.h"

#include <QTest>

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
};

void DecisionTextTest::scores_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("fraction") << 15.9925 << "15,9925";
    QTest::newRow("negative") << -0.0075 << "−0,0075";
    QTest::newRow("whole") << 13985.0 << "13985";
    QTest::newRow("trailing zeros go") << 20.2 << "20,2";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("tiny negative reads 0 without a sign") << -0.00001 << "0";
    QTest::newRow("large") << 6.6e9 << "6600000000";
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
             {21, "21 фотография"}, {22, "22 фотографии"}, {111, "111 фотографий"}, {2002, "2002 фотографии"}})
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

QTEST_MAIN(DecisionTextTest)
#include "DecisionTextTest.moc"
