#pragma once
// Unit words written after a number. The reader takes every number in the keyword's own
// unit (eV, Angstrom, degrees, at/cm^2) and skips the word after it, so "ENERGY 40 keV"
// would run at 40 eV without a word. A unit word straight after a number is therefore
// checked against the unit of the keyword it belongs to.

#include <string>

namespace ruvak {

// The unit the keyword's numbers are read in, as a user writes it ("eV", "A", "deg",
// "cm-2", "nm", "K"), or "" for a keyword whose numbers are plain.
std::string KeywordUnit(const std::string& keyword);

// True when `word` is one of the unit words a user writes after a number (keV, MeV, eV,
// nm, um, A, deg, rad, cm-2 and their usual spellings).
bool IsUnitWord(const std::string& word);

// The factor that turns a number written in the unit word `from` into the unit `to` ("nm"
// to "A": 10); 0 when either is no unit word or they measure different quantities.
double UnitFactor(const std::string& from, const std::string& to);

// "" when `next` is not a unit word or is the keyword's own unit; otherwise the message of
// the mistake: "ENERGY takes eV: 40 keV would be read as 40 eV; write 40000".
std::string UnitMistake(const std::string& keyword, const std::string& number,
                        const std::string& next);

}  // namespace ruvak
