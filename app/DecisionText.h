#pragma once

#include "Decision.h"
#include "Extended.h"

#include <QString>

#include <cstddef>
#include <cstdint>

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

// The outcome of `decision` for the user's `chosen` position in a list of `listed` pictures.
SearchOutcome OutcomeOf(const TDecision& decision, int32_t chosen, size_t listed);

// One or two sentences that say what happened, with the numbers that show it.
QString OutcomeSentence(const TDecision& decision, int32_t chosen, size_t listed);

// A score or a bin's sum as a person reads it: at most four decimals, a decimal comma, no
// trailing zeros, a true minus sign ("15,9925", "−0,0075", "13985").
QString ScoreText(Extended value);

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
