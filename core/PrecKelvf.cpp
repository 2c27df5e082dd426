#include "PrecKelvf.h"

#include "Extended.h"
#include "MatchCount.h"
#include "Messages.h"
#include "Wrap32.h"

#include <algorithm>
#include <cmath>
#include <string>

TPrecKelv::TPrecKelv() : FKernels(&BestKernels()) {}

bool TPrecKelv::Clear() {
    FListData.Clear();
    FListCode.Clear();
    N_ = 10;
    Q_ = 10;
    FCodeLen = 1;
    FModified = true;
    FPlannedCount = -1;
    return true;
}

void TPrecKelv::SetParams(int32_t n, int32_t q, int32_t plannedCount) {
    Clear();
    N_ = n;
    Q_ = q;
    FPlannedCount = plannedCount;
    FCodeLen = 1;
}

void TPrecKelv::GetParams(int32_t& n, int32_t& q, int32_t& plannedCount, int32_t& count) const {
    n = N_;
    q = Q_;
    plannedCount = FPlannedCount;
    count = FListData.Count();
}

int32_t TPrecKelv::AddImage(const TArray& cIm) {
    FModified = true;
    if (cIm.Length() == N_) return Stored(FListData.Add(cIm));
    ShowMessage("ERROR IN TPrecKelv.AddImage. Length(cIm)<>N");
    // A negative N makes an empty vector, which the list ignores like the one of N = 0.
    TArray fitted(N_);
    std::copy_n(cIm.Data(), std::min(cIm.Length(), fitted.Length()), fitted.Data());
    return Stored(FListData.Add(fitted));
}

int32_t TPrecKelv::AddImageBytes(const std::function<void(uint8_t* place)>& write) {
    FModified = true;
    return Stored(FListData.AddBytes(N_, write));
}

int32_t TPrecKelv::Stored(bool added) {
    if (!added) {
        ShowMessage("ERROR IN TPrecKelv.AddImage. FListData is full (" +
                    std::to_string(TArrayList::kCapacity) + " pictures)");
    }
    return FListData.Count();
}

void TPrecKelv::CalcOC() {
    const int32_t c = FListData.Count();
    int32_t sizedFor = 0;
    if (c < FPlannedCount) {
        sizedFor = FPlannedCount;
    } else if (c > 0) {
        sizedFor = c;
    }
    FModified = false;
    if (sizedFor == 0) {
        FCodeLen = 0;
        ShowMessage("Ошибка! TPrecKelv.CalcOC параметр FListData.Count<0");
        return;
    }
    if (Q_ < 2) {
        // log2(Q) is 0, infinite or undefined there: no code length can be had.
        FCodeLen = 0;
        ShowMessage("Ошибка! TPrecKelv.CalcOC параметр Q<2");
        return;
    }
    const Extended logQ = std::log2l(static_cast<Extended>(sizedFor)) /
                          std::log2l(static_cast<Extended>(Q_));
    // nearbyint rounds in the default mode: to nearest, a half to the even neighbour.
    FCodeLen = static_cast<int32_t>(std::nearbyintl(logQ)) + 2;
}

uint64_t TPrecKelv::StoreBytes(int32_t n, uint64_t pictures) {
    // A byte an element; per picture a slot in each list and a code of a few digits (bytes for
    // any Q up to 256, 4 bytes a digit above), within 64 bytes. Each list reserves its full
    // slots, and the last block of each may be partly empty (16 MiB at most).
    const uint64_t elements = static_cast<uint64_t>(std::max(n, 0));
    return pictures * (elements + 64) + 2 * uint64_t{TArrayList::kCapacity} * sizeof(StoredVector) +
           2 * (uint64_t{16} << 20);
}

uint64_t TPrecKelv::SearchBytes(int32_t n, uint64_t pictures) {
    // The query (4 bytes an element), its bytes and their mask; per picture its count, its
    // score and its vote; the vote bins, never more than the pictures; and the table of
    // scores, never larger than the scores.
    const uint64_t elements = static_cast<uint64_t>(std::max(n, 0));
    return elements * 6 + pictures * (4 + sizeof(Extended) + 4 + sizeof(Extended) + sizeof(Extended));
}

int32_t TPrecKelv::Power(int32_t base, int32_t exponent) {
    int32_t result = 1;
    for (int32_t i = 0; i < exponent; ++i) result = wrap32::Mul(result, base);
    return result;
}

bool TPrecKelv::Coder(int32_t Nom, TArray& cIm) {
    if (FModified) {
        ShowMessage("Ошибка в TPrecKelv.Coder. FModified");
        return false;
    }
    if (Nom < 0 || Nom > FListData.Count()) {
        ShowMessage("Ошибка в TPrecKelv.Coder. Nom<0 of (nom>FListData.Count)");
        return false;
    }
    // Once a power of Q wraps to 0 every higher one is 0 too, so the top one tells whether
    // some digit would need a division by zero.
    if (FCodeLen > 0 && Power(Q_, FCodeLen - 1) == 0) {
        ShowMessage("Ошибка в TPrecKelv.Coder. Power(Q,FCodeLen-1)=0");
        return false;
    }
    cIm.SetLength(FCodeLen);
    int32_t a = Nom;
    for (int32_t i = FCodeLen - 1; i >= 0; --i) {
        const int32_t b = Power(Q_, i);
        const int32_t d = wrap32::Abs(wrap32::Div(a, b));
        cIm[i] = d;
        a = wrap32::Sub(a, wrap32::Mul(b, d));
    }
    const int32_t decoded = Decoder(cIm);
    if (decoded != Nom) {
        ShowMessage("Ошибка в TPrecKelv.Coder. Decoder(cIm)<>Nom  Nom=" + std::to_string(Nom) +
                    "   Decoder=" + std::to_string(decoded));
    }
    return true;
}

int32_t TPrecKelv::Decoder(const TArray& cIm) const {
    int32_t sum = 0;
    for (int32_t i = 0; i < cIm.Length(); ++i) sum = wrap32::Add(sum, wrap32::Mul(Power(Q_, i), cIm[i]));
    return sum;
}

void TPrecKelv::BuildCodes() {
    try {
        FModified = false;
        FListCode.Clear();
        CalcOC();
        // With pictures stored, no code length only comes from a Q below 2; CalcOC has said so,
        // and digits of no length could only fail to decode, once per picture.
        if (FCodeLen <= 0) return;
        // One working vector serves every index: the list keeps a copy of each code.
        TArray code;
        for (int32_t k = 0; k < FListData.Count(); ++k) {
            // Coder refuses here only when a power of Q wraps to 0, which refuses every index
            // alike: one message is enough, and the pictures are left without codes.
            if (!Coder(k, code)) break;
            FListCode.Add(code);
        }
    } catch (...) {
        // Codes made only in part (no memory for the rest) are never searched with: the next
        // search makes them again.
        FModified = true;
        throw;
    }
}
