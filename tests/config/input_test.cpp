// The input reader against a table of its own (one keyword per kind of value), so every
// kind is exercised apart from the program's keyword table.

#include "config/input.h"

#include <gtest/gtest.h>

#include <string>

#include "config/simulation.h"
#include "support/test_support.h"
#include "target/layer_spec.h"

namespace ruvak {
namespace {

using testing::ReadWholeFile;
using testing::TempDir;
using testing::WriteWholeFile;

constexpr int kSmallText = 16;

// One destination of every kind, with recognisable starting values.
struct Destinations {
  int32_t integer = -1;
  double real = -1.0;
  char word[kSmallText] = "none";
  Vector vector{-1.0, -1.0, -1.0};
  int32_t count = -1;
  List<Atom> atoms;
  LayerSpec layer;
  List<LayerSpec> layers;
  char text[kSmallText] = "old";
  PairTypeTable pairs;
  Simulation simulation;
  List<Simulation> simulations;
  double perLayer[kListValues] = {9.0, 9.0, 9.0, 9.0, 9.0};
  int32_t projectiles[kProjectileSlots] = {};
  int32_t flag = -1;
  double doses[10] = {7.0, 7.0, 7.0, 7.0, 7.0, 7.0, 7.0, 7.0, 7.0, 7.0};

  void Register(Input& in) {
    in.AddInteger("Int", &integer);
    in.AddReal("Real", &real);
    in.AddWord("Word", word, kSmallText);
    in.AddVector("Vec", &vector);
    in.AddCount("Count", &count);
    in.AddAtom("Atom", &atoms);
    in.AddBasisAtom("XTal", &layer.basis);
    in.AddLayerSeparator("NextLayer", &layers, &layer);
    in.AddText("Text[", text, kSmallText);
    in.AddPairType("Pair", &pairs);
    in.AddSimulationSeparator("NextSim", &simulations, &simulation);
    in.AddLayerValues("RS0", &perLayer);
    in.AddBasisAtomFull("XTal2", &layer.basis);
    in.AddProjectiles("Proj", &projectiles);
    in.AddSwitch("Switch", &flag);
    in.AddDoseValues("Doses", doses);
    // Fields of the open layer and of the open simulation.
    in.AddInteger("Kind", &layer.kind);
    in.AddReal("XMax", &layer.XMax);
    in.AddReal("Dose", &simulation.Dose);
  }
};

class InputTest : public ::testing::Test {
 protected:
  // Reads `text` through the test table; returns the keyword count.
  int Read(const std::string& text) {
    WriteWholeFile(path, text);
    Input in(path);
    d.Register(in);
    return in.ReadParameters();
  }

  TempDir dir;
  std::string path = dir.File("case.in");
  Destinations d;
};

TEST_F(InputTest, NumbersAreTruncatedOrStoredAsRead) {
  struct Case {
    const char* text;
    int32_t integer;
    int32_t count;
    double real;
  } cases[] = {
      {"Int 3.9 Count 1e4 Real 2.5e-3", 3, 10000, 2.5e-3},
      {"Int -3.9 Count +7 Real -.5", -3, 7, -0.5},
      {"Int 1. Count 0 Real 6.02E+23", 1, 0, 6.02e23},
  };
  for (const Case& c : cases) {
    Destinations fresh;
    WriteWholeFile(path, c.text);
    Input in(path);
    fresh.Register(in);
    EXPECT_EQ(in.ReadParameters(), 3) << c.text;
    EXPECT_EQ(fresh.integer, c.integer) << c.text;
    EXPECT_EQ(fresh.count, c.count) << c.text;
    EXPECT_EQ(fresh.real, c.real) << c.text;
  }
}

TEST_F(InputTest, WordsVectorsAndTexts) {
  EXPECT_EQ(Read("Word hello Vec 1 -2 3.5 Text[ my file ]"), 3);
  EXPECT_STREQ(d.word, "hello");
  EXPECT_EQ(d.vector, Vector(1.0, -2.0, 3.5));
  // Stored without the blank that followed the last word.
  EXPECT_STREQ(d.text, "my file");
}

TEST_F(InputTest, OnlyAWordBeginningWithBracketClosesAText) {
  struct Case {
    const char* text;
    const char* stored;
  } cases[] = {
      {"Text[ a] b ]", "a] b"},
      {"Text[ x ]tail", "x"},
      {"Text[ ]", ""},
      {"Text[ Int 5 ]", "Int 5"},
  };
  for (const Case& c : cases) {
    Destinations fresh;
    WriteWholeFile(path, c.text);
    Input in(path);
    fresh.Register(in);
    in.ReadParameters();
    EXPECT_STREQ(fresh.text, c.stored) << c.text;
    EXPECT_EQ(fresh.integer, -1) << c.text;
  }
}

TEST_F(InputTest, AtomsAndBasisAtoms) {
  Read(
      "Atom Silicon 14 28.086 645 Atom B 5 11 0 "
      "XTal 2 6 0.25 0.25 0.25 15 XTal2 1 2 0.3 1 0 0.5 0.5 12 18");
  ASSERT_EQ(d.atoms.NumberOfElements(), 2);
  const Atom& si = *d.atoms.GetNode(1);
  EXPECT_STREQ(si.Symbol, "Si");
  EXPECT_EQ(si.Z, 14);
  EXPECT_EQ(si.W, 28.086);
  EXPECT_EQ(si.TDebye, 645.0);
  EXPECT_EQ(si.TAmp, 0.0);
  EXPECT_STREQ(d.atoms.GetNode(2)->Symbol, "B");

  // The open layer was closed at the end of the file: the layer list holds a copy.
  ASSERT_EQ(d.layers.NumberOfElements(), 1);
  List<BasisAtom>& basis = d.layers.GetNode(1)->basis;
  ASSERT_EQ(basis.NumberOfElements(), 2);
  const BasisAtom& short_form = *basis.GetNode(1);
  EXPECT_EQ(short_form.elementA, 2);
  EXPECT_EQ(short_form.elementB, 2);
  EXPECT_EQ(short_form.fraction, 1.0);
  EXPECT_EQ(short_form.centring, 6);
  EXPECT_EQ(short_form.position, Vector(0.25, 0.25, 0.25));
  EXPECT_EQ(short_form.energyA, 15.0);
  EXPECT_EQ(short_form.energyB, 15.0);
  const BasisAtom& full = *basis.GetNode(2);
  EXPECT_EQ(full.elementA, 1);
  EXPECT_EQ(full.elementB, 2);
  EXPECT_EQ(full.fraction, 0.3);
  EXPECT_EQ(full.centring, 1);
  EXPECT_EQ(full.position, Vector(0.0, 0.5, 0.5));
  EXPECT_EQ(full.energyA, 12.0);
  EXPECT_EQ(full.energyB, 18.0);
}

TEST_F(InputTest, PairTableIsOrdered) {
  Read("Pair 14 5 3 Pair 0 99 -2");
  EXPECT_EQ(d.pairs.type[14][5], 3);
  EXPECT_EQ(d.pairs.type[5][14], 0);
  EXPECT_EQ(d.pairs.type[0][99], -2);
}

TEST_F(InputTest, ListsEndWithZero) {
  Read("RS0 1.5 2.0 0.0 Doses 1e13 0.0 Proj 4 5 6 0.0 Proj 2 3 0.0");
  const double perLayer[] = {1.5, 2.0, 2.0, 2.0, 2.0};
  for (int i = 0; i < kListValues; ++i) EXPECT_EQ(d.perLayer[i], perLayer[i]) << i;
  const double doses[] = {1e13, 0.0, 0.0, 0.0, 0.0, 7.0, 7.0, 7.0, 7.0, 7.0};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(d.doses[i], doses[i]) << i;
  const int32_t projectiles[] = {2, 3, 6, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < kProjectileSlots; ++i) EXPECT_EQ(d.projectiles[i], projectiles[i]) << i;
}

TEST_F(InputTest, ListOfOnlyTheTerminatorKeepsPerLayerValues) {
  Read("RS0 0.0 Doses 0.0");
  for (double value : d.perLayer) EXPECT_EQ(value, 9.0);
  for (int i = 0; i < kListValues; ++i) EXPECT_EQ(d.doses[i], 0.0);
}

TEST_F(InputTest, FullListsAreAccepted) {
  Read("RS0 1 2 3 4 5 0.0 Proj 1 2 3 4 5 6 7 8 9 10 0.0");
  EXPECT_EQ(d.perLayer[4], 5.0);
  EXPECT_EQ(d.projectiles[9], 10);
}

TEST_F(InputTest, SwitchWords) {
  struct Case {
    const char* word;
    int32_t value;
  } cases[] = {{"On", 1}, {"Yes", 1}, {"1", 1}, {"Off", 0}, {"No", 0}, {"0", 0}};
  for (const Case& c : cases) {
    Destinations fresh;
    WriteWholeFile(path, std::string("Switch ") + c.word);
    Input in(path);
    fresh.Register(in);
    in.ReadParameters();
    EXPECT_EQ(fresh.flag, c.value) << c.word;
  }
}

TEST_F(InputTest, EndOfFileClosesOneLayerAndOneSimulation) {
  EXPECT_EQ(Read(""), 0);
  ASSERT_EQ(d.layers.NumberOfElements(), 1);
  ASSERT_EQ(d.simulations.NumberOfElements(), 1);
  const LayerSpec& layer = *d.layers.GetNode(1);
  EXPECT_EQ(layer.LatticeParameter, Vector(5.431, 5.431, 5.431));
  EXPECT_EQ(layer.Angles, Vector(90.0, 90.0, 90.0));
  EXPECT_EQ(layer.kind, CRYSTALLINE);
  EXPECT_EQ(layer.XMin, 0.0);
  EXPECT_EQ(layer.XMax, 1e9);
  EXPECT_STREQ(layer.EDTFile, "");
  EXPECT_EQ(layer.EDTCreate, 0);
  EXPECT_EQ(layer.basis.NumberOfElements(), 0);
  EXPECT_EQ(d.simulations.GetNode(1)->Dose, 1e13);
}

TEST_F(InputTest, NextSimulationInheritsNextLayerResets) {
  Read("Dose 1e14 Kind 2 XMax 50 XTal 1 6 0 0 0 15 NextSim NextLayer Dose 2e14");
  ASSERT_EQ(d.simulations.NumberOfElements(), 2);
  EXPECT_EQ(d.simulations.GetNode(1)->Dose, 1e14);
  EXPECT_EQ(d.simulations.GetNode(2)->Dose, 2e14);
  ASSERT_EQ(d.layers.NumberOfElements(), 2);
  const LayerSpec& first = *d.layers.GetNode(1);
  EXPECT_EQ(first.kind, AMORPHOUS);
  EXPECT_EQ(first.XMax, 50.0);
  EXPECT_EQ(first.basis.NumberOfElements(), 1);
  const LayerSpec& second = *d.layers.GetNode(2);
  EXPECT_EQ(second.kind, CRYSTALLINE);
  EXPECT_EQ(second.XMax, 1e9);
  EXPECT_EQ(second.basis.NumberOfElements(), 0);
}

TEST_F(InputTest, UnknownWordsAreSkippedAndEveryMatchCounts) {
  EXPECT_EQ(Read("a comment Int 4 more words Real 2 Int 5"), 3);
  EXPECT_EQ(d.integer, 5);
  EXPECT_EQ(d.real, 2.0);
}

// The reading of earlier versions (--lenient): a value that is not a number stops the
// reading with a warning, whatever stands after it.
TEST_F(InputTest, LenientReadingStopsAtAValueThatIsNoNumberWithAWarning) {
  struct Case {
    const char* text;
    const char* warning;
  } cases[] = {
      {"Int 5 Real 10keV Int 7",
       "# Warning: Input::ReadParameters, value of Real is not a number: 10keV; reading "
       "stopped here\n"},
      {"Int 5 Vec 1,0,0 Int 7", "value of Vec is not a number: 1,0,0"},
      {"Int 5 XTal 1.0 6 0 0 0 15 Int 7", "value of XTal is not an integer: 1.0"},
      {"Int 5 Real", "value of Real is missing at the end of"},
  };
  for (const Case& c : cases) {
    Destinations fresh;
    WriteWholeFile(path, c.text);
    Input in(path);
    fresh.Register(in);
    in.SetLenient(true);
    ::testing::internal::CaptureStderr();
    in.ReadParameters();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.warning), std::string::npos) << c.text << "\n" << err;
    EXPECT_EQ(fresh.integer, 5) << c.text;
    EXPECT_EQ(fresh.real, -1.0) << c.text;
    // The reading stopped, but the open layer and simulation are still closed.
    EXPECT_EQ(fresh.layers.NumberOfElements(), 1);
    EXPECT_EQ(fresh.simulations.NumberOfElements(), 1);
  }
}

// A value that stops the reading while keywords stand after it would leave every one of
// them at its default: an input error naming the line, the word and what was left unread.
TEST_F(InputTest, AStopWithKeywordsAfterItIsAnInputError) {
  struct Case {
    const char* text;
    const char* message;  // regular expression
  } cases[] = {
      {"Int 5 Real 10keV Int 7",
       "^# Error: Input::ReadParameters, reading stopped at line 1 of .*case.in: the value of "
       "Real is not a number: 10keV; the keywords after it would keep their defaults: Int "
       "\\(line 1\\) \\(--lenient reads as before\\)\n$"},
      {"Int 5\nVec 1,0,0\n\n# a comment\nInt 7\nDose 3\n",
       "line 2 of .*: the value of Vec is not a number: 1,0,0 \\(a decimal comma\\? write it "
       "with a point\\); .* defaults: Int \\(line 5\\), Dose \\(line 6\\) "},
      {"Proj B 0.0 Int 1 Int 2 Int 3 Int 4 Int 5 Int 6 Int 7",
       "value of Proj is not a number: B; .*: Int \\(line 1\\), Int \\(line 1\\), Int "
       "\\(line 1\\), Int \\(line 1\\), Int \\(line 1\\) and 2 more "},
      {"XTal 1.0 6 0 0 0 15 NextLayer", "value of XTal is not an integer: 1.0; .*: NextLayer"},
  };
  for (const Case& c : cases)
    EXPECT_ENDS(Read(c.text), ::testing::ExitedWithCode(600 % 256), c.message) << c.text;
}

// A stop in trailing text, with no keyword after it, loses nothing: it stays a warning.
TEST_F(InputTest, AStopInTrailingTextIsAWarning) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Read("Int 5 Real ten, the end of the file and no keyword after it"), 2);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("value of Real is not a number: ten,; reading stopped here"),
            std::string::npos)
      << err;
  EXPECT_EQ(d.integer, 5);
}

// A unit word straight after a number is the keyword's own unit or an input error: the
// number is always read in the keyword's unit. Dose (at/cm^2) and XMax (Angstrom) carry
// their units in the program's table; Int and Vec have none.
TEST_F(InputTest, AUnitWordAfterANumberMustBeTheKeywordsOwn) {
  struct Case {
    const char* text;
    const char* message;  // regular expression; "" when the reading goes on
  } cases[] = {
      {"XMax 2 nm Int 3",
       "^# Error: Input::ReadParameters, XMax takes A: 2 nm would be read as 2 A; write 20 "
       "\\(line 1 of .*case.in\\)\n$"},
      {"Int 4\nDose 1e15 keV", "Dose takes cm-2: 1e15 keV would be read as 1e15 cm-2 \\(line 2"},
      {"Int 3 keV", "Int takes a plain number: 3 keV would be read as 3; write the number alone"},
      {"Vec 1 0 0 deg", "Vec takes a plain number: 0 deg would be read as 0"},
      {"XMax 20 A Dose 1e15 cm-2 Int 3", ""},
      {"XMax 20 and Int 3 Int 3", ""},
  };
  for (const Case& c : cases) {
    if (c.message[0] != '\0') {
      EXPECT_ENDS(Read(c.text), ::testing::ExitedWithCode(600 % 256), c.message) << c.text;
      continue;
    }
    EXPECT_EQ(Read(c.text), 3) << c.text;
    EXPECT_EQ(d.integer, 3) << c.text;
  }
  // The reading of earlier versions takes the number as it stands.
  WriteWholeFile(path, "XMax 2 nm Int 3");
  Input in(path);
  d.Register(in);
  in.SetLenient(true);
  EXPECT_EQ(in.ReadParameters(), 2);
  EXPECT_EQ(d.layer.XMax, 2.0);
}

// Errors end the process; the shell sees the status modulo 256.
struct ErrorCase {
  const char* text;
  int status;
  const char* message;  // regular expression for standard error
};

class InputErrorTest : public InputTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(InputErrorTest, EndsWithStatus) {
  const ErrorCase& c = GetParam();
  EXPECT_ENDS(Read(c.text), ::testing::ExitedWithCode(c.status % 256), c.message) << c.text;
}

// A rejected value names its keyword and the line it stands on, for a caller that shows
// the place (the Python module's InputError); the message stays the program's.
TEST_F(InputTest, RejectedValuesNameTheirKeywordAndLine) {
  struct Case {
    const char* text;
    const char* keyword;
    int line;
  } cases[] = {
      {"Int 3\nSwitch maybe\n", "Switch", 2},
      {"\n\nAtom si 14 28.086 645", "Atom", 3},
      {"Real 1.0\nRS0 1\n2 3 4 5 6 0.0\n", "RS0", 3},
      {"Text[ never\nclosed\n", "Text[", 3},
  };
  for (const Case& c : cases) {
    Destinations fresh;
    d = fresh;
    try {
      Read(c.text);
      ADD_FAILURE() << "no error: " << c.text;
    } catch (const InputError& error) {
      EXPECT_EQ(error.Keyword(), c.keyword) << c.text;
      EXPECT_EQ(error.Line(), c.line) << c.text;
    }
  }
}

const std::string kLongWord(256, 'x');
const std::string kLongestWord = std::string(255, 'x');

INSTANTIATE_TEST_SUITE_P(
    Malformed, InputErrorTest,
    ::testing::Values(
        ErrorCase{"Text[ never closed", 600,
                  "^# Error: Input::ReadParameters, Incomplete string in .*case.in\n$"},
        ErrorCase{"Text[ abcdefgh ijklmn ]", 600,
                  "Input::ReadParameters, Text\\[: .*longer than 15"},
        ErrorCase{"Word abcdefghijklmnop", 600, "Word: .*longer than 15"},
        ErrorCase{"RS0 1 2 3 4 5 6 0.0", 601,
                  "^# Error: Input::ReadParameters, RS0 token must end with 0.0\nMAXLAYER = 5\n$"},
        ErrorCase{"Doses 1 2 3 4 5 6 0.0", 601, "Doses token must end with 0.0\nMAXLAYER = 5\n"},
        ErrorCase{"Proj 1 2 3 4 5 6 7 8 9 10 11 0.0", 601,
                  "^# Error: Input::ReadParameters, Proj token must end with 0.0\nN_ATOMS = 10\n$"},
        ErrorCase{"Switch maybe", 602, "^# Boolean error \\(Switch\\) in: .*case.in\n$"},
        ErrorCase{"Switch on", 602, "Boolean error \\(Switch\\)"},
        ErrorCase{"Atom si 14 28.086 645", 600,
                  "Atom: symbol si does not begin with an upper-case letter in .*case.in\n$"},
        ErrorCase{
            "Atom Xx 103 200 0", 600,
            "^# Error: Input::ReadParameters, Atom: element Xx has Z = 103, outside 1..102 in "},
        ErrorCase{"Atom Xx 0 200 0", 600, "Atom: element Xx has Z = 0, outside 1..102"},
        ErrorCase{"Atom Si 14 0 645", 600, "Atom: element Si has a mass that is not positive"},
        ErrorCase{"Pair 100 1 1", 600, "Pair: atomic numbers 100 1 are outside 0..99"},
        ErrorCase{"Pair 1 -1 1", 600, "Pair: atomic numbers 1 -1 are outside 0..99"},
        ErrorCase{"Pair 1 1 40000", 600, "Pair: screening function 40000"},
        ErrorCase{"Int 1e10", 600, "Int: 1e\\+10 is beyond the range of a 32-bit integer"},
        ErrorCase{"XTal 99999999999 6 0 0 0 15", 600, "XTal: 99999999999 is beyond the range"}));

TEST_F(InputTest, WordsOfMoreThan255CharactersAreRejected) {
  EXPECT_ENDS(Read("comment " + kLongWord), ::testing::ExitedWithCode(600 % 256),
              "a word longer than 255 characters before the first keyword");
  EXPECT_ENDS(Read("Int 3 " + kLongWord), ::testing::ExitedWithCode(600 % 256),
              "a word longer than 255 characters after the keyword Int");
  // 255 characters are still a word (skipped here).
  EXPECT_EQ(Read(kLongestWord + " Int 3"), 1);
  EXPECT_EQ(d.integer, 3);
}

TEST_F(InputTest, MissingFileEndsWithStatus300) {
  Input in(dir.File("absent.in"));
  EXPECT_ENDS(in.ReadParameters(), ::testing::ExitedWithCode(300 % 256),
              "^# Error: Input::ReadParameters, Can't open .*absent.in\n$");
}

// The echo: keyword right-aligned in 25 characters, " = ", then the value with width 10
// on its first item, precision 4 and the decimal point shown. The reader that read the
// values writes the echo, as the program does; a text shows the blank after its last word.
TEST_F(InputTest, EchoFormatsEachKind) {
  WriteWholeFile(path,
                 "Int 42 Real 2.5 Word hi Vec 1 2 3 Switch On Pair 14 5 3 Pair 5 14 2 Proj 7 0.0 "
                 "Doses 1e13 0.0 Text[ a b ]");
  Input in(path);
  d.Register(in);
  in.ReadParameters();
  in.SetFileName(dir.File("echo.out"));
  ASSERT_EQ(in.WriteParameters(), 0);
  const std::string echo = ReadWholeFile(dir.File("echo.out"));
  const char* expected[] = {
      "                      Int =         42\n",
      "                     Real =      2.500\n",
      "                     Word =         hi\n",
      "                      Vec =         (     1.000,     2.000,     3.000 )\n",
      "                   Switch =         On\n",
      "                     Pair = \n     Z1 = 5, Z2 = 14, Type = 2\n Z1 = 14, Z2 = 5, Type = 3\n",
      "                     Proj =          7,0,0,0,0,0,0,0,0,0,\n",
      "                    Doses =  1.000e+13,0.000,0.000,0.000,0.000,\n",
      "                    Text[ =       a b \n",
      "                      RS0 =      9.000,9.000,9.000,9.000,9.000,\n",
  };
  for (const char* line : expected) EXPECT_NE(echo.find(line), std::string::npos) << line;
  // The full form of a basis atom has no item of its own.
  EXPECT_EQ(echo.find("XTal2"), std::string::npos);
  EXPECT_NE(echo.find("                     XTal = \n"), std::string::npos);
}

TEST_F(InputTest, EchoToAnUnwritablePlaceIsReportedAndReturnsMinusOne) {
  Input in(dir.File("no/such/dir/echo.out"));
  d.Register(in);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(in.WriteParameters(), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Error: Input::WriteParameters, Can't open " + dir.File("no/such/dir/echo.out") + "\n");
}

}  // namespace
}  // namespace ruvak
