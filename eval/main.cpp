// parcept-eval: the recognition rate of the classifier as noise grows, from the command line.

#include "Arguments.h"
#include "Errors.h"
#include "Evaluation.h"
#include "FileError.h"
#include "ListFile.h"
#include "Plot.h"
#include "ProgressBar.h"

#include <QApplication>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>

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

bool WriteText(const QString& path, const std::string& text) {
    std::FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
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

    Evaluator evaluator;
    try {
        const std::string listFile = args.listFile.toLocal8Bit().toStdString();
        TStrings entries;
        try {
            entries = LoadListFile(listFile);
        } catch (const std::exception& e) {
            throw FileError::About(listFile, e);
        }
        evaluator.Build(entries, [&](size_t done, size_t total) {
            bar.Show("reading", done, total);
            return !g_stop.load();
        });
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
    } catch (const std::exception& e) {
        bar.Finish();
        std::fprintf(stderr, "parcept-eval: %s\n", e.what());
        return kFailed;
    }

    std::printf("list %s: %zu pictures, N = %d (%d x %d)\n", qPrintable(args.listFile), evaluator.PictureCount(),
                evaluator.N(), evaluator.WidthBound(), evaluator.HeightBound());
    std::printf("%d searches per picture and level, seed %llu\n\n", args.trials,
                static_cast<unsigned long long>(seed));
    std::fflush(stdout);

    const std::vector<LevelResult> results = evaluator.Run(
        args.levels, args.trials, seed, args.threads,
        [&](size_t done, size_t total) { bar.Show("searching", done, total); }, &g_stop);
    bar.Finish();
    const bool interrupted = g_stop.load();

    std::printf("%s", FormatTable(results).c_str());
    if (interrupted) std::printf("\nInterrupted: the table covers the pictures finished so far.\n");
    std::fflush(stdout);

    int code = interrupted ? kInterrupted : kOk;
    if (!args.csvFile.isEmpty() && !WriteText(args.csvFile, FormatCsv(results))) {
        std::fprintf(stderr, "parcept-eval: Cannot create file %s\n", qPrintable(args.csvFile));
        code = kFailed;
    }
    if (!args.plotFile.isEmpty()) {
        // The plot is drawn offscreen; no display is needed.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        const QString title = QString("Recognition rate: %1 pictures, %2 searches per level")
                                  .arg(evaluator.PictureCount())
                                  .arg(static_cast<qulonglong>(evaluator.PictureCount()) * static_cast<qulonglong>(args.trials));
        if (!WritePlot(results, title, args.plotFile)) {
            std::fprintf(stderr, "parcept-eval: Cannot create file %s\n", qPrintable(args.plotFile));
            code = kFailed;
        }
    }
    return code;
}
