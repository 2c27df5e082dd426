#pragma once

#include "AraList.h"
#include "ByteRows.h"
#include "TArray.h"

#include <cstdint>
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

    // Stores a fresh copy of the first N elements of `cIm` (0 past a shorter vector's end)
    // and returns the number of stored pictures.
    int32_t AddImage(const TArray& cIm);
    // The same for a vector the caller gives up: when it has N elements and no other holder,
    // it becomes the stored vector itself, without a copy. `cIm` is empty afterwards.
    int32_t AddImage(TArray&& cIm);

    // Sizes the code: FCodeLen from the number of pictures (or the larger planned count).
    void CalcOC();
    // base raised to exponent with 32-bit wrap-around; 1 for an exponent of 0 or less.
    static int32_t Power(int32_t base, int32_t exponent);
    // About how many bytes one stored picture of n elements costs: its vector, the byte copy
    // the search keeps, its code and their bookkeeping.
    static uint64_t BytesPerPicture(int32_t n);
    // Writes the FCodeLen base-Q digits of `Nom` into `cIm`, least significant first. False
    // (with a message, `cIm` untouched) when the codes are out of date, `Nom` lies outside
    // 0..count, or a power of Q wraps to 0.
    bool Coder(int32_t Nom, TArray& cIm);
    // The index that the digits of `cIm` stand for, with 32-bit wrap-around.
    int32_t Decoder(const TArray& cIm) const;
    // Makes the code of every stored picture.
    void BuildCodes();
    // The index that the stored pictures' vote gives for `query` (its first N elements;
    // positions past its end count as not equal). Each picture's score is counted once.
    int32_t Recognize(const TArray& query);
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

private:
    // Adds a vector of the store's own (N elements, no other holder) to both copies.
    int32_t Store(const TArray& fresh);
    // The number of positions in which each stored picture equals `query`.
    std::vector<int32_t> CountMatches(const TArray& query) const;

    int32_t N_ = 10;
    int32_t Q_ = 10;
    int32_t FCodeLen = 1;
    int32_t FPlannedCount = -1;
    bool FModified = true;
    TArrayList FListData;
    TArrayList FListCode;
    // A byte copy of every stored vector while all their elements fit 0..255 (N bytes more per
    // picture), read by the search. FListData stays the stored truth; the copy stays equal to it
    // because stored vectors are the classifier's own and nobody writes into them.
    ByteRows FBytes;
};
