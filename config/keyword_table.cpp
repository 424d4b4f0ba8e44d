// The keyword table of the input file. The order of registration is the order of the
// parameter echo, so it is part of the output format.
#include "config/settings.h"

namespace ruvak {

namespace {

// Keywords of one simulation block; "NextSimulation" closes it and the next one starts
// from its values.
void RegisterSimulationKeywords(Input& in, Settings& p, Simulation& s) {
  in.AddProjectiles("Projectiles", &s.Projectiles);
  in.AddReal("ENERGY", &s.ENERGY);
  in.AddVector("DIR", &s.DIR);
  in.AddInteger("Miller", &s.Miller);
  in.AddReal("Tha", &s.Tha);
  in.AddReal("Phi", &s.Phi);
  in.AddReal("Divergence", &s.Divergence);
  in.AddInteger("NumberOfImplants", &s.NumberOfImplants);
  in.AddReal("Dose", &s.Dose);
  in.AddReal("Temperature", &s.Temperature);
  in.AddInteger("RareEvent", &s.RareEvent);
  in.AddLayerValues("RS0", &s.RS0);
  in.AddOptionalSwitch("UndamagedTarget", &s.UndamagedTarget, 0);
  in.AddSimulationSeparator("NextSimulation", &p.Simulations, &s);
}

void RegisterTransportKeywords(Input& in, Settings& p) {
  in.AddInteger("EnergySpread", &p.EnergySpread);
  in.AddReal("EnergySigma", &p.EnergySigma);
  in.AddReal("EnergyPercentage", &p.EnergyPercentage);
  in.AddVector("POS", &p.POS);
  in.AddInteger("DivType", &p.DivType);
  in.AddReal("InteractionRadius", &p.InteractionRadius);
  in.AddReal("ThresholdEnergy", &p.ThresholdEnergy);
  in.AddReal("GhiLimit", &p.GhiLimit);
  in.AddReal("SimultaneousDistance", &p.SimultaneousDistance);
  in.AddReal("SD2", &p.SD2);
  in.AddSwitch("Verbose", &p.Verbose);
  in.AddInteger("Seed1", &p.Seed1);
  in.AddInteger("Seed2", &p.Seed2);
  in.AddInteger("Randomize", &p.Randomize);
  in.AddVector("ABC", &p.ABC);
  in.AddVector("FLAT", &p.FLAT);
  in.AddReal("Cut_Tha", &p.Cut_Tha);
  in.AddReal("Cut_Phi", &p.Cut_Phi);
  in.AddReal("WinA", &p.WinA);
  in.AddReal("WinB", &p.WinB);
  in.AddSwitch("Therm", &p.Therm);
  in.AddCount("MaxIterationsPerImplant", &p.MaxIterationsPerImplant);
  in.AddReal("MaxDepth", &p.MaxDepth);
  in.AddInteger("LevelOfSimulation", &p.LevelOfSimulation);
  in.AddAtom("Atom", &p.Atoms);
  in.AddPairType("SpecificPotential", &p.PairTypes);
}

// Keywords of one layer; "NextLayer" closes it and the next one starts from the layer
// defaults.
void RegisterLayerKeywords(Input& in, Settings& p) {
  LayerSpec& layer = p.CurrentLayer;
  in.AddInteger("Amorphous", &layer.kind);
  in.AddVector("LatticeParameter", &layer.LatticeParameter);
  in.AddVector("Angles", &layer.Angles);
  in.AddBasisAtom("XTal", &layer.basis);
  in.AddBasisAtomFull("XTal2", &layer.basis);
  in.AddReal("XMin", &layer.XMin);
  in.AddReal("XMax", &layer.XMax);
  in.AddText("EDTFile[", layer.EDTFile, sizeof layer.EDTFile);
  in.AddInteger("EDTCreate", &layer.EDTCreate);
  in.AddMaterialName("Material", &layer);
  in.AddLength("Thickness", &layer.material.thickness);
  in.AddComposition("Composition", &layer);
  in.AddOptionalReal("Density", &layer.material.density, 0.0);
  in.AddLayerSeparator("NextLayer", &p.Layers, &layer);
}

void RegisterOutputKeywords(Input& in, Settings& p, Simulation& s) {
  in.AddInteger("REThreshold", &p.REThreshold);
  in.AddInteger("REInterval", &p.REInterval);
  in.AddSwitch("REShow", &p.REShow);
  in.AddInteger("REType", &p.REType);
  in.AddReal("pE", &p.pE);
  in.AddReal("pX", &p.pX);
  in.AddSwitch("PearsonIV", &p.PearsonIV);
  in.AddSwitch("ShowHisto1D", &p.ShowHisto1D);
  in.AddSwitch("ShowDamage", &p.ShowDamage);
  in.AddSwitch("FullDoseOutput", &p.FullDoseOutput);
  in.AddText("HSTFile[", p.HSTFile, sizeof p.HSTFile);
  in.AddText("GPInit[", p.GPInit, sizeof p.GPInit);
  in.AddText("GPPlot[", p.GPPlot, sizeof p.GPPlot);
  in.AddText("GPInitDamage[", p.GPInitDamage, sizeof p.GPInitDamage);
  in.AddText("GPPlotDamage[", p.GPPlotDamage, sizeof p.GPPlotDamage);
  in.AddText("Stopping[", p.Stopping, sizeof p.Stopping);
  in.AddText("Ionization[", p.Ionization, sizeof p.Ionization);
  in.AddSwitch("ElectronicStopping", &p.ElectronicStopping);
  in.AddReal("LocalLossFactor", &p.LocalLossFactor);
  in.AddReal("NonLocalLossFactor", &p.NonLocalLossFactor);
  in.AddInteger("PAUSE", &p.PAUSE);
  in.AddReal("RecombinationFactor", &p.RecombinationFactor);
  in.AddReal("KinchinPeaseConstant", &p.KinchinPeaseConstant);
  in.AddReal("AmorphizationDensity", &p.AmorphizationDensity);
  in.AddReal("CutOffEnergy", &p.CutOffEnergy);
  in.AddReal("DisplacementEnergy", &p.DisplacementEnergy);
  in.AddText("PreviousDamageFile[", p.PreviousDamageFile, sizeof p.PreviousDamageFile);
  // Registered among the run keywords, but they belong to the simulation block.
  in.AddSwitch("DoseSplitting", &s.DoseSplitting);
  in.AddDoseValues("DoseDistribution", s.DoseDistribution);
  in.AddReal("ImplantationArea", &p.ImplantationArea);
  in.AddSwitch("ASCII", &p.ASCII);
  in.AddReal("DoseRate", &p.DoseRate);
  in.AddReal("CteA", &p.CteA);
  in.AddReal("CteB", &p.CteB);
  in.AddReal("CteC", &p.CteC);
  in.AddReal("CteD", &p.CteD);
  in.AddReal("CteK", &p.CteK);
  in.AddReal("AnchoCajas", &p.AnchoCajas);
  in.AddReal("CsvBinWidth", &p.CsvBinWidth);
  in.AddWord("Plot", p.Plot, sizeof p.Plot);
  in.AddOptionalInteger("IonBatch", &p.IonBatch, 1);
  in.AddOptionalReal("Background", &p.Background, 0.0);
  in.AddOptionalInteger("ChannelStopping", &p.ChannelStopping, 0);
  in.AddOptionalReal("NonLocalShare", &p.NonLocalShare, kDefaultNonLocalShare);
  in.AddOptionalInteger("MaskLayer", &p.MaskLayer, 0);
  in.AddOptionalReal("MaskWindow", &p.MaskWindow, 0.0);
  in.AddOptionalReal("LateralRange", &p.LateralRange, 0.0);
  in.AddOptionalReal("DepthBin2D", &p.DepthBin2D, 0.0);
  in.AddOptionalReal("LateralBin2D", &p.LateralBin2D, 0.0);
  in.AddOptionalReal("LateralProfileDepth", &p.LateralProfileDepth, 0.0);
}

}  // namespace

void RegisterKeywords(Input& input, Settings& p, Simulation& current) {
  RegisterSimulationKeywords(input, p, current);
  RegisterTransportKeywords(input, p);
  RegisterLayerKeywords(input, p);
  RegisterOutputKeywords(input, p, current);
}

}  // namespace ruvak
