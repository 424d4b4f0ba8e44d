// gnuplot commands that show the profiles and the splitting depths while the run goes
// on, and the splitting-depth file they plot.
//
// The command texts are those of the older gnuplot releases, except where gnuplot 5
// refuses them: "set data style lines" is now "set style data lines", "set notime" is
// "unset timestamp", and the return from the PostScript copy to the screen uses
// "set term pop" (the terminal gnuplot started with) instead of naming the X11 terminal,
// which builds without X11 do not have.

#include <cstdio>
#include <vector>

#include "core/error.h"
#include "report/result_files.h"
#include "report/text_format.h"

namespace ruvak {

void SaveSplitDepths(const std::string& outputDir, const Hist& hist, int atom, long ionNumber,
                     std::FILE* pipe) {
  std::string path = FormatText("%s/%s%02d", outputDir.c_str(), "RE_Depths.", atom);
  std::FILE* file = std::fopen(path.c_str(), "a");
  if (file == nullptr) FailRaw(kStatusCannotWrite, "# ERROR, I can not write in " + path + "\n");
  std::fprintf(file, "%d\t", static_cast<int>(ionNumber));
  for (int i = 0; i < hist.Levels; ++i) {
    std::fprintf(file, "%g\t", hist.SplitDepths[i] * kAngstromToNm);
  }
  std::fprintf(file, "\n");
  if (std::fclose(file) != 0) {
    FailRaw(kStatusCannotWrite, "# ERROR, I can not write in " + path + "\n");
  }

  if (pipe == nullptr) return;
  // One curve per splitting level: its depth against the ion number.
  std::fprintf(pipe, "set title \"Split. zones = %d\"\n", hist.Levels + 1);
  std::fprintf(pipe, "set xlabel \"Times\"\n");
  std::fprintf(pipe, "set ylabel \"Depth (nm)\"\n");
  std::fprintf(pipe, "set nolog y\n");
  std::fprintf(pipe, "set style data lines\n");
  std::fprintf(pipe, "plot \"%s\" notitle", path.c_str());
  for (int i = 1; i < hist.Levels; ++i) {
    std::fprintf(pipe, ",\"%s\" u 1:%d notitle", path.c_str(), i + 2);
  }
  std::fprintf(pipe, "\n");
  std::fflush(pipe);
}

namespace {

// The header of a depth profile file: trajectories, real ions, virtual ions.
struct ProfileHeader {
  int trajectories = 0;
  double realIons = 0.0;
  double virtualIons = 0.0;
};

ProfileHeader ReadProfileHeader(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) {
    FailRaw(kStatusCannotRead, "# Error: ShowFinalState1D, File " + path + " not found\n");
  }
  ProfileHeader header;
  char mark = 0;
  if (std::fscanf(file, "%c %d %lf %lf\n", &mark, &header.trajectories, &header.realIons,
                  &header.virtualIons) != 4) {
    header = ProfileHeader{};
  }
  std::fclose(file);
  return header;
}

}  // namespace

void ShowFinalState1D(std::FILE* pipe, const std::string& outputDir, const std::string& base,
                      std::span<const int> projectiles, const std::string& gpInit,
                      const std::string& gpPlot) {
  std::vector<std::string> paths;
  ProfileHeader header;
  for (size_t n = 0; n < projectiles.size() && n < kMaxProjectiles && projectiles[n] != 0; ++n) {
    paths.push_back(FormatText("%s/.%s_%02d", outputDir.c_str(), base.c_str(), projectiles[n]));
    header = ReadProfileHeader(paths.back());
  }
  if (pipe == nullptr) return;

  std::fprintf(pipe, "set style data lines; set log y\n");
  std::fprintf(pipe, "set xlabel \"Depth (nm)\"\n");
  std::fprintf(pipe, "set ylabel \"Conc. (at/cm^3)\"\n");
  std::fprintf(pipe, "set title \"Trajectories = %d, Real ION = %g, Virtual ION = %g\"\n",
               header.trajectories, header.realIons, header.virtualIons);
  std::fprintf(pipe, "%s\n", gpInit.c_str());
  std::fprintf(pipe, "plot ");
  for (size_t i = 0; i < paths.size(); ++i) {
    std::fprintf(pipe, "%s\"%s\"%s", i == 0 ? "" : ",", paths[i].c_str(), gpPlot.c_str());
  }
  std::fprintf(pipe, "\n");
  std::fflush(pipe);
  SavePostScript(pipe, outputDir, base);
  std::fprintf(pipe, "reset\n");
  std::fflush(pipe);
}

void SavePostScript(std::FILE* pipe, const std::string& outputDir, const std::string& base) {
  if (pipe == nullptr) return;
  std::fprintf(pipe, "set term post portrait enh color solid \"Helvetica\" 8\n");
  std::fprintf(pipe, "set size 0.7,0.35; set format y \"10^{%%T}\"\n");
  std::fprintf(pipe, "set size 0.7,0.35; set format y \"10^{%%T}\"\n");
  std::fprintf(pipe, "set output \"%s/%s\"\n", outputDir.c_str(), (base + ".ps").c_str());
  std::fprintf(pipe, "unset timestamp; set title; replot\n");
  std::fprintf(pipe, "set term pop; unset timestamp; set title\n");
  std::fflush(pipe);
}

}  // namespace ruvak
