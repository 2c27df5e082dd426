// parcept-eval: the recognition rate of the classifier as noise grows, from the command line.

#include "Arguments.h"
#include "Errors.h"
#include "Evaluation.h"
#include "KeepHeap.h"
#include "FileError.h"
#include "ListFile.h"
#include "Plot.h"
#include "ProgressBar.h"

#include <QApplication>
#include <QStringList>
#include <QtGlobal>


#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

namespace {

enum ExitCode { kOk = 0, kFailed = 1, kBadArguments = 2, kInterrupted = 130 };

std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void OnInterrupt(int) { g_stop.store(true); }

// Only our own lines reach the terminal. Qt's notes on its surroundings (no XDG_RUNTIME_DIR
// on a machine without a session, a font it substitutes) change nothing in what the tool
// writes, so they are dropped; an error that stops Qt is still told, as one of our lines.
void QtMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "parcept-eval: %s\n", qPrintable(text));
}

// The header's note of a drawn sample of pictures.
std::string Sampled(size_t sample) {
    return sample > 0 ? " of at most " + std::to_string(sample) + " pictures drawn per store" : std::string();
}

}  // namespace

int main(int argc, char** argv) {
    // Searches in batches: without this, 12,000 searches of 4000 pictures took 200,000 page
    // faults more and half as long again.
    KeepFreedMemory();
    qInstallMessageHandler(QtMessages);
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

    EvalArguments args;
    QString error;
    bool helpAsked = false;
    if (!ParseEvalArguments(arguments, args, error, &helpAsked)) {
        std::fprintf(helpAsked ? stdout : stderr, "%s\n", qPrintable(error));
        if (!helpAsked) std::fprintf(stderr, "Try 'parcept-eval --help'.\n");
        return helpAsked ? kOk : kBadArguments;
    }

    const uint64_t seed = args.seed ? *args.seed
                                    : static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    std::signal(SIGINT, OnInterrupt);
    ProgressBar bar(stderr);

    RunSettings settings;
    settings.levels = args.levels;
    settings.trials = args.trials;
    settings.seed = seed;
    settings.threads = args.threads;
    settings.batch = args.batch;
    settings.sample = args.sample;

    const std::string listFile = args.listFile.toLocal8Bit().toStdString();
    TStrings entries;
    try {
        entries = LoadListFile(listFile);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "parcept-eval: %s: %s\n", listFile.c_str(), FileError::About(listFile, e).what());
        return kFailed;
    }
    if (const QString beyond = SizesBeyondList(args.sizes, entries.size()); !beyond.isEmpty()) {
        std::fprintf(stderr, "%s\nTry 'parcept-eval --help'.\n", qPrintable(beyond));
        return kBadArguments;
    }

    Evaluator evaluator;
    std::vector<LevelResult> results;
    std::vector<SizeResult> sizeResults;
    // The progress bar's labels, one for each phase of each store, kept while the bar may show
    // them. A build reads every picture twice, so its two stages are shown one after the other,
    // each counting the pictures once.
    std::vector<std::string> sizingLabels, storingLabels, searchingLabels;
    try {
        if (args.sizes.empty()) {
            evaluator.Build(entries, [&](BuildStage stage, size_t done, size_t total) {
                bar.Show(stage == BuildStage::Sizing ? "sizing" : "storing", done, total);
                return !g_stop.load();
            });
            bar.Finish();
            std::printf("list %s: %zu pictures, N = %d (%d x %d)\n", qPrintable(args.listFile), evaluator.PictureCount(),
                        evaluator.N(), evaluator.WidthBound(), evaluator.HeightBound());
            std::printf("%d searches per picture and level%s, seed %llu\n\n", args.trials, Sampled(args.sample).c_str(),
                        static_cast<unsigned long long>(seed));
            std::fflush(stdout);
            results = evaluator.Run(
                settings, [&](size_t done, size_t total) { bar.Show("searching", done, total, "searches"); }, &g_stop);
        } else {
            std::printf("list %s: %zu pictures; stores of the first", qPrintable(args.listFile), entries.size());
            for (size_t i = 0; i < args.sizes.size(); ++i) std::printf("%s %zu", i ? "," : "", args.sizes[i]);
            std::printf(" of them\n%d searches per picture and level%s, seed %llu\n\n", args.trials,
                        Sampled(args.sample).c_str(), static_cast<unsigned long long>(seed));
            std::fflush(stdout);
            for (const size_t size : args.sizes) {
                sizingLabels.push_back("sizing " + std::to_string(size));
                storingLabels.push_back("storing " + std::to_string(size));
                searchingLabels.push_back("searching " + std::to_string(size));
            }
            auto label = [&](const std::vector<std::string>& labels, size_t size) {
                const size_t at = static_cast<size_t>(std::find(args.sizes.begin(), args.sizes.end(), size) - args.sizes.begin());
                return labels[at].c_str();
            };
            sizeResults = RunSizes(entries, args.sizes, settings,
                                   [&](size_t size, Phase phase, size_t done, size_t total) {
                                       if (phase == Phase::Sizing) bar.Show(label(sizingLabels, size), done, total);
                                       else if (phase == Phase::Storing) bar.Show(label(storingLabels, size), done, total);
                                       else bar.Show(label(searchingLabels, size), done, total, "searches");
                                   },
                                   &g_stop);
        }
        bar.Finish();
    } catch (const BuildCancelledError&) {
        bar.Finish();
        std::fprintf(stderr, "Interrupted while reading the pictures.\n");
        return kInterrupted;
    } catch (const FileError& e) {
        // The file first, so one bad picture among hundreds can be found.
        bar.Finish();
        std::fprintf(stderr, "parcept-eval: %s: %s\n", e.Path().c_str(), e.what());
        return kFailed;
    } catch (const std::bad_alloc&) {
        // A search or a build that could not get memory, on whichever thread it ran.
        bar.Finish();
        std::fprintf(stderr, "parcept-eval: %s\n", OutOfMemoryError().what());
        return kFailed;
    } catch (const std::exception& e) {
        bar.Finish();
        std::fprintf(stderr, "parcept-eval: %s\n", e.what());
        return kFailed;
    }
    const bool interrupted = g_stop.load();

    const bool bySize = !args.sizes.empty();
    std::printf("%s", bySize ? FormatSizesTable(sizeResults).c_str() : FormatTable(results).c_str());
    if (interrupted) std::printf("\nInterrupted: the table covers the searches finished so far.\n");
    std::fflush(stdout);

    int code = interrupted ? kInterrupted : kOk;
    if (!args.csvFile.isEmpty() &&
        !WriteTextFile(args.csvFile.toLocal8Bit().toStdString(), bySize ? FormatSizesCsv(sizeResults) : FormatCsv(results))) {
        std::fprintf(stderr, "parcept-eval: Cannot create file %s\n", qPrintable(args.csvFile));
        code = kFailed;
    }
    if (!args.plotFile.isEmpty()) {
        // The plot is drawn offscreen; no display is needed.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        bool written = false;
        if (bySize) {
            written = WriteSizesPlot(sizeResults, SizesPlotTitle(args.trials), args.plotFile);
        } else {
            const size_t searched = SampledPictures(evaluator.PictureCount(), args.sample, seed).size();
            written = WritePlot(results, RatePlotTitle(evaluator.PictureCount(), searched * static_cast<uint64_t>(args.trials)),
                                args.plotFile);
        }
        if (!written) {
            std::fprintf(stderr, "parcept-eval: Cannot create file %s\n", qPrintable(args.plotFile));
            code = kFailed;
        }
    }
    return code;
}
