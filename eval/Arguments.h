#pragma once

#include "Evaluation.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// What the command line of parcept-eval asks for.
struct EvalArguments {
    QString listFile;
    LevelRange levels;
    int trials = 10;
    std::optional<uint64_t> seed;  // none: seeded from the clock, and the seed printed
    int threads = 0;               // 0: as many as the machine has
    QString csvFile;
    QString plotFile;              // .png or .svg
    // The store sizes to compare, ascending and each once; empty: the whole list only.
    std::vector<size_t> sizes;
    size_t batch = 0;              // 0: chosen for the cache
    size_t sample = 0;             // pictures searched per store and level; 0: every one
};

// Reads `arguments` (the program name first). On a mistake returns false with a message for
// the user in `error`; `--help` and `--version` are answered by the parser itself.
bool ParseEvalArguments(const QStringList& arguments, EvalArguments& out, QString& error,
                        bool* helpAsked = nullptr);

// The message for the user when a size of `sizes` is more than the `listed` pictures of the
// list; empty when every size can be had.
QString SizesBeyondList(const std::vector<size_t>& sizes, size_t listed);
