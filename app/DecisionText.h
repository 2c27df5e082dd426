#pragma once

#include "Decision.h"
#include "Extended.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The words of the window «Как сеть нашла ответ»: what a search decided, told for a person
// watching the demonstration.

// How a search ended, seen from the picture the user chose.
enum class SearchOutcome {
    // The answer is the chosen picture.
    FoundChosen,
    // The answer is another listed picture, although the chosen one had the most equal
    // positions: the vote, not the likeness, decided.
    VoteOutvotedNearest,
    // The answer is another listed picture, and the chosen one was not the nearest either
    // (or is no listed picture at all).
    AnotherPicture,
    // The answer names no listed picture.
    NoListedPicture,
};

// Where the query of a search came from.
struct QueryOrigin {
    // The list position of the picture the noise step spoiled; -1 when the input panel held no
    // picture.
    int32_t picture = -1;
    // The noise levels laid on it since it was chosen, in per cent, in the order they were laid.
    std::vector<int> noise;
    // Made before the list last changed: `picture` counts in the list as it was then.
    bool oldList = false;
};

// "фотография №12, шум 10 %", "фотография №12, шум 10 %, затем ещё 20 %", "пустая картинка, шум 5 %".
QString OriginText(const QueryOrigin& origin);

// The outcome of `decision` for the user's `chosen` position in a list of `listed` pictures.
SearchOutcome OutcomeOf(const TDecision& decision, int32_t chosen, size_t listed);

// One or two sentences that say what happened, with the numbers that show it. A query made from
// another picture than the chosen one (or from a picture of a list that has since changed) is
// said first.
QString OutcomeSentence(const TDecision& decision, int32_t chosen, size_t listed, const QueryOrigin& origin = {});

// A score or a bin's sum as a person reads it: at most four decimals, a decimal comma, thousands
// set apart by a narrow no-break space, no trailing zeros, a true minus sign ("15,9925",
// "−0,0075", "13 985"); never an exponent.
QString ScoreText(Extended value);

// A count as a person reads it: thousands set apart as in ScoreText ("841", "10 201").
QString CountText(long long count);

// What the window lists of a bin a decision laid open.
struct BinListing {
    int32_t digit = 0;
    // The bin's sum as the vote compared it.
    Extended sum = 0;
    // Its place among the position's bins, largest sum first.
    int64_t place = 0;
    // How many pictures voted into it.
    size_t voters = 0;
    // The first of them by score, largest first (equal scores: the lower number first).
    std::vector<int32_t> shown;
    // How many of the voters are not shown.
    size_t more = 0;
};

// The open bin of `digit` at code position `position`, with at most `most` voters shown; none
// when the decision did not lay it open.
std::optional<BinListing> ListBin(const TDecision& decision, size_t position, int32_t digit, size_t most = 10);

// The digit stored picture `picture` voted for at code position `position`, read from the bins
// the decision laid open; -1 when none of them holds its vote.
int32_t OpenDigitOf(const TDecision& decision, size_t position, int32_t picture);

// One sentence on code position `position` where the winning digit is not the chosen picture's:
// what each of the two bins summed and whose scores filled it. Empty where they are the same
// digit, or where the chosen picture's bin was not laid open.
QString PositionSentence(const TDecision& decision, size_t position, int32_t chosen);

// Where the chosen picture's digit stands when it is not among the `shown` largest bins:
// "Цифра 12 выбранной — на 37-м месте по сумме из 2000 цифр; ещё 28 цифр с большими суммами не
// показаны." Empty when it is among them or not laid open.
QString PlaceNote(const TDecision& decision, size_t position, int32_t chosen, size_t shown);

// The winning digits read together, least significant first, and the number they make:
// "1 · 0 · 0 → номер 1 + 0×2000 + 0×2000² = 1".
QString DigitsText(const TDecision& decision);

// Whether any stored picture voted for `digit` at code position `position`. The codes are the
// pictures' own indices 0..count-1, so the digits voted for at a position are exactly
// 0..voted-1. Known only for a decision that kept some bins (`voted` is counted then).
bool VotedFor(const TDecision& decision, size_t position, int32_t digit);

// "1 фотография", "3 фотографии", "5 фотографий": `count` with the word's form that Russian
// gives that number (`one`, `few`, `many`).
QString CountOf(long long count, const QString& one, const QString& few, const QString& many);
