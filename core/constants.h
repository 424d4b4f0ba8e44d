#pragma once
// Physical constants and fixed numbers of the program, each with what it is and where
// its value comes from. No other file spells these numbers out.

namespace ruvak {

// pi to double precision.
inline constexpr double kPi = 3.141592653589793;
// Degrees to radians.
inline constexpr double kDegree = kPi / 180.0;

// Transport tolerance in Angstrom: added to the angular limit, widens the window of
// simultaneous collisions, and vector components smaller than it are set to zero.
inline constexpr double kTransportTolerance = 1.0862e-5;

// Elementary charge in C (CODATA 1986, the value the collision tables were built with).
inline constexpr double kElementaryCharge = 1.60217733e-19;
// Coulomb constant 1/(4 pi eps0) in N m^2 / C^2, rounded as in the collision tables.
inline constexpr double kCoulombConstant = 9e9;

// Upper limits of the program's fixed-size records.
inline constexpr int kMaxAtoms = 10;        // elements in the atom list
inline constexpr int kMaxLayers = 5;        // layers of a target
inline constexpr int kMaxProjectiles = 10;  // atoms of a molecular ion

// Screening of the interatomic potential and its radial table.
inline constexpr double kScreeningLengthScale =
    0.4683766;  // Angstrom: a = this / (Z1^0.23 + Z2^0.23)
inline constexpr double kScreeningLengthExponent = 0.23;  // exponent of Z in the screening length
inline constexpr int kScreeningGridSize = 1000;           // radii of a screening table
inline constexpr double kScreeningGridStep = 0.005;       // Angstrom between two table radii
inline constexpr int kScreeningMinPoints = 3;             // fewest points of a screening file

// Mass unit of the collision tables in kg (the proton mass, CODATA 1986).
inline constexpr double kAtomicMassUnit = 1.672623e-27;
// One Angstrom in metres.
inline constexpr double kAngstrom = 1e-10;

// Grids of the nuclear scattering tables: energies, impact parameters, one cell in each of
// the three orientation angles of the collision plane, and values per node.
inline constexpr int N_ENERGY = 72;
inline constexpr int N_S = 30;
inline constexpr int N_PHI = 1;
inline constexpr int N_THETA = 1;
inline constexpr int N_ALPHA = 1;
inline constexpr int kNodeValues = 7;

// Classical trajectory of a tabulated collision.
inline constexpr double kTrajectoryStart = 3.0;         // Angstrom before the target atom
inline constexpr double kTrajectoryStepTravel = 0.001;  // Angstrom per base step at the start speed
inline constexpr double kTrajectoryEnd = 10.0;          // Angstrom apart, receding: collision over
inline constexpr double kTrajectoryMaxRelativeStep = 0.02;  // largest step / distance of the atoms
inline constexpr double kTrajectoryFlatSlope = 1e-10;  // tangents below this count as no deflection
inline constexpr double kTrajectorySteepSlope = 1e30;  // slope of a recoil leaving at right angles
inline constexpr double kTrajectorySmallSpeed =
    1e-5;  // m/s, floor of the recoil speed in its cosine
inline constexpr long kTrajectoryMaxSteps = 10000000;  // bound on the steps of one trajectory

// Electronic stopping: atomic units and the free-electron gas.
inline constexpr double kBohrVelocity = 2.18769e6;  // m/s, the atomic unit of velocity
inline constexpr double kAtomicFieldUnit = 51.42;   // eV/Angstrom, Hartree per Bohr radius
inline constexpr double kFermiVelocityTimesRs = 1.919158292678;  // v_F r_s = (9 pi / 4)^(1/3)
inline constexpr double kEulerNumber = 2.718281828459045;        // e, base of the natural logarithm
// v^2 in atomic units per (eV / amu): c^2 in v = c sqrt(E).
inline constexpr double kVelocitySquaredPerEnergy = 4.0028650643040303e-05;
// Firsov's screening length of one atom, Angstrom: a_F = this / Z^(1/3).
inline constexpr double kFirsovScreeningLength = 0.4685025144;
// Coefficient of the path's share f = 0.15 (E / eV)^0.11 of the random electron-gas
// stopping ("NonLocalShare"), the fit to aligned boron profiles of the codes using that form.
inline constexpr double kDefaultNonLocalShare = 0.15;
// Firsov's friction prefactor in J s / m^2 per Z^2, applied to the phi^2/x integral.
inline constexpr double kFirsovPrefactor = 7.549079e-15;

// Grid of a local inelastic stopping table: internuclear distances from 0.001 Angstrom.
inline constexpr int kInelGridSize = 1000;
inline constexpr double kInelGridStart = 0.001;  // Angstrom
inline constexpr double kInelGridStep = 0.015;   // Angstrom
// Reduced-distance quadrature of the Firsov integral: step, upper end, value beyond it.
inline constexpr double kFirsovIntegralStep = 0.02;
inline constexpr double kFirsovIntegralEnd = 30.0;
inline constexpr double kFirsovIntegralTail = 1e-10;
// Sub-steps per straight leg when the local loss is summed along a collision.
inline constexpr int kLocalLossSubsteps = 6;
// Atomic numbers the local inelastic tables cover (every element the input accepts).
inline constexpr int kInelMaxAtomicNumber = 102;

// Grid of a non-local stopping table: velocity (atomic units) x one-electron radius (Bohr).
inline constexpr int kStoppingVelocityPoints = 2750;
inline constexpr int kStoppingRadiusPoints = 300;
inline constexpr double kStoppingGridStart = 0.001;     // first velocity and first radius
inline constexpr double kStoppingVelocityStep = 0.002;  // atomic units of velocity
inline constexpr double kStoppingRadiusStep = 0.02;     // Bohr radii
// Moving-element slots of the non-local tables: integer atomic numbers 0..103.
inline constexpr int kStoppingElementSlots = 104;

// Electron density tables.
inline constexpr int kRadialMaxPairs = 2000;     // (radius, density) pairs of a radial table
inline constexpr int kRadialMinPairs = 3;        // fewest pairs that bracket a radius
inline constexpr int kRadialHintCells = 8192;    // equal cells of the radius lookup
inline constexpr int kIadsGridPoints = 112;      // grid points per cell edge of a built table
inline constexpr double kDensityFloor = 1e-10;   // electrons/A^3: empty grid corners, floor
inline constexpr int kDensityHeaderBytes = 301;  // text header of a binary density table
// Non-local loss along a path: sub-steps per path, reach of the potential-energy term.
inline constexpr int kPathLossSubsteps = 30;
inline constexpr int kPathScreeningLastIndex = 997;  // reduced radius 0.005 * index, last used
// One-electron radius from the density: r_s = (3 / (4 pi n))^(1/3) in Bohr radii.
inline constexpr double kThreeOverFourPi = 0.238732414637843;
inline constexpr double kBohrRadiusMetres = 5.29177249e-11;  // CODATA 1986

// Depth histograms, rare-event splitting and result files.
inline constexpr int kHistogramBins =
    100;  // bins of a 1-D profile (one more, bin 100, holds the end point)
inline constexpr int kMaxSplitLevels = 20;        // rare-event splitting levels of a histogram
inline constexpr double kLog2Of10 = 3.321928095;  // halvings of the weight per order of magnitude
inline constexpr double kEmptyBinError = 1e10;    // statistical error given to a bin without points
inline constexpr double kNoDepthYet = 1e10;       // Angstrom, start of the smallest-depth search
inline constexpr int kGrid3D = 50;                // cells per axis of the 3-D ion histogram
inline constexpr double kFlatCellThickness =
    1.0;                                       // Angstrom, cell size along an axis without extent
inline constexpr double kAngstromToNm = 0.1;   // profile files show depths in nm
inline constexpr double kNmToCm = 1e-7;        // a profile integrated over depth, at/cm^2
inline constexpr double kAngstromToCm = 1e-8;  // concentrations are per cm^3
inline constexpr double kCubicAngstromToCm3 = 1e-24;  // cell volumes are reported in cm^3
inline constexpr double kAreaPerVolumeToPerCm =
    1e8;  // (dose * A^2) / A^3 to at/cm^3: 1e-16 / 1e-24
inline constexpr double kPearsonDegenerate =
    1e-9;  // relative size below which Pearson's b2 counts as 0

// Target defaults: the cubic cell edge of silicon in Angstrom (the lattice, entry window
// and cell a layer gets until the input says otherwise), and the back face of a layer
// left open, deeper than any ion goes (Angstrom).
inline constexpr double kSiliconLatticeParameter = 5.431;
inline constexpr double kOpenLayerBack = 1.0e9;
// Displacement energy of a lattice atom when nothing more is known of it, eV.
inline constexpr double kDefaultDisplacementEnergy = 15.0;
// The atomic mass unit in grams: a layer's mass density to its atomic density.
inline constexpr double kAtomicMassUnitGram = 1.66053906660e-24;  // CODATA 2018

// Bins of the damage model's depth profile (single precision, range growing with it).
inline constexpr int kDamageProfileBins = 100;

// Marsaglia-Zaman universal generator (RANMAR), integer form: 24-bit lagged values.
inline constexpr int kRanmarLags = 97;                   // number of lagged values
inline constexpr int kRanmarModulus = 16777216;          // 2^24, modulus of the lagged values
inline constexpr int kRanmarSequenceStart = 362436;      // arithmetic sequence after seeding
inline constexpr int kRanmarSequenceStep = 7654321;      // decrement of the sequence
inline constexpr int kRanmarSequenceModulus = 16777213;  // 2^24 - 3
inline constexpr int kRanmarMaxSeed1 = 31328;            // valid first seeds 0..31328
inline constexpr int kRanmarMaxSeed2 = 30081;            // valid second seeds 0..30081
inline constexpr int kWorkerSeedRange = 30000;           // worker seeds are int(u * 30000)
// Beam divergence types 1 and 2 scale the given angle by 1/sqrt(2) (to 9 digits).
inline constexpr double kDivergenceScale = 0.707106781;
// A direction within this of +-x takes the z axis as the reference for its deflection.
inline constexpr double kReferenceAxisTolerance = 1e-6;

// Thermal vibrations (Debye model).
// sqrt(3 hbar^2 / (m_u k_B)) in Angstrom K^1/2: the rms amplitude is this times
// sqrt(D / (theta W)), W in amu, theta in K.
inline constexpr double kDebyeAmplitudeFactor = 12.063464;
// Zero-point value of the Debye factor D = Phi(x)/x + 1/4 at T = 0.
inline constexpr double kZeroPointDebyeFactor = 0.25;
// Below this x = theta/T the Debye factor is summed as its power series, above as its
// exponential sum.
inline constexpr double kDebyeSeriesLimit = 2.16;
// Tail-probability step of the half-normal deviate table: 1/4097.
inline constexpr double kDeviateProbabilityStep = 0.000244081034903588;
// pi^2 as used in the Debye factor's exponential branch.
inline constexpr double kPiSquared = 9.869604401089358;

// Isolated-atom Kohn-Sham LDA solver (ruvak-atom), Hartree atomic units.
// Correlation of the homogeneous electron gas, paramagnetic Vosko-Wilk-Nusair fit to the
// Ceperley-Alder energies (Can. J. Phys. 58, 1200 (1980), their "VWN5"); A in hartree.
inline constexpr double kVwnA = 0.0310907;
inline constexpr double kVwnB = 3.72744;
inline constexpr double kVwnC = 12.9352;
inline constexpr double kVwnX0 = -0.10498;
// Thomas-Fermi screening of the starting potential: x = r Z^(1/3) / 0.8853 bohr and the
// fit Z_eff/Z = (1 + a sqrt(x) + b x exp(-c sqrt(x)))^2 exp(-2 a sqrt(x)).
inline constexpr double kThomasFermiLength = 0.8853;
inline constexpr double kThomasFermiFitA = 0.7280642371;
inline constexpr double kThomasFermiFitB = -0.5430794693;
inline constexpr double kThomasFermiFitC = 0.3612163121;
// Radial grid of the atom: step in ln r, first radius times Z and last radius (bohr).
inline constexpr double kAtomGridStep = 0.005;
inline constexpr double kAtomGridStartTimesZ = 1e-5;
inline constexpr double kAtomGridEnd = 80.0;
// A bound orbital is set to zero where its WKB decay exponent from the classical
// turning point exceeds this (the density there is e^-100 of its value at the turning point).
inline constexpr double kOrbitalDecayExponent = 50.0;
// Self-consistency: converged when the density residual holds fewer electrons than this.
inline constexpr double kAtomDensityTolerance = 1e-9;
inline constexpr int kAtomMaxIterations = 300;
// Fraction of the density residual added to the extrapolated input density.
inline constexpr double kAtomMixing = 0.4;
// Densities of earlier iterations the Pulay extrapolation combines.
inline constexpr int kAtomMixingHistory = 8;
// A level is found when its energy correction is below this, relative (hartree above 1).
inline constexpr double kAtomEigenvalueTolerance = 1e-10;
// Radial density tables start at this radius (Angstrom; the density is flat closer to the
// nucleus) and end before the density falls below the floor (electrons per Angstrom^3).
inline constexpr double kRadialTableStart = 1e-5;
inline constexpr double kRadialTableFloor = 1e-20;

// Sign of a thermal displacement: the C library's rand() at or below this gives minus.
inline constexpr int kRandSignThreshold = 1073741822;
// Rational approximation of the upper-tail normal quantile, Abramowitz and Stegun 26.2.23:
// t - (c0 + c1 t + c2 t^2) / (1 + d1 t + d2 t^2 + d3 t^3), t = sqrt(-2 ln p).
inline constexpr double kQuantileC[3] = {2.515517, 0.802853, 0.010328};
inline constexpr double kQuantileD[3] = {1.432788, 0.189269, 0.001308};
// Power series of the Debye factor, D(x) = 1/x + sum_k c_k x^(2k-1) with
// c_k = B_2k / ((2k+1) (2k)!), B the Bernoulli numbers.
inline constexpr double kDebyeSeries[10] = {1.0 / 36.0,
                                            -1.0 / 3600.0,
                                            1.0 / 211680.0,
                                            -9.185773074661964e-08,
                                            1.8978869988971e-09,
                                            -4.0647616451442256e-11,
                                            8.921691020456452e-13,
                                            -1.9939295860721074e-14,
                                            4.518980029619918e-16,
                                            -1.035651761218247e-17};
// Exponential sum of the Debye factor: at most this many terms, and none once n x passes
// the exponent limit (the terms are below double precision there).
inline constexpr int kDebyeExponentialTerms = 10;
inline constexpr double kDebyeExponentLimit = 160.0;

// Crystal lattice and partner search.
inline constexpr int kMaxBasisAtoms = 30;       // basis atoms (and neighbour lists) of a crystal
inline constexpr double kNearSiteRadius = 3.0;  // Angstrom: sites this close feed the path loss
inline constexpr double kSearchUnset =
    4096.0;  // Angstrom (and A^2): "nothing found yet" in a search
// Random orientations tried for one turn of an amorphous lattice around the particle's
// nearest site before the last one is kept.
inline constexpr int kMaxOrientationDraws = 100;
inline constexpr double kPerCubicAngstromToPerCm3 = 1e24;  // at/A^3 to at/cm^3

}  // namespace ruvak

namespace ruvak {

// Damage model: the surviving fraction of Kinchin-Pease defects is
// exp((CteB + CteC o) e / (k T)) * 1.62e-13 * DoseRate * CteD, written with these few digits
// of the elementary charge (C) and Boltzmann's constant (J/K).
inline constexpr double kDamageElementaryCharge = 1.602e-19;
inline constexpr double kDamageBoltzmann = 1.38e-23;
inline constexpr double kDamageSurvivalPrefactor = 1.62e-13;

}  // namespace ruvak

namespace ruvak {

// Transport: binary collisions and the steps of a moving particle.
// Angstrom: distance to the closest approach given to a partner level with or behind the
// moving particle, so that it still collides ahead of it.
inline constexpr double kPartnerBehindDistance = 1e-5;
// Angstrom: impact parameters up to this count as head-on; the recoil leaves along the path.
inline constexpr double kHeadOnImpactParameter = 1e-7;
// Angstrom: start of the running minimum (and, negated, maximum) of the collision
// distances of a step.
inline constexpr double kUnsetDistance = 1e10;
// Angstrom: forward distance of the farthest partner of a step before any is looked at.
inline constexpr double kNoPartnerAhead = -2.0;
// Flight time factor: dt = this x L / sqrt(E / M) seconds for L in Angstrom, E in eV and
// M in amu: about the time to cross one Angstrom at E / M = 1 eV/amu (1e-10 / sqrt(2 e / m_u)
// = 7.199e-15 s); the program's historical value, kept for its reported times.
inline constexpr double kFlightTimeFactor = 7.21958e-15;

}  // namespace ruvak

namespace ruvak {

// Target assembly.
inline constexpr double kLayerBlockHalfSize =
    1.5;  // cells each layer's block spans around its origin
inline constexpr int kMaxLayerElement =
    9;  // element numbers the layer census and radial slots cover
inline constexpr double kStackDepthLimit = 1e10;  // Angstrom: Front and Back before the first layer
// Displacement energy of the atoms of the default silicon-like layer, eV.
inline constexpr double kDefaultLayerDisplacementEnergy = 15.0;
// Smallest cell volume, as a fraction of a b c, of a layer's cell: flatter cells are refused.
inline constexpr double kMinCellVolumeFraction = 1e-6;

}  // namespace ruvak

namespace ruvak {

// Run set-up and the implant loop.
inline constexpr double kSquareAngstromsPerSquareCm = 1e16;  // 1 cm^2 = 1e16 A^2 (dose x area)
inline constexpr double kSplitDepthBeyondLast = 1e300;  // Angstrom: no split beyond the last level
// The 2-D profile of a target with a mask: bins of 2 nm unless the input sets them (a
// lateral straggle of boron at 10 keV is some 25 nm), at most kMaxBins2D along an axis, and
// the lateral spread under the edge taken where the concentration falls to this fraction of
// the open area's.
inline constexpr double kDefaultBin2D = 20.0;  // Angstrom
inline constexpr int kMaxBins2D = 2000;
inline constexpr double kLateralSpreadFraction = 1e-2;
inline constexpr int kMaxFreeFlights =
    50;  // consecutive free flights after which a particle is given up
// Damage cross-section per trajectory: events / (path * 5e22 * 1e-8) cm^2, with 5e22 at/cm^3
// (about silicon's atomic density) and 1e-8 cm per Angstrom of path.
inline constexpr double kCrossSectionDensity = 5e22;
inline constexpr int kOutputPrecision = 4;   // digits of the per-ion lines and reports
inline constexpr int kWeightPrecision = 10;  // digits of the weight in a per-ion line

}  // namespace ruvak

namespace ruvak {

// Master and slaves: the master rewrites "Amorph1D.dat" after this many merged ions.
inline constexpr int kAmorphWriteInterval = 100;

}  // namespace ruvak
