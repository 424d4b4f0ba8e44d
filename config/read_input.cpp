// Reading the input file into the settings, and the checks and expansions made after it.

#include "config/command_line_settings.h"
#include "config/material_keywords.h"
#include "config/settings.h"
#include "config/value_checks.h"
#include "core/error.h"
#include "target/thermal.h"

namespace ruvak {

namespace {

constexpr char kWhere[] = "ReadInput";

// Without any "Atom" line the run implants boron into silicon. Layers of the material
// library declare the elements they need themselves, so there boron comes alone.
void AddDefaultAtoms(Settings& p) {
  if (p.Atoms.NumberOfElements() != 0) return;
  bool materials = false;
  for (const LayerSpec& layer : p.Layers) materials = materials || UsesMaterialKeywords(layer);
  p.Atoms.Add(Atom("B", 11.0, 5, 519.0));
  if (!materials) p.Atoms.Add(Atom("Si", 28.086, 14, 519.0));
  p.ImplantedAtom = 1;
}

// Each layer takes its electronic-stopping parameter from its own slot of "RS0", and the
// stopping tables have one slot per layer.
void CheckLayerCount(const Settings& p) {
  const int layers = p.Layers.NumberOfElements();
  if (layers <= kMaxLayers) return;
  FailRaw(kStatusListTooLong, "# Error: ReadInput, " + std::to_string(layers) +
                                  " layers are declared; each layer needs its own RS0 value\n" +
                                  "MAXLAYER = " + std::to_string(kMaxLayers) + "\n");
}

// The element census and the radial density slots of a layer cover elements 1..9, and a
// basis atom can only name an element the input declares.
void CheckBasisAtoms(const Settings& p) {
  const int declared = p.Atoms.NumberOfElements();
  const int usable = declared < 9 ? declared : 9;
  int layer = 0;
  for (const LayerSpec& description : p.Layers) {
    ++layer;
    int index = 0;
    for (const BasisAtom& atom : description.basis) {
      ++index;
      const std::string which =
          "layer " + std::to_string(layer) + ", basis atom " + std::to_string(index);
      for (int element : {atom.elementA, atom.elementB}) {
        if (element >= 1 && element <= usable) continue;
        Fail(kStatusMalformedInput, kWhere,
             which + " names element " + std::to_string(element) + ", but " +
                 std::to_string(declared) + " atoms are declared (elements 1.." +
                 std::to_string(usable) + " can be named)");
      }
      if (atom.centring < 1 || atom.centring > 6) {
        Fail(kStatusMalformedInput, kWhere,
             which + " has centring " + std::to_string(atom.centring) + ", outside 1..6");
      }
    }
  }
}

// The second axis of the target frame: derived for the two usual surfaces, otherwise the
// input must give it.
void SetFlatDirection(Settings& p) {
  if (p.FLAT != NullVector) return;
  if (p.ABC == Vector(1.0, 0.0, 0.0)) {
    p.FLAT = Vector(0.0, 1.0, 0.0);
  } else if (p.ABC == Vector(1.0, 1.0, 0.0)) {
    p.FLAT = Vector(0.0, 0.0, 1.0);
  } else {
    FailRaw(kStatusOrientation, "# Error: You must define de Y axe with FLAT token\n");
  }
}

// The parameter report shows the amplitudes at the temperature of the last simulation.
void SetVibrations(Settings& p) {
  p.Temperature = p.Simulations.Last()->Temperature;
  ThermalTable table;  // only the amplitudes each element keeps are wanted here
  ComputeVibrations(table, p.Atoms, p.Therm ? p.Temperature : -1.0);
}

}  // namespace

std::string OutputDirectoryName(const std::string& inputFile) {
  const size_t slash = inputFile.rfind('/');
  return "D" + (slash == std::string::npos ? inputFile : inputFile.substr(slash + 1));
}

namespace {

// The defaults of what the input left out, and the checks of what it gave.
void CompleteAndCheck(Settings& p, const std::string& inputFile) {
  AddDefaultAtoms(p);
  ExpandMaterials(p.Layers, p.Atoms, inputFile);
  if (p.Atoms.NumberOfElements() > kMaxAtoms) {
    FailRaw(kStatusTooManyAtoms, "Maximum number of atoms reached. Please recompile.\n");
  }
  CheckLayerCount(p);
  CheckBasisAtoms(p);
  SetFlatDirection(p);
  SetVibrations(p);
  SplitDoses(p.Simulations);
  // The master names a bad value before any worker starts; the workers read the same file.
  if (!p.Slave) CheckValues(p);
}

// Whatever the reading and the checks reject is an error of the input; one that names no
// keyword is an InputError without keyword and line. A file that cannot be opened is not.
void ReadAndCheck(Settings& p, Input& input) {
  try {
    input.ReadParameters();
    ApplyCommandLineSettings(p);
    CompleteAndCheck(p, input.FileName());
  } catch (const InputError&) {
    throw;
  } catch (const Error& error) {
    if (error.Status() == kStatusCannotRead) throw;
    throw InputError(error.Status(), error.Text(), "", 0);
  }
}

}  // namespace

void ReadInput(Settings& p, int argc, char** argv) {
  if (argc < 2 || argv[1] == nullptr) {
    FailRaw(kStatusCannotRead, "# Error, I do not known the name of input file.\n");
  }
  Simulation current;
  Input input(argv[1]);
  RegisterKeywords(input, p, current);
  input.SetLenient(p.Reading.lenient);
  ReadAndCheck(p, input);

  p.OutputDir = p.Reading.outputDir.empty() ? OutputDirectoryName(argv[1]) : p.Reading.outputDir;
  // The echo shows the values as the reading left them; the run writes it. Result files are
  // the master's, so a worker keeps none.
  if (!p.Slave) {
    input.SetEchoNote(CommandLineSettingsNote(p));
    p.ParameterEcho = input.EchoText();
  }
}

}  // namespace ruvak
