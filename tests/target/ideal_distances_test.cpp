#include "target/ideal_distances.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

namespace ruvak {
namespace {

// The pass over random neighbourhoods against the scalar expressions it stands for, and
// its SSE2 and AVX2 forms against each other: the same bits for the distances and the same
// sites passing each filter, including sites placed exactly on a filter's edge.
TEST(IdealDistances, BothVectorFormsGiveTheScalarResultsBitForBit) {
  std::mt19937_64 random(1215);
  std::uniform_real_distribution<double> uniform(-6.0, 6.0);
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    const int padded = kIdealLanes * (1 + trial % 40);  // up to 160 sites: three words
    std::vector<double> x(padded), y(padded), z(padded);
    for (int i = 0; i < padded; ++i) {
      x[i] = uniform(random);
      y[i] = uniform(random);
      z[i] = uniform(random);
    }
    const Vector R(uniform(random) / 4, uniform(random) / 4, uniform(random) / 4);
    const Vector D = Normalize(Vector(uniform(random), uniform(random), uniform(random)));
    IdealReach reach{9.0 + uniform(random), uniform(random) / 6, 7.4 + uniform(random) / 3};
    // A site on the near filter's edge.
    x[0] = R.x + 3.0;
    y[0] = R.y;
    z[0] = R.z;
    reach.nearReach2 = (x[0] - R.x) * (x[0] - R.x) + 0.0 + 0.0;

    const int words = (padded + 63) / 64;
    struct Out {
      std::vector<double> d2, xi;
      std::vector<uint64_t> nearBits, aheadBits;
    };
    auto run = [&](void (*pass)(const IdealPass&)) {
      Out out{std::vector<double>(padded), std::vector<double>(padded),
              std::vector<uint64_t>(words, ~uint64_t{0}),
              std::vector<uint64_t>(words, ~uint64_t{0})};
      pass({x.data(), y.data(), z.data(), padded, R, D, reach, out.d2.data(), out.xi.data(),
            out.nearBits.data(), out.aheadBits.data()});
      return out;
    };
    const Out pairs = run(IdealDistancesPairs);
    for (int i = 0; i < padded; ++i) {
      const double dx = x[i] - R.x, dy = y[i] - R.y, dz = z[i] - R.z;
      const double d2 = dx * dx + dy * dy + dz * dz;
      const double xi = dx * D.x + dy * D.y + dz * D.z;
      ASSERT_EQ(std::memcmp(&pairs.d2[i], &d2, sizeof d2), 0) << i;
      ASSERT_EQ(std::memcmp(&pairs.xi[i], &xi, sizeof xi), 0) << i;
      const bool near = d2 <= reach.nearReach2;
      const bool ahead = (xi > reach.xiReach) && (d2 - xi * xi < reach.radiusReach2);
      ASSERT_EQ((pairs.nearBits[i / 64] >> (i % 64)) & 1, near ? 1u : 0u) << i;
      ASSERT_EQ((pairs.aheadBits[i / 64] >> (i % 64)) & 1, ahead ? 1u : 0u) << i;
    }
    EXPECT_EQ(pairs.nearBits[0] & 1, 1u);  // the edge counts as near
    // Bits beyond the sites stay clear.
    if (padded % 64 != 0) {
      EXPECT_EQ(pairs.nearBits.back() >> (padded % 64), 0u);
    }

    if (!HaveIdealDistancesQuads()) continue;
    const Out quads = run(IdealDistancesQuads);
    ASSERT_EQ(std::memcmp(quads.d2.data(), pairs.d2.data(), padded * sizeof(double)), 0);
    ASSERT_EQ(std::memcmp(quads.xi.data(), pairs.xi.data(), padded * sizeof(double)), 0);
    EXPECT_EQ(quads.nearBits, pairs.nearBits);
    EXPECT_EQ(quads.aheadBits, pairs.aheadBits);
  }
}

// The ahead sites in order of their forward distance, equal ones in list order, whether
// ordered by ranks (one comparison or eight at a time) or, for many sites, by insertion:
// the order of a stable sort. The
// listed sites are a scattered subset of the neighbourhood, and a third of the keys repeat
// another's, so ties are common.
TEST(IdealDistances, SitesAheadAreOrderedAsAStableSortOrdersThem) {
  std::mt19937_64 random(88);
  std::uniform_real_distribution<double> uniform(-1.0, 3.0);
  for (const int count : {0, 1, 2, 8, 11, 17, kRankedSites, kRankedSites + 1, 90}) {
    SCOPED_TRACE(count);
    std::vector<double> xi(2 * count + 1);
    for (double& key : xi) key = uniform(random);
    std::vector<int> listed;
    for (int site = 0;
         site < static_cast<int>(xi.size()) && static_cast<int>(listed.size()) < count; ++site) {
      if (random() % 4 != 0 ||
          static_cast<int>(xi.size()) - site <= count - static_cast<int>(listed.size()))
        listed.push_back(site);
    }
    for (size_t n = 1; n < listed.size(); n += 3) xi[listed[n]] = xi[listed[random() % n]];
    std::vector<int> expected = listed;
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) { return xi[a] < xi[b]; });
    using Ordering = void (*)(const int*, int, const double*, int*, double*);
    std::vector<std::pair<const char*, Ordering>> forms{{"chosen", OrderByForwardDistance}};
    if (count <= kRankedSites) {
      forms.emplace_back("ranks one by one", OrderByRanksScalar);
      if (HaveOrderByRanksOctets()) forms.emplace_back("ranks eight at a time", OrderByRanksOctets);
    }
    for (const auto& [name, form] : forms) {
      SCOPED_TRACE(name);
      std::vector<int> order(count);
      std::vector<double> orderXi(count);
      form(listed.data(), count, xi.data(), order.data(), orderXi.data());
      EXPECT_EQ(order, expected);
      for (int n = 0; n < count; ++n) EXPECT_EQ(orderXi[n], xi[order[n]]);
    }
  }
}

}  // namespace
}  // namespace ruvak
