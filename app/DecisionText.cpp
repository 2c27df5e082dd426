#include "DecisionText.h"

#include <QStringList>

#include <cstdio>

namespace {

bool Listed(int32_t index, size_t listed) {
    return index >= 0 && static_cast<size_t>(index) < listed;
}

// Picture k's equal positions, when the decision has them.
int32_t MatchesOf(const TDecision& decision, int32_t k) {
    return k >= 0 && static_cast<size_t>(k) < decision.matches.size() ? decision.matches[static_cast<size_t>(k)]
                                                                       : 0;
}

QString Superscript(int exponent) {
    static const char16_t kDigits[] = u"⁰¹²³⁴⁵⁶⁷⁸⁹";
    QString text;
    for (QChar c : QString::number(exponent)) text += QChar(kDigits[c.digitValue()]);
    return text;
}

// The code positions where a digit that no picture voted for won (there every bin that got a
// vote held a negative sum), as "разряде 0" / "разрядах 0 и 2".
QString EmptyWinners(const TDecision& decision) {
    QStringList positions;
    for (size_t j = 0; j < decision.positions.size(); ++j)
        if (!VotedFor(decision, j, decision.positions[j].winner)) positions << QString::number(j);
    if (positions.isEmpty()) return {};
    if (positions.size() == 1) return QStringLiteral("разряде ") + positions.front();
    const QString last = positions.takeLast();
    return QStringLiteral("разрядах ") + positions.join(QStringLiteral(", ")) + QStringLiteral(" и ") + last;
}

}  // namespace

QString CountOf(long long count, const QString& one, const QString& few, const QString& many) {
    const long long n = count < 0 ? -count : count;
    const long long lastTwo = n % 100;
    const long long last = n % 10;
    const QString& word = (lastTwo >= 11 && lastTwo <= 14) ? many
                          : last == 1                      ? one
                          : (last >= 2 && last <= 4)       ? few
                                                           : many;
    return QStringLiteral("%1 %2").arg(count).arg(word);
}

SearchOutcome OutcomeOf(const TDecision& decision, int32_t chosen, size_t listed) {
    if (!Listed(decision.index, listed)) return SearchOutcome::NoListedPicture;
    if (decision.index == chosen) return SearchOutcome::FoundChosen;
    if (Listed(chosen, listed) && decision.Nearest() == chosen) return SearchOutcome::VoteOutvotedNearest;
    return SearchOutcome::AnotherPicture;
}

QString OutcomeSentence(const TDecision& decision, int32_t chosen, size_t listed) {
    const int32_t found = decision.index;
    const int32_t nearest = decision.Nearest();
    const QString ofN = QStringLiteral(" из %1").arg(decision.n);
    switch (OutcomeOf(decision, chosen, listed)) {
    case SearchOutcome::FoundChosen: {
        QString text = QStringLiteral("Сеть нашла выбранную фотографию №%1: в каждом разряде победила цифра "
                                      "её номера.")
                           .arg(found);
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
        const QString empty = EmptyWinners(decision);
        if (!empty.isEmpty())
            text += QStringLiteral(" В %1 победила цифра, за которую не голосовал ни один эталон: все суммы "
                                   "оценок там отрицательны.")
                        .arg(empty);
        return text;
    }
    }
    return {};
}

QString ScoreText(Extended value) {
    if (value == 0) return QStringLiteral("0");
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.4Lf", value < 0 ? -value : value);
    QString text = QString::fromLatin1(buffer);
    while (text.endsWith(u'0')) text.chop(1);
    if (text.endsWith(u'.')) text.chop(1);
    // Rounded to four decimals a tiny value reads 0; it keeps no sign then.
    if (text == QStringLiteral("0")) return text;
    text.replace(u'.', u',');
    return value < 0 ? QStringLiteral("−") + text : text;
}

QString DigitsText(const TDecision& decision) {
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
        terms << (j == 0   ? QString::number(d)
                  : j == 1 ? QStringLiteral("%1×%2").arg(d).arg(decision.q)
                           : QStringLiteral("%1×%2%3").arg(d).arg(decision.q).arg(Superscript(j)));
        long long term = 0;
        if (j > 0 && __builtin_mul_overflow(power, static_cast<long long>(decision.q), &power)) fits = false;
        if (fits && (__builtin_mul_overflow(power, static_cast<long long>(d), &term) ||
                     __builtin_add_overflow(exact, term, &exact)))
            fits = false;
    }
    QString text = QStringLiteral("%1 → номер %2").arg(digits.join(QStringLiteral(" · ")), terms.join(QStringLiteral(" + ")));
    if (fits && exact == decision.index) return text + QStringLiteral(" = %1").arg(decision.index);
    if (fits)
        return text + QStringLiteral(" = %1, в 32-битном числе это %2").arg(exact).arg(decision.index);
    return text + QStringLiteral(", в 32-битном числе это %1").arg(decision.index);
}

bool VotedFor(const TDecision& decision, size_t position, int32_t digit) {
    if (position >= decision.positions.size()) return false;
    return digit >= 0 && digit < decision.positions[position].voted;
}
