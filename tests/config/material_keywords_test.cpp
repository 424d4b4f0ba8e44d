// The material keywords of a layer as the reader takes them: a material by name, a
// composition with its density, a thickness with its unit, and their echo.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/input_check.h"
#include "config/settings.h"
#include "reader_fixture.h"
#include "support/test_support.h"

namespace ruvak {
namespace {

using testing::WriteWholeFile;

class MaterialKeywordsTest : public testing::ReaderFixture {
 protected:
  // Reads `text` as the program does into a fresh record.
  Settings& Read(const std::string& text) {
    p = std::make_unique<Settings>();
    SetDefaults(*p);
    WriteWholeFile("run.in", text);
    ReadFile("run.in");
    return *p;
  }
  // The layers and elements of `text` as the target is built from them.
  std::string Record(const std::string& text) {
    const Settings& read = Read(text);
    std::ostringstream out;
    for (const LayerSpec& layer : read.Layers) {
      out << LayerKindName(layer.kind) << " " << layer.XMin << " " << layer.XMax << " "
          << layer.LatticeParameter << layer.Angles << "\n";
      for (const BasisAtom& atom : layer.basis) out << atom;
    }
    for (const Atom& atom : read.Atoms) out << atom;
    return out.str();
  }
};

std::string LayerLines(const LayerSpec& layer) {
  std::ostringstream out;
  out << layer;
  return out.str();
}

// A layer by name is the layer written out: the same cell, kind, basis, faces and elements
// (the program declares the elements the input leaves out with the values the examples use).
TEST_F(MaterialKeywordsTest, NamedLayersAreTheLayersWrittenOut) {
  struct Case {
    const char* name;
    std::string named;
    std::string written;
  };
  const std::string boron = "Atom B 5 11.009 1480.0\n";
  const std::string diamond =
      "LatticeParameter 5.431 5.431 5.431\nXTal 2 6 0 0 0 15.0\nXTal 2 6 0.25 0.25 0.25 15.0\n";
  const Case cases[] = {
      {"crystalline silicon", boron + "Material Si\n",
       boron + "Atom Si 14 28.086 645.0\n" + diamond},
      // The random-medium example's layer.
      {"amorphous silicon", boron + "Material a-Si\n",
       boron + "Atom Si 14 28.086 645.0\nAmorphous 3\n" + diamond},
      // A keyword after the material overrides it.
      {"amorphous silicon as a turned crystal", boron + "Material a-Si\nAmorphous 2\n",
       boron + "Atom Si 14 28.086 645.0\nAmorphous 2\n" + diamond},
      {"oxide by name and by composition", boron + "Material SiO2\n",
       boron + "Composition Si 1 O 2\nDensity 2.2\n"},
      // A 2 nm oxide over silicon: the second layer starts where the oxide ends.
      {"screen oxide", boron + "Material SiO2\nThickness 2 nm\nNextLayer\nMaterial Si\n",
       boron + "Composition Si 1 O 2\nDensity 2.2\nXMax 20\nNextLayer\nXMin 20\n" + diamond},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Record(c.named), Record(c.written)) << c.name;
  }
}

TEST_F(MaterialKeywordsTest, ThicknessTakesNanometresOrItsUnitWord) {
  for (const char* thickness : {"2", "2 nm", "20 A", "0.002 um", "2.0 NM"}) {
    const std::string faces = Record("Material SiO2\nThickness " + std::string(thickness) +
                                     "\nNextLayer\nMaterial Si\nENERGY 1000\n");
    EXPECT_NE(faces.find("layer 0 20 ("), std::string::npos) << thickness << "\n" << faces;
    EXPECT_NE(faces.find("layer 20 1e+09 ("), std::string::npos) << thickness << "\n" << faces;
  }
}

TEST_F(MaterialKeywordsTest, MistakesAreInputErrorsNamingTheLine) {
  struct Case {
    const char* input;
    const char* message;
  };
  const Case cases[] = {
      {"Atom B 5 11.009 1480.0\n\nMaterial SiO\n",
       "Material \\(line 3 of run.in\\): SiO is not a material of the library; did you mean Si "
       "or 3C-SiC or SiO2\\? The library holds Si, a-Si"},
      {"Material Silicon\n", "did you mean Si\\?"},
      {"Material oxide\n", "did you mean SiO2\\?"},
      {"Material Unobtainium\n",
       "Unobtainium is not a material of the library; The library holds Si"},
      {"Material SiO2\nThickness 2 keV\n", "Thickness takes nm: 2 keV"},
      {"Composition 3 N 4\nDensity 3\n", "Composition \\(line 1 of run.in\\): no element symbol"},
      {"Composition Si 3 Si 4\nDensity 3\n", "Si is named twice"},
      {"Composition Si -3\nDensity 3\n", "the count of Si is not positive"},
      {"Atom B 5 11.009 1480.0\n\nComposition Si 3 N 4\n",
       "layer 1 \\(line 3 of run.in\\) gives a composition but no density"},
      {"Composition Xx 1\nDensity 3\n", "needs the element Xx, which the input does not declare"},
      {"Material Si\nThickness 2\nXMax 100\n", "layer 1 gives both Thickness and XMax"},
  };
  for (const Case& c : cases) {
    WriteWholeFile("run.in", c.input);
    EXPECT_ENDS(ReadFile("run.in"), ::testing::ExitedWithCode(kStatusMalformedInput & 0xff),
                c.message)
        << c.input;
  }
}

// An element the input declares after the layers keeps its place: the program's own
// declarations come after every declared one, so projectile numbers keep their meaning.
TEST_F(MaterialKeywordsTest, DeclaredElementsKeepTheirNumbers) {
  Read("Material GaAs\nAtom B 5 11.009 1480.0\nProjectiles 1 0.0\n");
  ASSERT_EQ(p->Atoms.NumberOfElements(), 3);
  const char* symbols[] = {"B", "Ga", "As"};
  int i = 0;
  for (const Atom& atom : p->Atoms) EXPECT_EQ(atom.Name(), symbols[i++]);
  // Without any Atom line the implanted boron comes alone: no silicon beside the gallium.
  Read("Material GaAs\n");
  i = 0;
  for (const Atom& atom : p->Atoms) EXPECT_EQ(atom.Name(), symbols[i++]);
}

// The echo records the expanded layer with the material keywords that built it; a layer
// without them is recorded as before.
TEST_F(MaterialKeywordsTest, EchoShowsTheExpandedLayer) {
  Read("Atom B 5 11.009 1480.0\nMaterial Si3N4\nThickness 5\nNextLayer\nMaterial Si\n");
  const std::string echo = p->ParameterEcho;
  for (const char* line :
       {"==> AMORPHOUS (RANDOM MEDIUM) layer ( 0.000 to 50.00 ) A", "    Material         Si3N4",
        "    Composition      Si 3.000 N 4.000, 3.100 g/cm^3", "    Thickness        5.000 nm",
        "==> CRISTALLINE layer ( 50.00 to 1.000e+09 ) A", "    Material         Si",
        "[N]\tW =     14.01 amu, Z =   7, TDebye = 400.0 K",
        "                 Material =         Si\n"}) {
    EXPECT_NE(echo.find(line), std::string::npos) << line << "\n" << echo;
  }
  // The keyword lines of the material keywords appear only when given.
  Read("Atom B 5 11.009 1480.0\nLatticeParameter 5.431 5.431 5.431\nXTal 1 6 0 0 0 15\n");
  const std::string plain = p->ParameterEcho;
  for (const char* word : {"Material", "Thickness", "Composition", "Density"})
    EXPECT_EQ(plain.find(std::string(" ") + word + " "), std::string::npos) << word;
  EXPECT_EQ(LayerLines(*p->Layers.begin()).find("Material"), std::string::npos);
}

// The check reads the material keywords as the reader does: a composition's symbols are no
// misspelt keywords, a thickness's own unit word is no mistake, and a value that stops the
// reading is found as in any other keyword.
TEST_F(MaterialKeywordsTest, TheCheckReadsTheMaterialKeywords) {
  struct Case {
    const char* input;
    const char* finding;  // "" for none
  };
  const Case cases[] = {
      {"Material SiO2\nThickness 2 nm\nNextLayer\nComposition Si 3 N 4 Density 3.1\n"
       "Thickness 20 A\nNextLayer\nMaterial Si\nENERGY 1000\n",
       ""},
      {"Composition Si 3 N four\nDensity 3.1\nENERGY 1000\n",
       "reading stopped at the value of Composition: \"four\" is not a number; 2 keywords"},
      {"Thickness 2,5\nENERGY 1000\n", "reading stopped at the value of Thickness"},
  };
  for (const Case& c : cases) {
    WriteWholeFile("scan.in", c.input);
    const std::vector<InputFinding> found = ScanInputFile("scan.in", KeywordTable());
    if (c.finding[0] == '\0') {
      EXPECT_TRUE(found.empty()) << c.input << found.front().text;
      continue;
    }
    ASSERT_EQ(found.size(), 1u) << c.input;
    EXPECT_NE(found.front().text.find(c.finding), std::string::npos) << found.front().text;
  }
}

}  // namespace
}  // namespace ruvak
