// Messages on a terminal begin with a carriage return and an erase to the end of the line,
// so that one written while the status line stands there takes its place on a line of its
// own; off a terminal they are written as they are.

#include "core/terminal.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "core/error.h"

namespace ruvak {
namespace {

// What a child writes to standard error when that is a pseudo-terminal: two lines through
// std::cerr and an error, as a worker would.
std::string WrittenOnATerminal() {
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    StartMessageLinesOnTheirOwnLine();
    std::cerr << "# Warning: one\n# Warning: " << 2 << std::endl;
    std::_Exit(ReportError(Error(600, "# Error: Worker, three\n")));
  }
  std::string text;
  char buffer[256];
  ssize_t n = 0;
  while ((n = ::read(master, buffer, sizeof buffer)) > 0) text.append(buffer, n);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 600 % 256) << status;
  return text;
}

TEST(Terminal, MessagesTakeALineOfTheirOwnOnATerminal) {
  ASSERT_EQ(WrittenOnATerminal(),
            "\r\033[K# Warning: one\r\n\r\033[K# Warning: 2\r\n\r\033[K# Error: Worker, three\r\n");
}

TEST(Terminal, MessagesOffATerminalAreUnchanged) {
  EXPECT_EXIT(
      {
        StartMessageLinesOnTheirOwnLine();
        std::cerr << "# Warning: one\n";
        std::_Exit(ReportError(Error(600, "# Error: Worker, three\n")));
      },
      ::testing::ExitedWithCode(600 % 256), "^# Warning: one\n# Error: Worker, three\n$");
}

}  // namespace
}  // namespace ruvak
