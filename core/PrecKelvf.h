#pragma once

#include "AraList.h"
#include "Decision.h"
#include "Extended.h"
#include "MatchKernels.h"
#include "TArray.h"

#include <cstdint>
#include <functional>
#include <vector>

// The classifier: a parametric perceptron over stored picture vectors. Every stored picture
// gets a code, its index written as FCodeLen base-Q digits (least significant first); a search
// lets the pictures' scores vote for the digits of their own codes.
class TPrecKelv {
public:
    // The defaults of Clear, with two empty lists.
    TPrecKelv();
    TPrecKelv(const TPrecKelv&) = delete;
    TPrecKelv& operator=(const TPrecKelv&) = delete;

    // Empties both lists and restores the defaults (N 10, Q 10, FCodeLen 1, FPlannedCount -1,
    // FModified true). Always true.
    bool Clear();
    // Clear, then sets N, Q and the planned count; FCodeLen 1, FModified true.
    void SetParams(int32_t n, int32_t q, int32_t plannedCount);
    // N, Q, FPlannedCount and the number of stored pictures, in this order.
    void GetParams(int32_t& n, int32_t& q, int32_t& plannedCount, int32_t& count) const;

    // Stores a copy of the first N elements of `cIm` (0 past a shorter vector's end) and
    // returns the number of stored pictures.
    int32_t AddImage(const TArray& cIm);
    // Stores a picture of N byte elements, all 0 at first, that `write` sets in their place in
    // the store (N bytes at `place`), and returns the number of stored pictures. A full store
    // says so as AddImage does, and `write` is not called.
    int32_t AddImageBytes(const std::function<void(uint8_t* place)>& write);

    // Announces `count` pictures to come (AddImageBytes), so that the store takes no more room
    // than they need. Only a hint.
    void ReserveImages(int32_t count) { FListData.Reserve(count, N_); }

    // Sizes the code: FCodeLen from the number of pictures (or the larger planned count).
    void CalcOC();
    // base raised to exponent with 32-bit wrap-around; 1 for an exponent of 0 or less.
    static int32_t Power(int32_t base, int32_t exponent);
    // At most how many bytes a store of `pictures` pictures of n byte elements holds: the
    // elements, the codes and their bookkeeping.
    static uint64_t StoreBytes(int32_t n, uint64_t pictures);
    // At most how many bytes a search of such a store takes besides the store: the query
    // itself and its bytes, and a count, a score, a vote and a table entry per picture.
    static uint64_t SearchBytes(int32_t n, uint64_t pictures);
    // Writes the FCodeLen base-Q digits of `Nom` into `cIm`, least significant first. False
    // (with a message, `cIm` untouched) when the codes are out of date, `Nom` lies outside
    // 0..count, or a power of Q wraps to 0.
    bool Coder(int32_t Nom, TArray& cIm);
    // The index that the digits of `cIm` stand for, with 32-bit wrap-around.
    int32_t Decoder(const TArray& cIm) const;
    // Makes the code of every stored picture. Should it fail (no memory), the codes stay out
    // of date (Modified()) and the next search makes them again.
    void BuildCodes();
    // The index that the stored pictures' vote gives for `query` (its first N elements;
    // positions past its end count as not equal): Decide's index.
    int32_t Recognize(const TArray& query);
    // The whole decision of the search for `query`: every picture's equal positions and score,
    // each code position's vote with its `keep` largest bins (none for 0), the bins `open`
    // asks for laid open, and the index. Each picture's score is counted once.
    TDecision Decide(const TArray& query, int32_t keep, const TDecision::Opening& open = {});
    // The decision for each of `queries`, each exactly as Decide gives it, with the equal
    // positions of the whole batch counted in one pass over the store. With
    // Parts::IndexAndMatches only the matches, digits and index are filled in (the same as
    // Decide's; `keep` is then of no use), and most positions' winners are found without
    // summing the scores one by one.
    std::vector<TDecision> DecideBatch(const std::vector<TArray>& queries, int32_t keep,
                                       TDecision::Parts parts = TDecision::Parts::All);
    // The same vote done as literally as it reads: every score recounted at every digit
    // position, Q bins. Gives the same index as Recognize; kept for tests and measurements.
    int32_t RecognizeLiteral(const TArray& query);

    int32_t N() const { return N_; }
    int32_t Q() const { return Q_; }
    int32_t CodeLen() const { return FCodeLen; }
    int32_t PlannedCount() const { return FPlannedCount; }
    bool Modified() const { return FModified; }
    const TArrayList& Data() const { return FListData; }
    const TArrayList& Codes() const { return FListCode; }

    // The way Recognize counts equal positions: the widest this processor has unless a test
    // or a measurement picks another of AvailableKernels().
    void UseKernels(const MatchKernels& kernels) { FKernels = &kernels; }
    const MatchKernels& Kernels() const { return *FKernels; }

private:
    // Says so when the store refused a picture for being full; the number of stored pictures.
    int32_t Stored(bool added);
    // The decision, once `matches` holds each picture's equal positions for the query; on as
    // many cores as pay off when `spread`, otherwise on the calling thread alone. `votes`, when
    // given, holds ReadVotes of every code position; otherwise each position reads its own.
    TDecision Decided(std::vector<int32_t> matches, int32_t keep, bool spread,
                      const std::vector<std::vector<int32_t>>* votes = nullptr,
                      const TDecision::Opening& open = {}) const;
    // The matches, digits and index of the decision for `matches`, on the calling thread.
    // `votes` holds ReadVotes of every code position and voters[j][d] the number of pictures
    // voting for digit d at position j (for every d up to one past the highest voted).
    TDecision QuickDecided(std::vector<int32_t> matches, const std::vector<std::vector<int32_t>>& votes,
                           const std::vector<std::vector<int64_t>>& voters) const;
    // votes[k]: the digit picture k votes for at code position j, -1 for none.
    void ReadVotes(int32_t j, std::vector<int32_t>& votes) const;
    // The score of each picture from the number of positions in which it equals the query.
    std::vector<Extended> ScoresOf(const std::vector<int32_t>& matches, bool spread) const;

    int32_t N_ = 10;
    int32_t Q_ = 10;
    int32_t FCodeLen = 1;
    int32_t FPlannedCount = -1;
    bool FModified = true;
    TArrayList FListData;
    TArrayList FListCode;
    const MatchKernels* FKernels;
};
