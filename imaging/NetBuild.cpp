#include "NetBuild.h"

#include "StoreBudget.h"

NetParams BuildNet(const TStrings& entries, TPrecKelv& Net, const ReadProgress& progress) {
    const size_t total = 2 * entries.size();
    auto pass = [&progress, total](size_t before) -> ReadProgress {
        if (!progress) return {};
        return [&progress, before, total](size_t done, size_t) { return progress(before + done, total); };
    };
    NetParams p;
    CalcNetParams(entries, p.N, p.Q, p.heightBound, p.widthBound, pass(0));
    // Refused before the classifier is emptied, so it keeps the last build.
    CheckStoreFits(p.N, entries.size());
    Net.Clear();
    Net.SetParams(p.N, p.Q, -100);
    GetDateFromImages(entries, Net, p.N, pass(entries.size()));
    return p;
}
