#include "PrecKelvf.h"

#include "Extended.h"
#include "Messages.h"
#include "Wrap32.h"

#include <algorithm>
#include <cmath>
#include <string>

TPrecKelv::TPrecKelv() { FBytes.Reset(N_); }

bool TPrecKelv::Clear() {
    FListData.Clear();
    FListCode.Clear();
    N_ = 10;
    FBytes.Reset(N_);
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
    FBytes.Reset(N_);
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
    if (cIm.Length() != N_) ShowMessage("ERROR IN TPrecKelv.AddImage. Length(cIm)<>N");
    // A negative N makes an empty vector, which the list ignores like the one of N = 0.
    TArray fresh(N_);
    std::copy_n(cIm.Data(), std::min(cIm.Length(), fresh.Length()), fresh.Data());
    return Store(fresh);
}

int32_t TPrecKelv::AddImage(TArray&& cIm) {
    if (cIm.Length() != N_ || cIm.UseCount() != 1) return AddImage(static_cast<const TArray&>(cIm));
    TArray own;
    std::swap(own, cIm);
    return Store(own);
}

int32_t TPrecKelv::Store(const TArray& fresh) {
    FModified = true;
    if (!FListData.Add(fresh)) {
        ShowMessage("ERROR IN TPrecKelv.AddImage. FListData is full (" +
                    std::to_string(TArrayList::kCapacity) + " pictures)");
    } else if (!fresh.Empty()) {
        FBytes.Append(fresh.Data());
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

uint64_t TPrecKelv::BytesPerPicture(int32_t n) {
    // 4 bytes an element for the vector, 1 for the byte copy, and about 200 bytes for the code,
    // the shared handles and the slots.
    return static_cast<uint64_t>(std::max(n, 0)) * 5 + 200;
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
    FModified = false;
    FListCode.Clear();
    CalcOC();
    // With pictures stored, no code length only comes from a Q below 2; CalcOC has said so,
    // and digits of no length could only fail to decode, once per picture.
    if (FCodeLen <= 0) return;
    // One working vector serves every index: the list keeps the previous code, so Coder's
    // SetLength gives the working vector a private copy before it writes the next one.
    TArray code;
    for (int32_t k = 0; k < FListData.Count(); ++k) {
        // Coder refuses here only when a power of Q wraps to 0, which refuses every index
        // alike: one message is enough, and the pictures are left without codes.
        if (!Coder(k, code)) break;
        FListCode.Add(code);
    }
}
