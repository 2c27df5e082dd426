#pragma once

#include "Bitmap.h"
#include "PrecKelvf.h"
#include "TArray.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The entries of a picture list, one file path per entry, used unchanged.
using TStrings = std::vector<std::string>;

// Told after each picture is read: how many of the list's pictures are done, out of how many.
// Returning false cancels the work, which then ends with BuildCancelledError.
using ReadProgress = std::function<bool(size_t done, size_t total)>;

// Reads every listed bitmap once and gives the network's parameters: N = widthBound x
// heightBound, Q = 2000, and the two bounds (as a rule one more than the largest dimension).
// A file that cannot be loaded raises a ListedPictureError (the platform's error, the picture's
// path and its place in the list) and nothing is written.
void CalcNetParams(const TStrings& list, int32_t& N, int32_t& Q, int32_t& heightBound,
                   int32_t& widthBound, const ReadProgress& progress = {});

// Reads every listed bitmap again and stores one vector of N elements per entry in `Net`,
// in list order, so that entry i becomes stored picture i. A file that cannot be loaded raises a
// ListedPictureError; the pictures before it stay stored.
void GetDateFromImages(const TStrings& list, TPrecKelv& Net, int32_t N,
                       const ReadProgress& progress = {});

// Makes V (expected empty) the vector of N elements of bitmap BM, 0 where BM does not reach.
void DataFromIm(const TBitmap& BM, int32_t N, TArray& V);
