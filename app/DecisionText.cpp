/*
 * Turns a search's decision into the Russian sentences, numbers and bin listings that the decision
 * window shows. OutcomeSentence sorts a search into one of four outcomes through OutcomeOf, unless
 * the query was made from another picture or an older list, in which case ForeignQuerySentence
 * speaks first. PositionSentence and PlaceNote explain one code position, using ListBin for a
 * bin's strongest voters and OpenDigitOf to find the chosen picture's digit. Numbers go through
 * CountText or ScoreText, which group thousands with a narrow no-break space and print a
 * typographic minus, and words agree with their counts through WordFor.
 */
#include "DecisionText.h"

#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace {

// True when `index` names one of the `listed` entries; negative indexes are never listed.
bool Listed(int32_t index, size_t listed) {
    return index >= 0 && static_cast<size_t>(index) < listed;
}

// Picture k's equal positions, when the decision has them.
int32_t MatchesOf(const TDecision& decision, int32_t k) {
    // A picture outside the matches gives 0, so a decision without matches reads as none equal.
    return k >= 0 && static_cast<size_t>(k) < decision.matches.size() ? decision.matches[static_cast<size_t>(k)]
                                                                       : 0;
}

// Each decimal digit of `exponent` picks its superscript from the table, so 12 gives ¹²; it is
// called only with positions from 2 up.
QString Superscript(int exponent) {
    static const char16_t kDigits[] = u"⁰¹²³⁴⁵⁶⁷⁸⁹";
    QString text;
    for (QChar c : QString::number(exponent)) text += QChar(kDigits[c.digitValue()]);
    return text;
}

// The code positions where a digit that no picture voted for won (there every bin that got a
// vote held a negative sum), as "разряде 0" / "разрядах 0 и 2".
QString EmptyWinners(const TDecision& decision) {
    // A position counts when its winner is outside the digits VotedFor treats as voted for there.
    QStringList positions;
    for (size_t j = 0; j < decision.positions.size(); ++j)
        if (!VotedFor(decision, j, decision.positions[j].winner)) positions << QString::number(j);
    if (positions.isEmpty()) return {};
    if (positions.size() == 1) return QStringLiteral("разряде ") + positions.front();
    // Two or more positions read "0, 1 и 3": the last one is taken off and joined with " и ".
    const QString last = positions.takeLast();
    return QStringLiteral("разрядах ") + positions.join(QStringLiteral(", ")) + QStringLiteral(" и ") + last;
}

// The form of a word that Russian gives `count`: `one` (1, 21), `few` (2-4, 22) or `many`.
QString WordFor(long long count, const QString& one, const QString& few, const QString& many) {
    // The sign is dropped so negative counts agree like positive ones. The teens win over the last
    // digit: 21 gives `one`, 23 gives `few`, 112 and 14 give `many`.
    const long long n = count < 0 ? -count : count;
    const long long lastTwo = n % 100;
    const long long last = n % 10;
    return (lastTwo >= 11 && lastTwo <= 14) ? many
           : last == 1                      ? one
           : (last >= 2 && last <= 4)       ? few
                                            : many;
}

// A narrow no-break space: sets thousands apart and never lets a number break across lines.
constexpr char16_t kThousands = u'\u202f';
// A no-break space, between a number and its unit.
constexpr char16_t kNoBreak = u'\u00a0';

// `digits` (a run of decimal digits) in groups of three from the right, from four digits up.
QString Grouped(const QString& digits) {
    // Three digits or fewer stay as they are.
    if (digits.size() < 4) return digits;
    QString text;
    // `head` is the length of the first group, and a space goes before every index that is a
    // multiple of three past it: "1234567" has head 1 and becomes "1 234 567", while "123456" has
    // head 0 and becomes "123 456". The `i > 0` test keeps a space off the front.
    const qsizetype head = digits.size() % 3;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (i - head) % 3 == 0) text += QChar(kThousands);
        text += digits[i];
    }
    return text;
}

QString Percent(int level) {
    return QString::number(level) + QChar(kNoBreak) + u'%';
}

// "шум 10 %", "шум 10 %, затем ещё 20 %"; empty when no noise was laid.
QString NoiseText(const QueryOrigin& origin) {
    // The first level is named with "шум" and each later one is chained as a further step.
    if (origin.noise.empty()) return {};
    QString text = QStringLiteral("шум ") + Percent(origin.noise.front());
    for (size_t i = 1; i < origin.noise.size(); ++i) text += QStringLiteral(", затем ещё ") + Percent(origin.noise[i]);
    return text;
}

// "один", "два", ... "десять" for a count of masculine things up to ten; the figures beyond.
QString CountWord(long long count) {
    static const char16_t* const kWords[] = {u"ни одного", u"один", u"два", u"три", u"четыре", u"пять",
                                             u"шесть", u"семь", u"восемь", u"девять", u"десять"};
    // Zero reads as the phrase for "not one"; negative counts and counts above ten fall back to
    // grouped figures.
    if (count >= 0 && count <= 10) return QString::fromUtf16(kWords[count]);
    return CountText(count);
}

// "три эталона", "один эталон", "2000 эталонов".
QString Standards(long long count) {
    return CountWord(count) + u' ' +
           WordFor(count, QStringLiteral("эталон"), QStringLiteral("эталона"), QStringLiteral("эталонов"));
}

// "№561 (523,58)".
QString Voter(const TDecision& decision, int32_t k) {
    // `k` indexes decision.scores unchecked, so it must be one of the decision's pictures.
    return QStringLiteral("№%1 (%2)").arg(k).arg(ScoreText(decision.scores[static_cast<size_t>(k)]));
}

// "№1 (…), №2 (…) и №3 (…)".
QString Enumerate(const TDecision& decision, const std::vector<int32_t>& pictures) {
    QStringList items;
    for (const int32_t k : pictures) items << Voter(decision, k);
    // With no items this gives an empty string, and with one item just that item.
    if (items.size() <= 1) return items.join(QString());
    const QString last = items.takeLast();
    return items.join(QStringLiteral(", ")) + QStringLiteral(" и ") + last;
}

// The voters of a bin whose sum the sentence has just given, without `apart` (a picture already
// named): all of them when there are at most three, else the three that gave the most.
QString VotersPhrase(const TDecision& decision, const BinListing& bin, int32_t apart) {
    // bin.shown comes from ListBin in falling score order, so the first three that are not `apart`
    // are the three that gave the most.
    std::vector<int32_t> named;
    for (const int32_t k : bin.shown)
        if (k != apart && named.size() < 3) named.push_back(k);
    // `apart` is counted among the bin's voters: PositionSentence passes the chosen picture for
    // the bin of its own digit. For a bin of 4 voters holding the chosen picture, `others` is 3.
    const size_t others = bin.voters - (apart >= 0 ? 1 : 0);
    if (apart >= 0) {
        const QString self = Voter(decision, apart);
        // With `apart` as the bin's only voter, the sentence says it alone voted.
        if (others == 0) return QStringLiteral("за неё голосует только ") + self;
        if (others <= 3) return self + QStringLiteral(" и ещё ") + Standards(static_cast<long long>(others)) +
                                QStringLiteral(" — ") + Enumerate(decision, named);
        return self + QStringLiteral(" и ещё ") + Standards(static_cast<long long>(others)) +
               QStringLiteral(", больше всех из них дали ") + Enumerate(decision, named);
    }
    if (others == 0) return QStringLiteral("за неё не голосовал ни один эталон");
    // The verb is singular for 1, 21 and 31 others but plural for 11, the same rule WordFor
    // follows.
    const QString verb = others % 10 == 1 && others % 100 != 11 ? QStringLiteral("голосует") : QStringLiteral("голосуют");
    // Up to three others are all named after a dash; above three, only the three named are said to
    // have given the most.
    if (others <= 3)
        return QStringLiteral("за неё %1 %2 — ").arg(verb, Standards(static_cast<long long>(others))) +
               Enumerate(decision, named);
    return QStringLiteral("за неё %1 %2, больше всех дали ").arg(verb, Standards(static_cast<long long>(others))) +
           Enumerate(decision, named);
}

// What a search made from another picture than the chosen one answered, said before anything
// else: the likeness of the chosen picture has nothing to do with it.
QString ForeignQuerySentence(const TDecision& decision, int32_t chosen, size_t listed, const QueryOrigin& origin) {
    // Reached from OutcomeSentence only when the query came from a picture of an older list or
    // from a picture other than the chosen one.
    const int32_t found = decision.index;
    QString text;
    if (origin.oldList) {
        text = QStringLiteral("Вход сети сделан ещё до того, как изменился список (%1): после нового построения "
                              "сети фотографию не зашумили заново, и поиск шёл по прежнему входу. ")
                   .arg(OriginText(origin));
    } else {
        const QString noise = NoiseText(origin);
        text = QStringLiteral("Вход сети сделан не из выбранной фотографии №%1, а из №%2%3: после того как "
                              "выбрали №%1, не нажали «Зашумить», и поиск шёл по прежнему входу. ")
                   .arg(chosen)
                   .arg(origin.picture)
                   .arg(noise.isEmpty() ? QString() : QStringLiteral(" (") + noise + u')');
    }
    // An answer that names no listed picture is said plainly, whatever the query came from. With 7
    // listed, the range reads №0–№6.
    if (!Listed(found, listed))
        return text + QStringLiteral("Ответ сети — число %1, а не номер фотографии: в списке %2 (№0–№%3).")
                          .arg(found)
                          .arg(CountOf(static_cast<long long>(listed), QStringLiteral("фотография"),
                                       QStringLiteral("фотографии"), QStringLiteral("фотографий")))
                          .arg(static_cast<long long>(listed) - 1);
    // The answer is compared with the query's picture only when that picture is from the current
    // list, since a number from the older list may name another picture now.
    if (!origin.oldList && found == origin.picture)
        return text + QStringLiteral("Сеть ответила №%1 — той фотографией, из которой сделан вход.").arg(found);
    if (!origin.oldList)
        return text + QStringLiteral("Сеть ответила №%1, а не №%2, из которой сделан вход.").arg(found).arg(origin.picture);
    return text + QStringLiteral("Сеть ответила №%1.").arg(found);
}

}  // namespace

QString OriginText(const QueryOrigin& origin) {
    // A negative picture means the query came from an empty picture; with oldList set the number
    // refers to the earlier list.
    const QString text = origin.picture < 0 ? QStringLiteral("пустая картинка")
                         : origin.oldList    ? QStringLiteral("картинка №%1 прежнего списка").arg(origin.picture)
                                             : QStringLiteral("фотография №%1").arg(origin.picture);
    const QString noise = NoiseText(origin);
    return noise.isEmpty() ? text : text + QStringLiteral(", ") + noise;
}

QString CountText(long long count) {
    // Negative counts get the typographic minus before the grouped magnitude, so −1234 reads "−1
    // 234".
    const QString digits = QString::number(count < 0 ? -count : count);
    return count < 0 ? QStringLiteral("−") + Grouped(digits) : Grouped(digits);
}

QString CountOf(long long count, const QString& one, const QString& few, const QString& many) {
    return CountText(count) + u' ' + WordFor(count, one, few, many);
}

SearchOutcome OutcomeOf(const TDecision& decision, int32_t chosen, size_t listed) {
    // The order of the checks decides the outcome. An unlisted answer comes first. Next comes
    // finding the chosen picture. A listed chosen picture that was the nearest yet lost means the
    // vote outvoted likeness. Everything else is another picture.
    if (!Listed(decision.index, listed)) return SearchOutcome::NoListedPicture;
    if (decision.index == chosen) return SearchOutcome::FoundChosen;
    if (Listed(chosen, listed) && decision.Nearest() == chosen) return SearchOutcome::VoteOutvotedNearest;
    return SearchOutcome::AnotherPicture;
}

QString OutcomeSentence(const TDecision& decision, int32_t chosen, size_t listed, const QueryOrigin& origin) {
    // A query made from a picture other than the chosen one, or from an older list, is explained
    // before anything else. A query made from no picture (picture < 0) counts as the chosen
    // picture's own.
    if (origin.picture >= 0 && (origin.oldList || origin.picture != chosen))
        return ForeignQuerySentence(decision, chosen, listed, origin);
    const int32_t found = decision.index;
    const int32_t nearest = decision.Nearest();
    // " из N", added after a count of equal points, so the sentence reads for example "412 из
    // 1024".
    const QString ofN = QStringLiteral(" из %1").arg(decision.n);
    switch (OutcomeOf(decision, chosen, listed)) {
    case SearchOutcome::FoundChosen: {
        QString text = QStringLiteral("Сеть нашла выбранную фотографию №%1: в каждом разряде победила цифра "
                                      "её номера.")
                           .arg(found);
        // Finding the chosen picture does not mean it was the most alike; a nearer picture is
        // named with both counts.
        if (nearest != found)
            text += QStringLiteral(" Самой похожей она при этом не была: больше всего совпадающих точек у "
                                   "№%1 (%2%3, у выбранной %4).")
                        .arg(nearest)
                        .arg(MatchesOf(decision, nearest))
                        .arg(ofN)
                        .arg(MatchesOf(decision, chosen));
        return text;
    }
    case SearchOutcome::VoteOutvotedNearest:
        return QStringLiteral("Сеть ответила №%1, а не выбранной фотографией №%2, хотя у выбранной больше "
                              "всего совпадающих точек (%3%4, у ответа %5): ответ решило голосование по "
                              "разрядам, а не сходство.")
            .arg(found)
            .arg(chosen)
            .arg(MatchesOf(decision, chosen))
            .arg(ofN)
            .arg(MatchesOf(decision, found));
    case SearchOutcome::AnotherPicture:
        // When the chosen number is outside the list, the sentence only gives the answer and the
        // size of the list.
        if (!Listed(chosen, listed))
            return QStringLiteral("Сеть ответила №%1; выбранный номер %2 не принадлежит ни одной фотографии "
                                  "списка (в нём %3).")
                .arg(found)
                .arg(chosen)
                .arg(CountOf(static_cast<long long>(listed), QStringLiteral("фотография"),
                             QStringLiteral("фотографии"), QStringLiteral("фотографий")));
        return QStringLiteral("Сеть ответила №%1, а не выбранной фотографией №%2, и выбранная не самая "
                              "похожая: больше всего совпадающих точек у №%3 (%4%5, у выбранной %6).")
            .arg(found)
            .arg(chosen)
            .arg(nearest)
            .arg(MatchesOf(decision, nearest))
            .arg(ofN)
            .arg(MatchesOf(decision, chosen));
    case SearchOutcome::NoListedPicture: {
        QString text =
            QStringLiteral("Ответ сети — число %1, а не номер фотографии: в списке %2 (№0–№%3), поэтому "
                           "фотография не найдена.")
                .arg(found)
                .arg(CountOf(static_cast<long long>(listed), QStringLiteral("фотография"),
                             QStringLiteral("фотографии"), QStringLiteral("фотографий")))
                .arg(static_cast<long long>(listed) - 1);
        // A winner no picture voted for means every bin that got a vote held a negative sum, so a
        // digit that got no vote won. This explains how an answer beyond the list arose.
        const QString empty = EmptyWinners(decision);
        if (!empty.isEmpty())
            text += QStringLiteral(" В %1 победила цифра, за которую не голосовал ни один эталон: все суммы "
                                   "оценок там отрицательны.")
                        .arg(empty);
        return text;
    }
    }
    // Reached only for an outcome outside the four cases above.
    return {};
}

QString ScoreText(Extended value) {
    // Exact zero is "0" with no sign and no decimals.
    if (value == 0) return QStringLiteral("0");
    char buffer[64];
    // %f writes every digit of the whole part: no exponent, however large the value.
    std::snprintf(buffer, sizeof buffer, "%.4Lf", value < 0 ? -value : value);
    // The magnitude is written with four decimals, and then its trailing zeros and a bare point
    // are dropped: 523.5800 becomes "523.58", and 10.0000 becomes "10".
    QString text = QString::fromLatin1(buffer);
    while (text.endsWith(u'0')) text.chop(1);
    if (text.endsWith(u'.')) text.chop(1);
    // Rounded to four decimals a tiny value reads 0; it keeps no sign then.
    if (text == QStringLiteral("0")) return text;
    // The whole part is grouped and the point becomes a decimal comma, so 1234567.5 reads "1 234
    // 567,5" and −0.25 reads "−0,25".
    const qsizetype point = text.indexOf(u'.');
    const QString whole = point < 0 ? text : text.left(point);
    text = Grouped(whole) + (point < 0 ? QString() : QStringLiteral(",") + text.mid(point + 1));
    return value < 0 ? QStringLiteral("−") + text : text;
}

QString DigitsText(const TDecision& decision) {
    // Without positions there was no vote and the answer is 0.
    const int32_t length = decision.digits.Length();
    if (length == 0) return QStringLiteral("Разрядов нет: голосования не было, ответ 0.");
    QStringList digits;
    QStringList terms;
    // The sum without the 32-bit wrap-around of the answer, while it fits 64 bits.
    long long exact = 0;
    long long power = 1;
    bool fits = true;
    for (int32_t j = 0; j < length; ++j) {
        const int32_t d = decision.digits[j];
        digits << QString::number(d);
        // Position 0 is the lowest digit. With q = 10 and digits 3, 2, 1 the line reads "3 · 2 · 1
        // → номер 3 + 2×10 + 1×10²".
        terms << (j == 0   ? QString::number(d)
                  : j == 1 ? QStringLiteral("%1×%2").arg(d).arg(decision.q)
                           : QStringLiteral("%1×%2%3").arg(d).arg(decision.q).arg(Superscript(j)));
        long long term = 0;
        // `power` becomes q^j. Once any product or sum overflows 64 bits, `fits` stays false and
        // the exact sum is no longer kept.
        if (j > 0 && __builtin_mul_overflow(power, static_cast<long long>(decision.q), &power)) fits = false;
        if (fits && (__builtin_mul_overflow(power, static_cast<long long>(d), &term) ||
                     __builtin_add_overflow(exact, term, &exact)))
            fits = false;
    }
    QString text = QStringLiteral("%1 → номер %2").arg(digits.join(QStringLiteral(" · ")), terms.join(QStringLiteral(" + ")));
    // The ending depends on the exact sum. If it equals the 32-bit answer, only "= 123" is given.
    // If it fits 64 bits but the answer wrapped, both numbers are given. Otherwise only the 32-bit
    // answer is given.
    if (fits && exact == decision.index) return text + QStringLiteral(" = %1").arg(decision.index);
    if (fits)
        return text + QStringLiteral(" = %1, в 32-битном числе это %2").arg(exact).arg(decision.index);
    return text + QStringLiteral(", в 32-битном числе это %1").arg(decision.index);
}

bool VotedFor(const TDecision& decision, size_t position, int32_t digit) {
    // A digit counts as voted for when it is below the position's `voted` bound; positions beyond
    // the decision vote for nothing.
    if (position >= decision.positions.size()) return false;
    return digit >= 0 && digit < decision.positions[position].voted;
}

std::optional<BinListing> ListBin(const TDecision& decision, size_t position, int32_t digit, size_t most) {
    if (position >= decision.positions.size()) return std::nullopt;
    // Only bins the decision laid open can be listed; any other digit gives nothing.
    const TDecision::OpenBin* bin = decision.positions[position].Opened(digit);
    if (!bin) return std::nullopt;
    BinListing listing;
    listing.digit = bin->digit;
    listing.sum = bin->sum;
    listing.place = bin->place;
    listing.voters = bin->voters.size();
    // The ranking works on a copy, so the bin's voters keep the picture order that OpenDigitOf
    // searches in.
    std::vector<int32_t> order = bin->voters;
    const size_t shown = std::min(most, order.size());
    const std::vector<Extended>& scores = decision.scores;
    // The top `most` voters are put in front by falling score, and equal scores keep the lower
    // picture number first. The rest of the order is left unsorted and then cut off.
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(shown), order.end(),
                      [&scores](int32_t a, int32_t b) {
                          const Extended sa = scores[static_cast<size_t>(a)];
                          const Extended sb = scores[static_cast<size_t>(b)];
                          return sa != sb ? sa > sb : a < b;
                      });
    order.resize(shown);
    listing.shown = std::move(order);
    // `more` counts the voters not listed: 25 voters with `most` 10 leave 15.
    listing.more = listing.voters - shown;
    return listing;
}

int32_t OpenDigitOf(const TDecision& decision, size_t position, int32_t picture) {
    if (position >= decision.positions.size()) return -1;
    // A picture is found in at most the first open bin that holds it; -1 means a position beyond
    // the decision or a picture in no open bin.
    for (const TDecision::OpenBin& bin : decision.positions[position].open) {
        // The voters are in picture order.
        if (std::binary_search(bin.voters.begin(), bin.voters.end(), picture)) return bin.digit;
    }
    return -1;
}

QString PositionSentence(const TDecision& decision, size_t position, int32_t chosen) {
    if (position >= decision.positions.size()) return {};
    const int32_t winner = decision.positions[position].winner;
    const int32_t own = OpenDigitOf(decision, position, chosen);
    // Nothing is said when the chosen picture's digit is not open here or when it won the
    // position.
    if (own < 0 || own == winner) return {};
    const std::optional<BinListing> won = ListBin(decision, position, winner, 3);
    // The chosen picture and the three others that gave the most.
    const std::optional<BinListing> lost = ListBin(decision, position, own, 4);
    if (!won || !lost) return {};
    return QStringLiteral("В разряде %1 цифра %2 набрала %3: %4; цифра %5 выбранной набрала %6: %7.")
        .arg(position)
        .arg(winner)
        .arg(ScoreText(won->sum))
        .arg(VotersPhrase(decision, *won, -1))
        .arg(own)
        .arg(ScoreText(lost->sum))
        .arg(VotersPhrase(decision, *lost, chosen));
}

QString PlaceNote(const TDecision& decision, size_t position, int32_t chosen, size_t shown) {
    const int32_t own = OpenDigitOf(decision, position, chosen);
    // OpenDigitOf also gives -1 for a position beyond the decision, so the position is valid from
    // here on.
    if (own < 0) return {};
    const TDecision::OpenBin* bin = decision.positions[position].Opened(own);
    // `place` is the bin's rank by sum. A bin ranked within the `shown` first digits needs no
    // note.
    if (bin->place <= static_cast<int64_t>(shown)) return {};
    // The digits ranked above the chosen one that are not shown: with 5 shown and place 9, three
    // are skipped.
    const long long between = bin->place - 1 - static_cast<long long>(shown);
    QString text = QStringLiteral("Цифра %1 выбранной — на %2-м месте по сумме из %3")
                       .arg(own)
                       .arg(CountText(bin->place))
                       .arg(CountOf(decision.q, QStringLiteral("цифры"), QStringLiteral("цифр"), QStringLiteral("цифр")));
    if (between > 0) text += QStringLiteral(" (пропущено цифр выше неё: %1)").arg(CountText(between));
    return text + u'.';
}
