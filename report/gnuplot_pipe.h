#pragma once
// gnuplot as a child process fed with plot commands through a pipe to its standard input.
// The program is started directly with its arguments (never through a command
// interpreter), so no input-file name can be read as shell syntax.

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <vector>

namespace ruvak {

class GnuplotPipe {
 public:
  GnuplotPipe() = default;
  GnuplotPipe(const GnuplotPipe&) = delete;
  GnuplotPipe& operator=(const GnuplotPipe&) = delete;
  // Closes the pipe (gnuplot ends when its input ends) and waits for the child.
  ~GnuplotPipe() { Close(); }

  // Starts `program` with `arguments` (argv[1]...) and a pipe to its standard input.
  // False, with the reason in `error`, when it cannot be started.
  bool Start(const std::string& program, const std::vector<std::string>& arguments,
             std::string& error);
  void Close();

  // The stream the plot commands are written to; null when no gnuplot runs.
  std::FILE* File() const { return file_; }
  bool Running() const { return file_ != nullptr; }

 private:
  std::FILE* file_ = nullptr;
  pid_t child_ = -1;
};

// The program started for plots: "gnuplot", found along PATH.
inline constexpr char kGnuplotProgram[] = "gnuplot";

// The start options of a plot window: font 8x16, the window geometry, the window title and
// point size 3, in this order.
std::vector<std::string> GnuplotWindowOptions(const std::string& geometry,
                                              const std::string& title);

// Starts gnuplot for the plot switch `keyword` (named in the messages) with the window
// options. gnuplot built without X11 (Debian's gnuplot-nox) refuses the window options;
// it is then started without them, which is said on standard output, and still writes the
// PostScript copies of the plots. A gnuplot that cannot be started at all ends the run
// with status 300 and a message naming the switch: a plot that was asked for is never
// dropped silently.
void StartPlotWindow(GnuplotPipe& pipe, const char* keyword, const std::string& geometry,
                     const std::string& title, const std::string& program = kGnuplotProgram);

}  // namespace ruvak
