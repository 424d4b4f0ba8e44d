// Unit words after a number, against the program's own keyword units: the conversion the
// message proposes is the physical one (1 keV = 1000 eV, 1 nm = 10 Angstrom, 1 rad =
// 180/pi degrees), and the keyword's own unit passes.

#include "config/unit_words.h"

#include <gtest/gtest.h>

namespace ruvak {
namespace {

TEST(UnitWords, MistakesAndTheValueToWrite) {
  struct Case {
    const char* keyword;
    const char* number;
    const char* next;
    const char* message;  // "" when the word after the number is fine
  } cases[] = {
      {"ENERGY", "40", "keV", "ENERGY takes eV: 40 keV would be read as 40 eV; write 40000"},
      {"ENERGY", "1.5", "MeV", "ENERGY takes eV: 1.5 MeV would be read as 1.5 eV; write 1500000"},
      {"ENERGY", "40", "KeV", "ENERGY takes eV: 40 KeV would be read as 40 eV; write 40000"},
      {"ENERGY", "40", "nm", "ENERGY takes eV: 40 nm would be read as 40 eV"},
      {"Tha", "0.1", "rad", "Tha takes deg: 0.1 rad would be read as 0.1 deg; write 5.729577951"},
      {"XMin", "2", "nm", "XMin takes A: 2 nm would be read as 2 A; write 20"},
      {"MaxDepth", "1.5", "um", "MaxDepth takes A: 1.5 um would be read as 1.5 A; write 15000"},
      {"CsvBinWidth", "5", "A", "CsvBinWidth takes nm: 5 A would be read as 5 nm; write 0.5"},
      {"Dose", "1e15", "eV", "Dose takes cm-2: 1e15 eV would be read as 1e15 cm-2"},
      {"NumberOfImplants", "100", "keV",
       "NumberOfImplants takes a plain number: 100 keV would be read as 100; write the number "
       "alone"},
      // The keyword's own unit, in any spelling.
      {"ENERGY", "40000", "eV", ""},
      {"Tha", "7", "deg", ""},
      {"Tha", "7", "degrees", ""},
      {"Dose", "1e15", "cm-2", ""},
      {"Dose", "1e15", "at/cm^2", ""},
      {"XMax", "20", "A", ""},
      {"XMax", "20", "Angstrom", ""},
      {"Temperature", "300", "K", ""},
      // Words that are no unit: a keyword, prose, a lower-case "a".
      {"ENERGY", "40000", "Tha", ""},
      {"XMax", "20", "a", ""},
      {"ENERGY", "40000", "#", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnitMistake(c.keyword, c.number, c.next), c.message)
        << c.keyword << " " << c.number << " " << c.next;
  }
}

}  // namespace
}  // namespace ruvak
