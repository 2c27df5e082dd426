/*
 * Tests for TPrecKelv: parameter defaults and resets, how pictures are stored (padding, cutting,
 * copies, capacity), the code length CalcOC picks, the wrapping Power, and the Coder, Decoder and
 * BuildCodes trio. Each test drives the object through SetParams and AddImage or AddImageBytes,
 * then CalcOC or BuildCodes, and reads back through GetParams, Data, Codes and CodeLen. A
 * MessageRecorder in scope collects the error texts the object emits, so tests can check exactly
 * which refusals were reported. Order matters: Coder refuses while Modified is true, so a code
 * pass must come before coding.
 */
#include "PrecKelvf.h"

#include "MessageRecorder.h"
#include "Vectors.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using Texts = std::vector<std::string>;

namespace {

// Fields follow the order GetParams fills them, and the defaulted equality lets one EXPECT_EQ
// compare a whole set.
struct Params {
    int32_t n, q, planned, count;
    bool operator==(const Params&) const = default;
};

// Gathers the four out-parameters of GetParams into one comparable value.
Params ParamsOf(const TPrecKelv& net) {
    Params p{};
    net.GetParams(p.n, p.q, p.planned, p.count);
    return p;
}

// Stores `count` pictures of one element each, picture k holding k.
void StoreIndices(TPrecKelv& net, int32_t count) {
    // Because picture k holds k, a test can check a stored picture by its index, as At(100000)[0]
    // == 100000 does below.
    for (int32_t k = 0; k < count; ++k) net.AddImage(Vec({k}));
}

}  // namespace

// Defaults are N = 10, Q = 10, planned -1 and count 0, with code length 1 and Modified true; Clear
// restores all of these and also empties the codes that BuildCodes made.
TEST(TPrecKelvParams, DefaultsAfterCreationAndClear) {
    TPrecKelv net;
    EXPECT_EQ(ParamsOf(net), (Params{10, 10, -1, 0}));
    EXPECT_EQ(net.CodeLen(), 1);
    EXPECT_TRUE(net.Modified());

    net.SetParams(2, 7, 5);
    net.AddImage(Vec({1, 2}));
    net.BuildCodes();
    EXPECT_TRUE(net.Clear());
    EXPECT_EQ(ParamsOf(net), (Params{10, 10, -1, 0}));
    EXPECT_EQ(net.CodeLen(), 1);
    EXPECT_TRUE(net.Modified());
    EXPECT_EQ(net.Codes().Count(), 0);
}

// Negative, zero and INT_MIN values are stored as given, and the count drops to 0 even though
// codes had been built.
TEST(TPrecKelvParams, SetParamsEmptiesTheStoreAndTakesTheValuesUntested) {
    TPrecKelv net;
    net.AddImage(Vec({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    net.BuildCodes();
    net.SetParams(100, 2000, -100);
    EXPECT_EQ(ParamsOf(net), (Params{100, 2000, -100, 0}));
    EXPECT_EQ(net.CodeLen(), 1);
    EXPECT_TRUE(net.Modified());
    net.SetParams(-5, 0, INT_MIN);
    EXPECT_EQ(ParamsOf(net), (Params{-5, 0, INT_MIN, 0}));
}

// A wrong length is still stored and counted; each of the three wrong calls (lengths 2, 4 and 0)
// logs one identical message.
TEST(TPrecKelvAddImage, ReturnsTheCountAndReportsAWrongLength) {
    MessageRecorder messages;
    TPrecKelv net;
    net.SetParams(3, 10, -1);
    EXPECT_EQ(net.AddImage(Vec({1, 2, 3})), 1);
    EXPECT_EQ(net.AddImage(Vec({4, 5, 6})), 2);
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(net.AddImage(Vec({7, 8})), 3);
    EXPECT_EQ(net.AddImage(Vec({9, 10, 11, 12})), 4);
    EXPECT_EQ(net.AddImage(TArray()), 5);
    EXPECT_EQ(messages.texts, Texts(3, "ERROR IN TPrecKelv.AddImage. Length(cIm)<>N"));
    // A shorter vector is stored with zeros after its end, a longer one cut to N.
    EXPECT_EQ(Values(net.Data().At(2)), (std::vector<int32_t>{7, 8, 0}));
    EXPECT_EQ(Values(net.Data().At(3)), (std::vector<int32_t>{9, 10, 11}));
    EXPECT_EQ(Values(net.Data().At(4)), (std::vector<int32_t>{0, 0, 0}));
}

TEST(TPrecKelvAddImage, StoresACopyAndMarksTheCodesOutOfDate) {
    TPrecKelv net;
    net.SetParams(3, 10, -1);
    TArray picture = Vec({1, 2, 3});
    net.AddImage(picture);
    net.BuildCodes();
    ASSERT_FALSE(net.Modified());
    // Adding the moved-from vector again still yields a separate stored copy, and the later
    // reassignment of picture touches neither.
    net.AddImage(std::move(picture));
    EXPECT_TRUE(net.Modified());
    picture = Vec({4, 5, 6});
    picture[0] = 99;
    EXPECT_EQ(Values(net.Data().At(0)), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(Values(net.Data().At(1)), (std::vector<int32_t>{1, 2, 3}));
    // Distinct byte buffers show the two equal pictures do not share storage.
    EXPECT_NE(net.Data().At(0).Bytes(), net.Data().At(1).Bytes());
}

TEST(TPrecKelvAddImage, StoredPicturesCannotBeWrittenThroughAHandleGetGaveOut) {
    // Once a write through such a handle changed the int vector but not the byte copy the
    // search read, and the fast and the literal search disagreed.
    for (int32_t extra : {7, 300}) {  // a byte picture, and one kept as ints
        // 7 fits in a byte and 300 does not, so both storage forms are checked.
        TPrecKelv net;
        net.SetParams(3, 10, -1);
        net.AddImage(Vec({1, 2, extra}));
        net.AddImage(Vec({4, 5, 6}));
        TArray handle;
        net.Data().Get(0, handle);
        handle[0] = 4;
        handle[1] = 5;
        handle[2] = 6;
        EXPECT_EQ(Values(net.Data().At(0)), (std::vector<int32_t>{1, 2, extra})) << extra;
        const TArray query = Vec({1, 2, 0});
        // With picture 0 intact, the query 1, 2, 0 matches it in two places and picture 1 in none,
        // so both searches must give 0.
        EXPECT_EQ(net.Recognize(query), 0) << extra;
        EXPECT_EQ(net.RecognizeLiteral(query), 0) << extra;
    }
}

// AddImageBytes hands the callback a zeroed place of N bytes, returns the new count, clears the
// built codes' up-to-date state, and keeps the picture in byte form; a null callback stores all
// zeros.
TEST(TPrecKelvAddImage, AddImageBytesWritesAPictureInPlace) {
    MessageRecorder messages;
    TPrecKelv net;
    net.SetParams(4, 10, -1);
    net.AddImage(Vec({1, 2, 3, 4}));
    net.BuildCodes();
    ASSERT_FALSE(net.Modified());
    EXPECT_EQ(net.AddImageBytes([](uint8_t* place) { place[2] = 255; }), 2);
    EXPECT_TRUE(net.Modified());
    EXPECT_EQ(net.AddImageBytes(nullptr), 3);
    EXPECT_EQ(Values(net.Data().At(1)), (std::vector<int32_t>{0, 0, 255, 0}));
    EXPECT_EQ(Values(net.Data().At(2)), (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_TRUE(net.Data().At(1).IsBytes());
    EXPECT_TRUE(messages.texts.empty());

    // With N = 0 the callback is never run and the count reads 0, since SetParams emptied the
    // store.
    net.SetParams(0, 10, -1);  // no elements: nothing stored, nothing to write
    EXPECT_EQ(net.AddImageBytes([](uint8_t*) { FAIL(); }), 0);
}

// For any N of zero or below, AddImage stores nothing, returns 0 and logs the length message once.
TEST(TPrecKelvAddImage, NoElementsMeansNothingStored) {
    for (int32_t n : {0, -1, INT_MIN}) {
        MessageRecorder messages;
        TPrecKelv net;
        net.SetParams(n, 10, -1);
        EXPECT_EQ(net.AddImage(Vec({1, 2})), 0) << n;
        EXPECT_EQ(messages.texts, Texts{"ERROR IN TPrecKelv.AddImage. Length(cIm)<>N"}) << n;
    }
}

// The store holds at most 100001 pictures; further AddImage and AddImageBytes calls each log the
// full message, return the unchanged count and never run the callback, and the last stored picture
// keeps its value.
TEST(TPrecKelvAddImage, FullStoreSaysSoAndKeepsItsCount) {
    MessageRecorder messages;
    TPrecKelv net;
    net.SetParams(1, 2000, -100);
    StoreIndices(net, 100001);
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(net.AddImage(Vec({7})), 100001);
    EXPECT_EQ(messages.texts,
              Texts{"ERROR IN TPrecKelv.AddImage. FListData is full (100001 pictures)"});
    EXPECT_EQ(net.AddImageBytes([](uint8_t*) { FAIL() << "no room to write"; }), 100001);
    EXPECT_EQ(messages.texts,
              Texts(2, "ERROR IN TPrecKelv.AddImage. FListData is full (100001 pictures)"));
    EXPECT_EQ(net.Data().At(100000)[0], 100000);
}

// The expected lengths equal log base Q of the larger of count and planned, rounded half to even,
// plus two; for Q = 10 and 32 pictures, log 32 is about 1.505, which rounds to 2, giving 4. CalcOC
// clears Modified even when it reports an error and leaves length 0.
TEST(TPrecKelvCalcOC, CodeLengthTable) {
    const std::string noPicture = "Ошибка! TPrecKelv.CalcOC параметр FListData.Count<0";
    const std::string smallQ = "Ошибка! TPrecKelv.CalcOC параметр Q<2";
    struct Case {
        int32_t q, planned, count, codeLen;
        std::string message;
    };
    const Case cases[] = {
        {10, -1, 1, 2, ""},      {10, -1, 3, 2, ""},
        {10, -1, 4, 3, ""},      {10, -1, 31, 3, ""},
        {10, -1, 32, 4, ""},     // log 1.505 is nearer 2
        {4, -1, 2, 2, ""},       // log 0.5 goes to the even 0
        {4, -1, 8, 4, ""},       // log 1.5 goes to the even 2
        {2000, -100, 44, 2, ""}, {2000, -100, 45, 3, ""},
        {10, 100, 0, 4, ""},     // sized for the planned count
        {10, 100, 5, 4, ""},     {10, 3, 5, 3, ""},  // the larger of the two
        {10, -1, 0, 0, noPicture},                   {10, -100, 0, 0, noPicture},
        {10, 0, 0, 0, noPicture},
        {1, -1, 3, 0, smallQ},   {0, -1, 3, 0, smallQ},
        {-7, 50, 3, 0, smallQ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("Q=" + std::to_string(c.q) + " planned=" + std::to_string(c.planned) +
                     " count=" + std::to_string(c.count));
        TPrecKelv net;
        net.SetParams(1, c.q, c.planned);
        StoreIndices(net, c.count);
        MessageRecorder messages;
        net.CalcOC();
        EXPECT_EQ(net.CodeLen(), c.codeLen);
        EXPECT_FALSE(net.Modified());
        EXPECT_EQ(messages.texts, c.message.empty() ? Texts{} : Texts{c.message});
    }
}

// Results wrap modulo 2^32 in int32: 2000^3 = 8000000000, less 8589934592, gives -589934592. Any
// exponent of zero or below gives 1, including 0^0.
TEST(TPrecKelvCode, PowerWrapsAroundAt32Bits) {
    struct Case {
        int32_t base, exponent, power;
    };
    const Case cases[] = {
        {2000, 3, -589934592},  // 2000^3 - 2^33
        {2000, 2, 4000000},  {7, 0, 1},   {7, -3, 1},          {0, 0, 1},
        {3, 4, 81},          {-2, 3, -8}, {2, 31, INT_MIN},    {2, 32, 0},
        {65536, 2, 0},       {-1, 7, -1}, {INT_MIN, 2, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TPrecKelv::Power(c.base, c.exponent), c.power) << c.base << "^" << c.exponent;
    }
}

// Decoder sums digit i times Q^i over the whole vector, not CodeLen digits: 2 + 4*10 + 1*10^6 =
// 1000042. Digits are not checked against Q, and with Q = 2000 a digit in place 3 brings in the
// wrapped Power(2000, 3).
TEST(TPrecKelvCode, DecoderReadsTheVectorsOwnLength) {
    TPrecKelv net;
    net.SetParams(1, 10, -1);
    EXPECT_EQ(net.Decoder(TArray()), 0);
    EXPECT_EQ(net.Decoder(Vec({2, 4, 0, 0, 0, 0, 1})), 1000042);
    EXPECT_EQ(net.Decoder(Vec({12, 0})), 12);  // digits are not tested against Q
    net.SetParams(1, 2000, -1);
    EXPECT_EQ(net.Decoder(Vec({0, 0, 0, 1})), -589934592);
}

// 50 pictures with Q = 10: log 50 is about 1.7, which rounds to 2, plus two gives 4 digits, so 42
// becomes 2, 4, 0, 0.
TEST(TPrecKelvCode, CoderWritesTheDigitsLeastSignificantFirst) {
    MessageRecorder messages;
    TPrecKelv net;
    net.SetParams(1, 10, -1);
    StoreIndices(net, 50);
    net.CalcOC();
    ASSERT_EQ(net.CodeLen(), 4);
    TArray code;
    EXPECT_TRUE(net.Coder(42, code));
    EXPECT_EQ(Values(code), (std::vector<int32_t>{2, 4, 0, 0}));
    EXPECT_EQ(net.Decoder(code), 42);
    EXPECT_TRUE(net.Coder(50, code));  // one past the last index is accepted
    EXPECT_EQ(Values(code), (std::vector<int32_t>{0, 5, 0, 0}));
    EXPECT_TRUE(messages.texts.empty());
}

// Every refusal leaves the vector sharing its buffer with before, so no copy is made before the
// checks pass.
TEST(TPrecKelvCode, CoderRefusalsLeaveTheVectorUntouched) {
    const std::string badNom = "Ошибка в TPrecKelv.Coder. Nom<0 of (nom>FListData.Count)";
    TPrecKelv net;
    net.SetParams(1, 10, -1);
    StoreIndices(net, 50);
    const TArray before = Vec({9, 9});
    {
        MessageRecorder messages;
        TArray code = before;
        EXPECT_FALSE(net.Coder(3, code));  // codes out of date
        EXPECT_TRUE(code.SharesWith(before));
        EXPECT_EQ(messages.texts, Texts{"Ошибка в TPrecKelv.Coder. FModified"});
    }
    net.CalcOC();
    // Only 0 to Count inclusive is accepted; 51 is one past that limit.
    for (int32_t nom : {51, -1, INT_MIN, INT_MAX}) {
        MessageRecorder messages;
        TArray code = before;
        EXPECT_FALSE(net.Coder(nom, code)) << nom;
        EXPECT_TRUE(code.SharesWith(before));
        EXPECT_EQ(Values(code), (std::vector<int32_t>{9, 9}));
        EXPECT_EQ(messages.texts, Texts{badNom}) << nom;
    }
}

// Coder writes into a fresh buffer when the vector is shared, so the vector it was copied from
// keeps 7, 7.
TEST(TPrecKelvCode, CoderGivesASharedVectorAPrivateCopy) {
    TPrecKelv net;
    net.SetParams(1, 10, -1);
    StoreIndices(net, 50);
    net.CalcOC();
    const TArray other = Vec({7, 7});
    TArray code = other;
    net.Coder(42, code);
    EXPECT_FALSE(code.SharesWith(other));
    EXPECT_EQ(Values(other), (std::vector<int32_t>{7, 7}));
    EXPECT_EQ(Values(code), (std::vector<int32_t>{2, 4, 0, 0}));
}

TEST(TPrecKelvCode, CoderReportsDigitsThatDoNotDecode) {
    // A Q below 2 leaves no code length, and no digits decode to 0.
    TPrecKelv net;
    // Q = 1 makes CalcOC report and set length 0, so Coder returns true with an empty code and
    // logs the mismatch, since an empty code decodes to 0.
    net.SetParams(1, 1, -1);
    StoreIndices(net, 3);
    net.CalcOC();
    MessageRecorder messages;
    TArray code = Vec({5});
    EXPECT_TRUE(net.Coder(2, code));
    EXPECT_TRUE(code.Empty());
    EXPECT_EQ(messages.texts,
              Texts{"Ошибка в TPrecKelv.Coder. Decoder(cIm)<>Nom  Nom=2   Decoder=0"});
}

// Coder returns false and leaves the vector alone; BuildCodes reports the same text once and
// stores no codes at all.
TEST(TPrecKelvCode, CoderRefusesWhenAPowerOfQWrapsToZero) {
    // A planned count of 2^31-1 with Q = 2 asks for 33 digits, and 2^32 wraps to 0.
    MessageRecorder messages;
    TPrecKelv net;
    net.SetParams(1, 2, INT_MAX);
    StoreIndices(net, 3);
    net.CalcOC();
    ASSERT_EQ(net.CodeLen(), 33);
    TArray code = Vec({5});
    EXPECT_FALSE(net.Coder(2, code));
    EXPECT_EQ(Values(code), (std::vector<int32_t>{5}));
    EXPECT_EQ(messages.texts, Texts{"Ошибка в TPrecKelv.Coder. Power(Q,FCodeLen-1)=0"});

    // The coding pass says it once, not once per picture, and leaves the pictures uncoded.
    messages.texts.clear();
    net.AddImage(Vec({3}));
    net.BuildCodes();
    EXPECT_EQ(messages.texts, Texts{"Ошибка в TPrecKelv.Coder. Power(Q,FCodeLen-1)=0"});
    EXPECT_EQ(net.Codes().Count(), 0);
}

// 12 pictures with Q = 10: log 12 is about 1.08, which rounds to 1, giving 3 digits, so code k is
// k % 10, k / 10, 0.
TEST(TPrecKelvCode, BuildCodesGivesEveryPictureACodeOfItsOwn) {
    MessageRecorder messages;
    TPrecKelv net;
    net.SetParams(1, 10, -1);
    StoreIndices(net, 12);
    net.BuildCodes();
    ASSERT_EQ(net.CodeLen(), 3);
    ASSERT_EQ(net.Codes().Count(), 12);
    std::vector<std::vector<int32_t>> first;
    for (int32_t k = 0; k < 12; ++k) {
        const StoredVector& code = net.Codes().At(k);
        EXPECT_EQ(Values(code), (std::vector<int32_t>{k % 10, k / 10, 0})) << k;
        first.push_back(Values(code));
    }
    // A second build must reproduce the same codes.
    net.BuildCodes();
    for (int32_t k = 0; k < 12; ++k) EXPECT_EQ(Values(net.Codes().At(k)), first[k]) << k;

    TArray handle;
    net.Codes().Get(4, handle);
    handle[0] = 9;  // a write through a handle Get gave out reaches no stored code
    for (int32_t k = 0; k < 12; ++k) EXPECT_EQ(Values(net.Codes().At(k)), first[k]) << k;
    EXPECT_TRUE(messages.texts.empty());
}

TEST(TPrecKelvCode, Base2000WithFourDigitsWrapsYetKeepsTheTopDigitZero) {
    // 2000^1.5 is about 89442.7: from 89443 pictures on the code has 4 digits.
    MessageRecorder messages;
    TPrecKelv net;
    net.SetParams(1, 2000, -100);
    // At 89442 pictures the length stays 3; adding picture 89442 makes 89443 and raises it to 4.
    StoreIndices(net, 89442);
    net.BuildCodes();
    EXPECT_EQ(net.CodeLen(), 3);
    net.AddImage(Vec({89442}));
    net.BuildCodes();
    ASSERT_EQ(net.CodeLen(), 4);
    // Place 3 carries a negative weight, so decoding only comes out right while that digit stays
    // 0.
    EXPECT_LT(TPrecKelv::Power(2000, 3), 0);
    for (int32_t k = 0; k < net.Codes().Count(); ++k) {
        TArray code;
        net.Codes().Get(k, code);
        ASSERT_EQ(code[3], 0) << k;
        ASSERT_EQ(net.Decoder(code), k) << k;
    }
    // 89442 = 1442 + 44 * 2000, so the upper two digits are 0.
    EXPECT_EQ(Values(net.Codes().At(89442)), (std::vector<int32_t>{1442, 44, 0, 0}));
    EXPECT_TRUE(messages.texts.empty());
}
