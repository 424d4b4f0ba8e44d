#include "report/gnuplot_pipe.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <iostream>

#include "core/error.h"
#include "core/log.h"

extern char** environ;

namespace ruvak {

namespace {

// argv of the child: the program, the arguments, a terminating null.
std::vector<char*> ArgumentVector(const std::string& program,
                                  const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

enum class Probe { kAccepted, kRefused, kNotStarted };

// Runs `program` with `arguments`, its standard streams on /dev/null, and waits for it:
// a gnuplot that does not know one of its options says so and ends with a failure status.
Probe TryOptions(const std::string& program, const std::vector<std::string>& arguments,
                 std::string& error) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv = ArgumentVector(program, arguments);
  pid_t child = -1;
  const int started =
      posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) {
    error = std::strerror(started);
    return Probe::kNotStarted;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Probe::kAccepted : Probe::kRefused;
}

}  // namespace

bool GnuplotPipe::Start(const std::string& program, const std::vector<std::string>& arguments,
                        std::string& error) {
  Close();
  // The write end must not leak into later children (other plot windows, worker
  // processes): gnuplot only ends when every copy of it is closed.
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
  std::vector<char*> argv = ArgumentVector(program, arguments);
  pid_t child = -1;
  const int started =
      posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[0]);
  if (started != 0) {
    ::close(ends[1]);
    error = std::strerror(started);
    return false;
  }
  // A gnuplot that ends early must not take the run with it: writes to its pipe then
  // fail quietly instead of raising SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  file_ = fdopen(ends[1], "w");
  child_ = child;
  if (file_ == nullptr) {
    error = std::strerror(errno);
    ::close(ends[1]);
    Close();
    return false;
  }
  return true;
}

void GnuplotPipe::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (child_ > 0) {
    int status = 0;
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  child_ = -1;
}

std::vector<std::string> GnuplotWindowOptions(const std::string& geometry,
                                              const std::string& title) {
  return {"-font", "8x16", "-geometry", geometry, "-title", title, "-pointsize", "3"};
}

void StartPlotWindow(GnuplotPipe& pipe, const char* keyword, const std::string& geometry,
                     const std::string& title, const std::string& program) {
  std::vector<std::string> options = GnuplotWindowOptions(geometry, title);
  std::string error;
  const Probe probe = TryOptions(program, options, error);
  if (probe == Probe::kRefused) {
    options.clear();
    LogOut() << "# " << program << " does not take the X11 window options (built without X11?); "
             << keyword << " plots are sent to it without them" << std::endl;
  }
  if (probe == Probe::kNotStarted || !pipe.Start(program, options, error)) {
    Fail(kStatusCannotRead, "SetUpRun",
         std::string("cannot start ") + program + " for " + keyword + " (" + error +
             "): install gnuplot or switch " + keyword + " Off");
  }
}

}  // namespace ruvak
