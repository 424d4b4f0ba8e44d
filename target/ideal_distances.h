#pragma once
// The first pass of the partner search: the squared distance and the forward distance of
// every ideal site position from the particle, and which sites pass the near and the ahead
// filters. It runs over the whole neighbourhood at every step, so it is written for the
// vector units: two sites at a time with SSE2 (every x86-64 processor has it), four at a
// time with AVX2 where the processor has that. Both do the same IEEE operations in the same
// order as the scalar expressions, so their results are the same bit for bit. (Eight at a
// time with AVX-512 measured no faster.)

#include <cstdint>

#include "core/vector.h"

namespace ruvak {

// The filters on the ideal positions (squared lengths in Angstrom^2, lengths in Angstrom):
// near when d2 <= nearReach2, ahead when xi > xiReach and d2 - xi^2 < radiusReach2.
struct IdealReach {
  double nearReach2, xiReach, radiusReach2;
};

// One pass: `padded` sites (a multiple of kIdealLanes) at siteX/Y/Z[i], the particle at R
// going along D. Fills d2[i], xi[i], and bit i % 64 of nearBits/aheadBits[i / 64] for the
// sites passing each filter.
struct IdealPass {
  const double* siteX;
  const double* siteY;
  const double* siteZ;
  int padded;
  Vector R, D;
  IdealReach reach;
  double* d2;
  double* xi;
  uint64_t* nearBits;
  uint64_t* aheadBits;
};

// The site arrays are padded to a multiple of this, the widest vector the pass uses.
inline constexpr int kIdealLanes = 4;

// The pass with the widest vector unit the processor has.
void IdealDistances(const IdealPass& pass);

// The two forms, for tests that compare them; IdealDistancesQuads needs AVX2.
void IdealDistancesPairs(const IdealPass& pass);
bool HaveIdealDistancesQuads();
void IdealDistancesQuads(const IdealPass& pass);

// The sites `listed` (count of them, in list order) in order of their forward distance
// xi[site], equal ones in list order, to `order`, with their forward distances to `orderXi`.
void OrderByForwardDistance(const int* listed, int count, const double* xi, int* order,
                            double* orderXi);
// Up to this many sites are ordered by counting ranks, more by insertion.
inline constexpr int kRankedSites = 32;
// The ranks counted one comparison at a time, and eight at a time (needs AVX-512), for
// tests that compare them; at most kRankedSites sites.
void OrderByRanksScalar(const int* listed, int count, const double* xi, int* order,
                        double* orderXi);
bool HaveOrderByRanksOctets();
void OrderByRanksOctets(const int* listed, int count, const double* xi, int* order,
                        double* orderXi);

}  // namespace ruvak
