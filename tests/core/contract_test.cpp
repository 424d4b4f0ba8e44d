// The two contract macros: RUVAK_ASSERT in every build, RUVAK_EXPECT only where NDEBUG is
// not defined (Debug and sanitizer builds).

#include <gtest/gtest.h>

#include "core/error.h"

namespace ruvak {
namespace {

bool Broken(int& evaluations) {
  ++evaluations;
  return false;
}

TEST(ContractDeathTest, AssertNamesTheBrokenExpressionInEveryBuild) {
  EXPECT_DEATH(RUVAK_ASSERT(1 + 1 == 3), "Assertion failed: 1 \\+ 1 == 3");
}

#ifdef NDEBUG
TEST(Contract, ExpectIsNotEvaluatedInRelease) {
  int evaluations = 0;
  RUVAK_EXPECT(Broken(evaluations));
  EXPECT_EQ(evaluations, 0);
}
#else
TEST(ContractDeathTest, ExpectNamesTheBrokenExpressionInDebug) {
  int evaluations = 0;
  EXPECT_DEATH(RUVAK_EXPECT(Broken(evaluations)), "Assertion failed: Broken\\(evaluations\\)");
  RUVAK_EXPECT(!Broken(evaluations));
  EXPECT_EQ(evaluations, 1);
}
#endif

}  // namespace
}  // namespace ruvak
