/*
 * Builds the store in two reading passes, sizes then pixels, with a fit check between them; until
 * that check passes, the store is untouched.
 */
#include "NetBuild.h"

#include "StoreBudget.h"

NetParams BuildNet(const TStrings& entries, TPrecKelv& Net, const BuildProgress& progress) {
    // Tags the caller's progress with each pass's stage; when none is given, none is passed on.
    auto pass = [&progress](BuildStage stage) -> ReadProgress {
        if (!progress) return {};
        return [&progress, stage](size_t done, size_t total) { return progress(stage, done, total); };
    };
    NetParams p;
    CalcNetParams(entries, p.N, p.Q, p.heightBound, p.widthBound, pass(BuildStage::Sizing));
    // Refused before the classifier is emptied, so it keeps the last build.
    CheckStoreFits(p.N, entries.size());
    Net.Clear();
    Net.SetParams(p.N, p.Q, -100);
    GetDateFromImages(entries, Net, p.N, pass(BuildStage::Storing));
    return p;
}
