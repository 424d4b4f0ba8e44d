// Errors that return: the failure's status and text travel to the caller, and the
// program's end of a failure writes that text, tells the listener (a worker's master) once
// and gives the status back.

#include "core/error.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "core/log.h"

namespace ruvak {
namespace {

struct Thrown {
  int status;
  std::string text;
};

template <class Call>
Thrown Catch(Call call) {
  try {
    call();
  } catch (const Error& error) {
    return {error.Status(), error.Text()};
  }
  return {0, "nothing thrown"};
}

TEST(Error, CarriesTheStatusAndTheWholeLine) {
  struct Case {
    Thrown thrown;
    Thrown expected;
  };
  const Case cases[] = {
      {Catch([] { Fail(kStatusBeyondTables, "TBL::Energy", "beyond the tables"); }),
       {407, "# Error: TBL::Energy, beyond the tables\n"}},
      {Catch([] { FailRaw(kStatusBadSwitch, "# Boolean error (Plot) in: a.in\n"); }),
       {602, "# Boolean error (Plot) in: a.in\n"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.thrown.status, c.expected.status);
    EXPECT_EQ(c.thrown.text, c.expected.text);
  }
}

std::string told;
int toldStatus = 0;
int tellings = 0;

void Remember(int status, const std::string& text) {
  ++tellings;
  toldStatus = status;
  told = text;
}

void FailAgain(int, const std::string&) {
  Fail(kStatusNoSlave, "SendFailure", "the master is gone");
}

TEST(Error, ReportWritesTheTextAndTellsTheListenerOnce) {
  tellings = 0;
  SetFailureListener(Remember);
  ::testing::internal::CaptureStderr();
  const int status = ReportError(Error(kStatusNoLayer, "# Error: FindLayer, no layer\n"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "# Error: FindLayer, no layer\n");
  EXPECT_EQ(status, kStatusNoLayer);
  EXPECT_EQ(tellings, 1);
  EXPECT_EQ(toldStatus, kStatusNoLayer);
  EXPECT_EQ(told, "# Error: FindLayer, no layer\n");
  // The listener is spent: a second failure reaches nobody.
  ::testing::internal::CaptureStderr();
  ReportError(Error(kStatusCannotWrite, "x\n"));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(tellings, 1);
}

TEST(Error, AListenerThatFailsEndsWithItsOwnStatusAndText) {
  SetFailureListener(FailAgain);
  ::testing::internal::CaptureStderr();
  const int status = ReportError(Error(kStatusNoLayer, "# Error: FindLayer, no layer\n"));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "# Error: FindLayer, no layer\n# Error: SendFailure, the master is gone\n");
  EXPECT_EQ(status, kStatusNoSlave);
}

TEST(Log, RedirectedMessagesReachTheGivenStreamsAndComeBack) {
  std::ostringstream out;
  std::ostringstream err;
  RedirectLog(&out, &err);
  LogOut() << "report\n";
  LogErrorf("# Reading %s (%d%%)\n", "TBL05_14", 100);
  RedirectLog(nullptr, nullptr);
  EXPECT_EQ(out.str(), "report\n");
  EXPECT_EQ(err.str(), "# Reading TBL05_14 (100%)\n");
  EXPECT_EQ(&LogOut(), &std::cout);
  EXPECT_EQ(&LogErr(), &std::cerr);
}

}  // namespace
}  // namespace ruvak
