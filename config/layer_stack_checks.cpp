#include "config/layer_stack_checks.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "config/settings.h"

namespace ruvak {

namespace {

std::string Depth(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

std::string Layer(int index) {
  return "layer " + std::to_string(index + 1);
}

// The layers that have a depth range, by their front face (input order among equals).
std::vector<int> LayersByDepth(const std::vector<const LayerSpec*>& layers) {
  std::vector<int> order;
  for (int i = 0; i < static_cast<int>(layers.size()); ++i)
    if (layers[i]->XMin < layers[i]->XMax) order.push_back(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return layers[a]->XMin < layers[b]->XMin; });
  return order;
}

std::vector<const LayerSpec*> LayersOf(const Settings& p) {
  std::vector<const LayerSpec*> layers;
  for (const LayerSpec& layer : p.Layers) layers.push_back(&layer);
  return layers;
}

void CheckNeighbours(std::vector<ValueProblem>& out, const std::vector<const LayerSpec*>& layers,
                     int upper, int lower) {
  const LayerSpec& a = *layers[upper];
  const LayerSpec& b = *layers[lower];
  const std::string faces = Layer(upper) + " " + Depth(a.XMin) + " to " + Depth(a.XMax) + ", " +
                            Layer(lower) + " " + Depth(b.XMin) + " to " + Depth(b.XMax);
  if (b.XMin > a.XMax) {
    out.push_back({"XMin", faces,
                   "no layer holds the depths from " + Depth(a.XMax) + " to " + Depth(b.XMin) +
                       " Angstrom: a particle there would end the run (give the layers a "
                       "common face)"});
  } else if (b.XMin < a.XMax) {
    out.push_back({"XMin", faces,
                   "the layers overlap from " + Depth(b.XMin) + " to " +
                       Depth(std::min(a.XMax, b.XMax)) +
                       " Angstrom (a forgotten \"NextLayer\"?): each depth belongs to one layer"});
  }
}

}  // namespace

std::vector<ValueProblem> FindLayersWithoutBasis(const Settings& p) {
  std::vector<ValueProblem> out;
  const std::vector<const LayerSpec*> layers = LayersOf(p);
  for (int i = 0; i < static_cast<int>(layers.size()); ++i) {
    if (layers[i]->basis.NumberOfElements() == 0)
      out.push_back({"XTal", Layer(i) + " has none",
                     "every layer needs at least one basis atom (\"XTal\" or \"XTal2\")"});
  }
  return out;
}

std::vector<ValueProblem> FindLayerStackProblems(const Settings& p) {
  std::vector<ValueProblem> out;
  const std::vector<const LayerSpec*> layers = LayersOf(p);
  const std::vector<int> order = LayersByDepth(layers);
  for (std::size_t i = 1; i < order.size(); ++i)
    CheckNeighbours(out, layers, order[i - 1], order[i]);
  return out;
}

std::string LayerStackNote(const Settings& p) {
  const std::vector<const LayerSpec*> layers = LayersOf(p);
  const std::vector<int> order = LayersByDepth(layers);
  if (order.empty()) return "";
  double back = layers[order.front()]->XMax;
  for (int i : order) back = std::max(back, layers[i]->XMax);
  const double reach = std::min(p.MaxDepth, kOpenLayerBack);
  if (!(back < reach)) return "";
  return "the deepest layer ends at " + Depth(back) + " Angstrom, before MaxDepth " +
         Depth(p.MaxDepth) +
         ": ions that pass it leave the target and count as transmitted (for a substrate give "
         "its XMax " +
         Depth(kOpenLayerBack) + ")";
}

}  // namespace ruvak
