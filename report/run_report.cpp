#include "report/run_report.h"

#include <string>

namespace ruvak {

void RunReport::Open(const Parameters& p, const char* inputFile) {
  if (p.ShowHisto1D != 0) {
    StartPlotWindow(HistogramPlot, "ShowHisto1D", "400x400+0+0",
                    PlotTitle("DOPING_HISTOGRAM:", inputFile));
  }
  if (p.REShow != 0) {
    StartPlotWindow(SplitPlot, "REShow", "350x400+400+100",
                    PlotTitle("SPLITTING_DEPTHS:", inputFile));
  }
  if (p.ShowDamage != 0) {
    StartPlotWindow(DamagePlot, "ShowDamage", "400x400+400+0",
                    PlotTitle("DAMAGE_HISTOGRAM:", inputFile));
  }
}

std::string PlotTitle(const char* word, const char* inputFile) {
  return std::string(word) + inputFile;
}

}  // namespace ruvak
