#pragma once
// Small fixtures of the transport tests: boron and silicon, scattering tables written for
// the occasion (a constant collision outcome, so that collision distances and recoil
// angles are known exactly) or generated once per test program, a silicon layer
// description and partner records.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/atom.h"
#include "core/list.h"
#include "core/pair_types.h"
#include "physics/indexes.h"
#include "physics/inel_local.h"
#include "physics/inel_nonlocal.h"
#include "physics/stopping_models.h"
#include "physics/table3d.h"
#include "simulation/damage.h"
#include "support/test_support.h"
#include "target/edt3d.h"
#include "target/layer_spec.h"
#include "target/path_loss.h"
#include "transport/electronic_loss.h"
#include "transport/kinematics.h"
#include "transport/target.h"

namespace ruvak::transport_test {

inline constexpr int kBoron = 1;  // element numbers in the fixtures' element list
inline constexpr int kSilicon = 2;
inline constexpr double kBoronMass = 11.009;
inline constexpr double kSiliconMass = 28.0855;
inline constexpr double kA = 5.431;  // silicon lattice constant, Angstrom

inline void AddBoronAndSilicon(List<Atom>& atoms) {
  atoms.Add(Atom("B", kBoronMass, 5, 1250));
  atoms.Add(Atom("Si", kSiliconMass, 14, 645));
}

// A collision outcome that does not depend on the impact parameter; the two energies are
// fractions of the incoming energy.
struct Outcome {
  double x_p = 0.0;
  double x_t = 0.0;
  double cos_recoil = 0.0;
  double projectileFraction = 1.0;
  double recoilFraction = 0.0;
};

// Writes the binary table "Zel<z1><z2>.lit" of `outcome` into `directory` (ending in '/').
// Energies at the nodes are fractions of the node energy, so the bilinear interpolation
// gives exactly those fractions of any energy.
inline void WriteConstantTable(const std::string& directory, int z1, int z2,
                               const Outcome& outcome) {
  std::unique_ptr<double[]> table(new double[kPairTableValues]);
  for (int iE = 0; iE < N_ENERGY; ++iE) {
    for (int iS = 0; iS < N_S; ++iS) {
      double* node = &table[(iE * N_S + iS) * kNodeValues];
      node[0] = outcome.x_p;
      node[1] = outcome.x_t;
      node[2] = outcome.cos_recoil;
      node[3] = outcome.projectileFraction * kEnergyGrid[iE];
      node[4] = outcome.recoilFraction * kEnergyGrid[iE];
      node[5] = node[6] = 0.0;
    }
  }
  char name[32];
  std::snprintf(name, sizeof name, "Zel%02d%02d.lit", z1, z2);
  std::FILE* file = std::fopen((directory + name).c_str(), "wb");
  char header[kTableHeaderBytes] = "nE=72,n_S=30,nV=7";
  std::memcpy(header + kTableFormatOffset, kTableFormatMark, sizeof kTableFormatMark - 1);
  std::fwrite(header, 1, sizeof header, file);
  std::fwrite(table.get(), sizeof(double), kPairTableValues, file);
  std::fclose(file);
}

// A collision record of boron and silicon whose every pair has the constant `outcome`.
inline std::unique_ptr<CollisionRecord> ConstantRecord(const Outcome& outcome) {
  testing::TempDir dir;
  const std::string prefix = dir.path() + "/";
  for (int z1 : {5, 14}) {
    for (int z2 : {5, 14}) WriteConstantTable(prefix, z1, z2, outcome);
  }
  List<Atom> atoms;
  AddBoronAndSilicon(atoms);
  auto record = std::make_unique<CollisionRecord>();
  ::testing::internal::CaptureStderr();  // the "# Found" lines
  PrepareCollisions(*record, atoms, PairTypeTable{}, TableFoldersNamed(prefix.c_str(), nullptr));
  ::testing::internal::GetCapturedStderr();
  return record;
}

// A collision record with the real boron-silicon tables, generated on first use into a
// directory that lives as long as the test program.
inline CollisionRecord& RealRecord() {
  static testing::TempDir dir;
  static std::unique_ptr<CollisionRecord> record = [] {
    const std::string prefix = dir.path() + "/";
    List<Atom> atoms;
    AddBoronAndSilicon(atoms);
    auto made = std::make_unique<CollisionRecord>();
    ::testing::internal::CaptureStderr();
    PrepareCollisions(*made, atoms, PairTypeTable{}, TableFoldersNamed(prefix.c_str(), nullptr));
    made->tables.Lookup(kBoron, kSilicon, 1000.0, 1.0);  // generates the table here
    ::testing::internal::GetCapturedStderr();
    return made;
  }();
  return *record;
}

// A silicon layer description with a two-atom basis whose atoms have their own
// displacement energies (elementA = elementB = silicon unless a fraction says otherwise).
struct Layer {
  LayerSpec description;
  Layer(double energy0, double energy1) {
    BasisAtom first;
    first.elementA = first.elementB = kSilicon;
    first.centring = 6;
    first.energyA = first.energyB = energy0;
    BasisAtom second = first;
    second.position = Vector(0.25, 0.25, 0.25);
    second.energyA = second.energyB = energy1;
    description.basis.Add(first);
    description.basis.Add(second);
  }
};

// A lattice atom offered as a partner: silicon at lattice-relative position R (also its
// undisplaced site), on basis atom `basis`.
inline Particle SiliconPartner(const Vector& R, int basis = 0) {
  Particle partner(Site(kSilicon, basis, R, kSilicon, 1.0));
  partner.Org = R;
  return partner;
}

// A moving particle at absolute position `abs` with lattice-relative position `R`.
inline Particle Mover(int element, double energy, const Vector& abs, const Vector& R,
                      const Vector& dir = UnitX, int status = kProjectile) {
  Particle particle(Site(element, 0, R, 0, 1.0));
  particle.Abs = abs;
  particle.Org = abs;
  particle.Dir = dir;
  particle.Energy = energy;
  particle.Status = status;
  particle.Ghi = 0.1 + kTransportTolerance;
  return particle;
}

// Electronic stopping in a uniform electron gas of density `rho` (electrons per cubic
// Angstrom): the local loss and the non-local loss with stopping model `model` ("None" 0,
// "Our" 2) and the ZBL ionization, tables cached in a directory of their own.
struct Electronics {
  testing::TempDir dir;
  Inel inel;
  STP stopping;
  PairTypeTable types;
  PairScreenings screenings{types, dir.path() + "/"};
  StoppingSelection selection;
  std::vector<Vector> nearSites;
  EDT density;
  PathLossContext context{nearSites, screenings, stopping, 0, selection};
  ElectronicLoss loss;

  Electronics(int model, double rho) {
    inel.SetFolder(dir.path() + "/");
    stopping.SetFolder(dir.path() + "/");
    selection.stopping = model;
    selection.ionization = 0;
    selection.rs0 = 1.85;
    constexpr int kPoints = 4;
    density.Allocate(kA, kA, kA, kPoints, kPoints, kPoints);
    for (int i = 0; i < kPoints; ++i) {
      for (int j = 0; j < kPoints; ++j) {
        for (int k = 0; k < kPoints; ++k) density.SetValue(i, j, k, rho);
      }
    }
    loss.local = &inel;
    loss.path = &context;
  }
  Electronics(const Electronics&) = delete;
  Electronics& operator=(const Electronics&) = delete;
};

// A damage profile that counts defects without ever writing a file; with level 2 a
// displacement ('B') adds kappa / 2 = 0.4 defects per unit weight and a transfer that
// leaves the atom in place ('I') adds E kappa / (2 Ed) = E / 37.5.
inline DamageProfile QuietDamage() {
  DamageProfile damage;
  damage.periodicWrites = false;
  damage.LevelOfSimulation = 2;
  return damage;
}

// A target set up for silicon with the keyword defaults and the fixtures' elements.
inline void SetUpSiliconTarget(Target& target, double threshold = 10.0, double sd2 = 0.25) {
  List<Atom> atoms;
  AddBoronAndSilicon(atoms);
  SetUpTarget(target, Vector(kA, kA, kA), 2.7155, 0.1, threshold, sd2, 300.0, atoms);
}

}  // namespace ruvak::transport_test
