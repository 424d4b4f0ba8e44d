// The machine-readable outputs of a whole simulation: the CSV profiles, the plot files and
// summary.json, validated against the schema kept in docs/; and the plot files alone.
#include "report/summary_json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>

#include "core/sha256.h"
#include "report/join.h"
#include "report/plots_png.h"
#include "report/schema_subset.h"
#include "report/single_process.h"
#include "simulation/run_fixture.h"

namespace ruvak {
namespace {

using nlohmann::json;
using run_test::CapturedCout;
using run_test::ReadRun;
using run_test::WorkingDirectory;

schema_test::SchemaSubset Schema() {
  return schema_test::SchemaSubset(
      json::parse(testing::ReadWholeFile(testing::SourceDir() + "/docs/summary.schema.json")));
}

// Width and height from the IHDR chunk of a PNG file, {0, 0} when it is not a PNG.
std::pair<uint32_t, uint32_t> PngSize(const std::string& bytes) {
  const std::string signature = "\x89PNG\r\n\x1a\n";
  if (bytes.size() < 24 || bytes.compare(0, 8, signature) != 0 ||
      bytes.compare(12, 4, "IHDR") != 0) {
    return {0, 0};
  }
  auto big = [&](size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
  };
  return {big(16), big(20)};
}

constexpr char kRun[] = "summary_run";

std::string Input() {
  return std::string(run_test::kBoronInSilicon) + run_test::kSiliconCrystal +
         "Amorphous 2\nENERGY 5000.0\nDose 1e14\nTemperature 300.0\nRS0 1.85 0.0\n"
         "Tha 7.0\nPhi 22.0\nNumberOfImplants 30\nPearsonIV On\nCsvBinWidth 2.0\nPlot png\n";
}

TEST(SummaryJsonTest, WholeRunWritesCsvPlotsAndASummaryTheSchemaAccepts) {
  run_test::SharedTables({5, 14});
  WorkingDirectory directory;
  auto p = ReadRun(Input(), kRun);
  const auto report = std::make_unique<RunReport>();
  report->Summary.inputFile = kRun;
  report->Summary.inputSha256 = Sha256OfFile(kRun);
  report->Summary.start = std::time(nullptr) - 1;
  {
    CapturedCout quiet;
    const int run = RunSimulationsInProcess(*p, *report, 2, run_test::Arguments(kRun));
    JoinSplitting(JoinRunOf(*p, run));
  }
  WriteJoinedProfileCsv(*p, report->Summary);
  WriteRunSummary(*p, report->Summary);
  const std::string out = std::string("D") + kRun + "/";

  const json summary = json::parse(testing::ReadWholeFile(out + "summary.json"));
  const std::vector<std::string> errors = Schema().Validate(summary);
  EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);

  EXPECT_EQ(summary["input"]["sha256"], Sha256Hex(testing::ReadWholeFile(kRun)));
  EXPECT_EQ(summary["seeds"]["seed1"], 1234);
  const json& element = summary["simulations"][0]["elements"][0];
  EXPECT_EQ(element["symbol"], "B");
  EXPECT_EQ(element["virtual_ions"], 30);
  double total = 0.0;
  for (const auto& [name, fraction] : element["fractions"].items()) total += fraction.get<double>();
  EXPECT_NEAR(total, 1.0, 1e-12);
  // 5 keV boron in amorphous silicon stops some 20 nm deep.
  const double rp = element["range"]["Rp_nm"]["value"];
  EXPECT_GT(rp, 5.0);
  EXPECT_LT(rp, 60.0);
  EXPECT_GT(element["range"]["Rp_nm"]["error"].get<double>(), 0.0);
  EXPECT_EQ(element["bin_width_nm"], 2.0);
  // Every ion that came to rest is in the target: the retained dose is the implanted share
  // of the dose.
  const double implanted = element["fractions"]["implanted"];
  EXPECT_NEAR(element["range"]["retained_dose_cm-2"].get<double>(), 1e14 * implanted, 1e9);
  EXPECT_GT(element["range"]["lateral_straggle_nm"]["value"].get<double>(), 1.0);
  EXPECT_TRUE(element["range"]["junction_depth_nm"].is_null());  // no Background

  for (const char* name :
       {"profile_01_01.csv", "profile_joined_01_01.csv", "damage_01.csv", "profile_01.png",
        "damage.png", "summary.json", "Histo1D.01_01", "dual_pearson.csv"}) {
    EXPECT_NE(std::find(summary["files"].begin(), summary["files"].end(), name),
              summary["files"].end())
        << name;
  }
  EXPECT_EQ(PngSize(testing::ReadWholeFile(out + "profile_01.png")),
            std::make_pair(uint32_t{kPlotWidth}, uint32_t{kPlotHeight}));
  EXPECT_EQ(PngSize(testing::ReadWholeFile(out + "damage.png")),
            std::make_pair(uint32_t{kPlotWidth}, uint32_t{kPlotHeight}));
}

// A molecular ion of one boron and two silicon atoms (as BF2 is one boron and two
// fluorine): the two silicon atoms share one histogram, so they are one element entry
// that says it holds two atoms per ion, not two copies of it.
TEST(SummaryJsonTest, AMolecularIonListsEachElementOnceWithItsAtomsPerMolecule) {
  run_test::SharedTables({5, 14});
  WorkingDirectory directory;
  auto p = ReadRun(std::string(run_test::kBoronInSilicon) + run_test::kSiliconCrystal +
                       "Amorphous 2\nENERGY 5000.0\nProjectiles 1 2 2 0.0\nNumberOfImplants 5\n",
                   kRun);
  const auto report = std::make_unique<RunReport>();
  {
    CapturedCout quiet;
    RunSimulationsInProcess(*p, *report, 1, run_test::Arguments(kRun));
  }
  const json summary = SummaryJson(report->Summary, {p->OutputDir, 1, 2, std::time(nullptr)});
  EXPECT_TRUE(Schema().Validate(summary).empty());
  const json& elements = summary["simulations"][0]["elements"];
  ASSERT_EQ(elements.size(), 2u) << elements.dump(1);
  EXPECT_EQ(elements[0]["symbol"], "B");
  EXPECT_EQ(elements[0]["atoms_per_molecule"], 1);
  EXPECT_EQ(elements[1]["symbol"], "Si");
  EXPECT_EQ(elements[1]["atoms_per_molecule"], 2);
}

TEST(SummaryJsonTest, SchemaRejectsWhatASummaryMustNotBe) {
  const json schema =
      json::parse(testing::ReadWholeFile(testing::SourceDir() + "/docs/summary.schema.json"));
  RunSummary summary;
  summary.inputFile = "x.in";
  summary.inputSha256 = Sha256Hex("x");
  SimulationResult s;
  s.number = 1;
  s.elements.push_back(ElementResult{});
  s.elements[0].atom = 1;
  s.elements[0].Z = 5;
  s.elements[0].outcomes.Implanted = 1.0;
  summary.simulations.push_back(s);
  testing::TempDir dir;
  const json good = json::parse(SummaryJson(summary, SummaryContext{dir.path(), 1, 2, 0}).dump());
  ASSERT_TRUE(Schema().Validate(good).empty()) << ::testing::PrintToString(Schema().Validate(good));

  struct Case {
    const char* what;
    json::json_pointer where;
    json value;  // null: remove the member
  };
  const Case cases[] = {
      {"missing seeds", json::json_pointer("/seeds"), nullptr},
      {"fraction above 1", json::json_pointer("/simulations/0/elements/0/fractions/implanted"),
       1.5},
      {"digest not hexadecimal", json::json_pointer("/input/sha256"), "XYZ"},
      {"unknown member", json::json_pointer("/simulations/0/colour"), "blue"},
      {"negative error", json::json_pointer("/simulations/0/elements/0/range/Rp_nm/error"), -1.0},
      {"time without zone", json::json_pointer("/end_time"), "2026-12-15 12:00:00"},
  };
  for (const Case& c : cases) {
    json bad = good;
    if (c.value.is_null()) {
      bad.erase(c.where.to_string().substr(1));
    } else {
      bad[c.where] = c.value;
    }
    EXPECT_FALSE(Schema().Validate(bad).empty()) << c.what;
  }
}

// The profile plot of a BF2-like ion behind an oxide: the face between the layers and
// each element's R_p are marked, and the fluorine is one curve that says it holds two
// atoms of every ion.
TEST(PlotsTest, ProfilePlotMarksLayerFacesAndRangesAndNamesMolecules) {
  SimulationResult s;
  s.number = 1;
  s.layerBoundariesNm = {10.0};
  for (int atom : {1, 2}) {
    ElementResult e;
    e.atom = atom;
    e.symbol = atom == 1 ? "B" : "F";
    e.atomsPerMolecule = atom;
    e.range.Rp.value = atom == 1 ? 350.0 : 250.0;  // Angstrom
    e.profileFile = ProfileCsvName(1, atom);
    e.profile.binWidthNm = 1.0;
    e.profile.rows.push_back({0.5, 1e19, 1e19, 1e19});
    s.elements.push_back(e);
  }
  const std::string script = ProfilePlotScript("out", s, PlotFormat::kPng, "out/plot.png");
  for (const char* piece :
       {"set arrow from 10, graph 0 to 10, graph 1 nohead dt 2",
        "set arrow from 35, graph 0 to 35, graph 1 nohead dt 3", "set label 'R_p B' at 35,",
        "set arrow from 25, graph 0 to 25, graph 1 nohead dt 3", "title 'F (2 per ion)'",
        "Simulation 01: BF_2 "}) {
    EXPECT_NE(script.find(piece), std::string::npos) << piece << "\n" << script;
  }
  EXPECT_LT(script.find("set arrow"), script.find("plot "));
}

TEST(PlotsTest, ProfilePlotsArePngOrSvgOfThePlotSize) {
  testing::TempDir dir;
  SimulationResult s;
  s.number = 2;
  s.energy = 10000.0;
  s.damageFile = DamageCsvName(2);
  for (int atom : {1, 2}) {
    ElementResult e;
    e.atom = atom;
    e.symbol = atom == 1 ? "B" : "F";
    e.profileFile = ProfileCsvName(2, atom);
    e.profile.binWidthNm = 1.0;
    for (int k = 0; k < 80; ++k) {
      const double c = 1e19 * std::exp(-(k - 30.0 * atom) * (k - 30.0 * atom) / 200.0);
      e.profile.rows.push_back({k + 0.5, c, 0.8 * c, 1.2 * c});
    }
    ASSERT_TRUE(WriteProfileCsv(dir.path() + "/" + e.profileFile, e.profile));
    s.elements.push_back(e);
  }
  DamageProfile damage;
  ASSERT_TRUE(WriteDamageCsv(dir.path() + "/" + s.damageFile, damage));

  EXPECT_EQ(PlotFormatOf("PNG "), PlotFormat::kPng);
  EXPECT_EQ(PlotFormatOf("svg"), PlotFormat::kSvg);
  EXPECT_EQ(PlotFormatOf("off"), PlotFormat::kOff);
  EXPECT_EQ(PlotFormatOf("jpeg"), PlotFormat::kUnknown);

  EXPECT_EQ(PlotProfiles(dir.path(), s, PlotFormat::kPng), "profile_02.png");
  EXPECT_EQ(PngSize(testing::ReadWholeFile(dir.path() + "/profile_02.png")),
            std::make_pair(uint32_t{kPlotWidth}, uint32_t{kPlotHeight}));
  EXPECT_EQ(PlotDamageProfile(dir.path(), s, 4.99e21, PlotFormat::kSvg), "damage.svg");
  const std::string svg = testing::ReadWholeFile(dir.path() + "/damage.svg");
  EXPECT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.find("width=\"" + std::to_string(kPlotWidth) + "\""), std::string::npos);
  EXPECT_EQ(PlotProfiles(dir.path(), s, PlotFormat::kOff), "");
}

}  // namespace
}  // namespace ruvak
