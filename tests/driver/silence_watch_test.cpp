// The master's watch over a silence of its workers: when it speaks, how often, and what it
// says of a worker's process.

#include "driver/silence_watch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace ruvak {
namespace {

using ::testing::HasSubstr;
using Clock = SilenceWatch::Clock;

Clock::time_point At(Clock::time_point start, double seconds) {
  return start +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Ions at the given times, then the times the watch is asked: whether it speaks at each.
TEST(SilenceWatch, SpeaksOnceAfterTheLimitOfEachSilence) {
  struct Case {
    const char* name;
    std::vector<double> ions;
    std::vector<std::pair<double, bool>> asked;
  } cases[] = {
      {"the set-up may take minutes",
       {},
       {{kSilenceSeconds + 1, false}, {kSetUpSilenceSeconds, true}}},
      {"fast ions: the fixed limit",
       {10, 11, 12},
       {{12 + kSilenceSeconds - 1, false},
        {12 + kSilenceSeconds, true},
        {12 + 2 * kSilenceSeconds, false}}},
      // The first gap is the set-up (100 s), not an ion.
      {"the first gap is not an ion", {100, 101}, {{101 + kSilenceSeconds, true}}},
      {"slow ions: ten gaps", {1, 11, 21}, {{21 + 99, false}, {21 + 100, true}}},
  };
  for (const Case& c : cases) {
    const Clock::time_point start = Clock::now();
    SilenceWatch watch(start);
    for (double ion : c.ions) watch.Heard(At(start, ion));
    for (const auto& [seconds, speaks] : c.asked)
      EXPECT_EQ(watch.Due(At(start, seconds)), speaks) << c.name << " at " << seconds;
  }
}

TEST(SilenceWatch, SpeaksAgainAfterTheNextIon) {
  const Clock::time_point start = Clock::now();
  SilenceWatch watch(start);
  watch.Heard(At(start, 1));
  watch.Heard(At(start, 2));
  EXPECT_TRUE(watch.Due(At(start, 2 + kSilenceSeconds)));
  watch.Heard(At(start, 3 + kSilenceSeconds));
  EXPECT_FALSE(watch.Due(At(start, 4 + kSilenceSeconds)));
  // The silence just ended is now the longest gap.
  EXPECT_GT(watch.Limit(), 10 * kSilenceSeconds);
}

// A child stopped and a child gone, as the kernel reports them.
TEST(SilenceWatch, NamesEachWorkersState) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  ::kill(child, SIGSTOP);
  for (int i = 0; i < 1000 && ProcessState(child) != "stopped"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string warning = SilenceWarning(61.4, {{1, child, ""}, {2, -1, "MPI rank 2"}});
  EXPECT_THAT(warning, HasSubstr("# Warning: no worker has sent anything for 61 s (worker 1, pid " +
                                 std::to_string(child) + ": stopped; worker 2, MPI rank 2); "));
  EXPECT_EQ(warning.back(), '\n');
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(ProcessState(child), "gone");
}

}  // namespace
}  // namespace ruvak
