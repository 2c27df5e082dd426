#pragma once

#include "AraList.h"
#include "TArray.h"

#include <cstdint>

// The classifier: a parametric perceptron over stored picture vectors. Every stored picture
// gets a code, its index written as FCodeLen base-Q digits (least significant first); a search
// lets the pictures' scores vote for the digits of their own codes.
class TPrecKelv {
public:
    TPrecKelv() = default;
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

    // Sizes the code: FCodeLen from the number of pictures (or the larger planned count).
    void CalcOC();
    // base raised to exponent with 32-bit wrap-around; 1 for an exponent of 0 or less.
    static int32_t Power(int32_t base, int32_t exponent);
    // Writes the FCodeLen base-Q digits of `Nom` into `cIm`, least significant first.
    void Coder(int32_t Nom, TArray& cIm);
    // The index that the digits of `cIm` stand for, with 32-bit wrap-around.
    int32_t Decoder(const TArray& cIm) const;
    // Makes the code of every stored picture.
    void BuildCodes();
    // The index that the stored pictures' vote gives for `query` (its first N elements).
    int32_t Recognize(const TArray& query);

    int32_t N() const { return N_; }
    int32_t Q() const { return Q_; }
    int32_t CodeLen() const { return FCodeLen; }
    int32_t PlannedCount() const { return FPlannedCount; }
    bool Modified() const { return FModified; }
    const TArrayList& Data() const { return FListData; }
    const TArrayList& Codes() const { return FListCode; }

private:
    int32_t N_ = 10;
    int32_t Q_ = 10;
    int32_t FCodeLen = 1;
    int32_t FPlannedCount = -1;
    bool FModified = true;
    TArrayList FListData;
    TArrayList FListCode;
};
