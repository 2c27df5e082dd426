/*
 * Reads parcept-eval's command line into an EvalArguments. Values are checked in a fixed order,
 * and the first bad one stops parsing with its message in `error`; `out` may then already hold the
 * values read before it. A help request also returns false, with the help text in `error`, so only
 * `helpAsked` tells it apart from a mistake.
 */
#include "Arguments.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include "AraList.h"

namespace {

// Accepts only text that converts to an int from `minimum` to `maximum`, both included; text
// beyond int's range fails the conversion itself. On failure `out` is left as it was.
bool ToInt(const QString& text, int minimum, int maximum, int& out) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < minimum || value > maximum) return false;
    out = value;
    return true;
}

}  // namespace

bool ParseEvalArguments(const QStringList& arguments, EvalArguments& out, QString& error, bool* helpAsked) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Measures how often the classifier finds the chosen picture as noise grows: builds the "
        "network from a list file as the window does, then spoils each listed picture at every "
        "noise level and searches for it.");
    const QCommandLineOption help = parser.addHelpOption();
    // Options given a default value always yield one, so levels, trials and threads are checked
    // even when not given; seed, sizes, batch and sample are read only when set, and csv and plot
    // are empty when unset.
    const QCommandLineOption levels({"l", "levels"}, "Noise levels in per cent, FROM:TO:STEP (default 0:100:5).", "range", "0:100:5");
    const QCommandLineOption trials({"t", "trials"}, "Searches per picture and level (default 10).", "count", "10");
    const QCommandLineOption seed({"s", "seed"}, "Seed of the noise, to repeat a run (default: from the clock).", "number");
    const QCommandLineOption threads("threads", "Threads to use (default: all cores).", "count", "0");
    const QCommandLineOption csv("csv", "Write the table as CSV to FILE.", "file");
    const QCommandLineOption plot("plot", "Draw the recognition-rate curve to FILE (.png or .svg).", "file");
    const QCommandLineOption sizes(
        "sizes",
        "Compare stores of the first n pictures of the list for each n of a comma-separated list (e.g. "
        "500,1000,2000), and plot the recognition rate against the number of stored pictures.",
        "list");
    const QCommandLineOption batch("batch",
                                   "Searches handed to the store at once (default: as many as fit the "
                                   "processor's cache; 1 searches one at a time). The counts are the same for any.",
                                   "count");
    const QCommandLineOption sample("sample",
                                    "Search only K pictures of each store at every level, drawn at random from the "
                                    "seed (default: every picture).",
                                    "K");
    parser.addOptions({levels, trials, seed, threads, csv, plot, sizes, batch, sample});
    parser.addPositionalArgument("list", "The list file of pictures (one BMP path per line).");

    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return false;
    }
    // Help is handled before the list file is checked, so --help alone still shows the help.
    if (parser.isSet(help)) {
        if (helpAsked) *helpAsked = true;
        // Without a Qt application the parser cannot name the program itself.
        error = parser.helpText().replace("<executable_name>", "parcept-eval");
        return false;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        error = positional.isEmpty() ? "No list file given." : "Only one list file can be given.";
        return false;
    }
    out.listFile = positional.front();

    // A minus sign gets through the pattern, so -5:10:1 is refused by the range checks with the
    // message that names the bounds. For 10:50:20, first is 10, last 50 and step 20; 50:10:5 fails
    // because FROM is above TO.
    static const QRegularExpression rangePattern("^(-?\\d+):(-?\\d+):(-?\\d+)$");
    const QRegularExpressionMatch m = rangePattern.match(parser.value(levels));
    if (!m.hasMatch() || !ToInt(m.captured(1), 0, 100, out.levels.first) ||
        !ToInt(m.captured(2), 0, 100, out.levels.last) || !ToInt(m.captured(3), 1, 100, out.levels.step) ||
        out.levels.first > out.levels.last) {
        error = "Bad --levels '" + parser.value(levels) +
                "': expected FROM:TO:STEP with 0 <= FROM <= TO <= 100 and STEP from 1 to 100.";
        return false;
    }
    if (!ToInt(parser.value(trials), 1, 1000000, out.trials)) {
        error = "Bad --trials '" + parser.value(trials) + "': expected a whole number from 1 to 1000000.";
        return false;
    }
    // toULongLong covers the whole 64-bit range; when the seed is unset, `out.seed` keeps the
    // value the caller gave it.
    if (parser.isSet(seed)) {
        bool ok = false;
        const qulonglong value = parser.value(seed).toULongLong(&ok);
        if (!ok) {
            error = "Bad --seed '" + parser.value(seed) + "': expected a whole number from 0 to 18446744073709551615.";
            return false;
        }
        out.seed = value;
    }
    if (!ToInt(parser.value(threads), 0, 1024, out.threads)) {
        error = "Bad --threads '" + parser.value(threads) + "': expected a whole number from 0 to 1024.";
        return false;
    }
    // The error text states the bounds, but the check itself is ParseSizes's.
    if (parser.isSet(sizes) && !ParseSizes(parser.value(sizes).toStdString(), out.sizes)) {
        error = "Bad --sizes '" + parser.value(sizes) + "': expected store sizes from 1 to " +
                QString::number(TArrayList::kCapacity) + " separated by commas, such as 500,1000,2000.";
        return false;
    }
    // Batch and sample are left as the caller had them when not set.
    if (parser.isSet(batch)) {
        int value = 0;
        if (!ToInt(parser.value(batch), 1, 1000000, value)) {
            error = "Bad --batch '" + parser.value(batch) + "': expected a whole number from 1 to 1000000.";
            return false;
        }
        out.batch = static_cast<size_t>(value);
    }
    if (parser.isSet(sample)) {
        int value = 0;
        if (!ToInt(parser.value(sample), 1, TArrayList::kCapacity, value)) {
            error = "Bad --sample '" + parser.value(sample) + "': expected a whole number from 1 to " +
                    QString::number(TArrayList::kCapacity) + ".";
            return false;
        }
        out.sample = static_cast<size_t>(value);
    }
    out.csvFile = parser.value(csv);
    out.plotFile = parser.value(plot);
    // Only the ending is checked, in any case: OUT.SVG passes, out.jpg fails, and an unset --plot
    // is empty and passes.
    if (!out.plotFile.isEmpty() && !out.plotFile.endsWith(".png", Qt::CaseInsensitive) &&
        !out.plotFile.endsWith(".svg", Qt::CaseInsensitive)) {
        error = "Bad --plot '" + out.plotFile + "': the file name must end in .png or .svg.";
        return false;
    }
    return true;
}

// Only the last size is compared with the count listed, so it is taken as the largest; an empty
// string means the list is long enough. With sizes 500,1000,2000 and 1500 listed, the message
// reads "the list holds 1500 pictures, fewer than 2000."
QString SizesBeyondList(const std::vector<size_t>& sizes, size_t listed) {
    if (sizes.empty() || sizes.back() <= listed) return {};
    return QString("Bad --sizes: the list holds %1 pictures, fewer than %2.").arg(listed).arg(sizes.back());
}
