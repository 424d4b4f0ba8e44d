#pragma once
// The transport hands every energy transfer to a lattice atom to a damage sink. The tally
// that turns the transfers into a defect profile lives above the transport (it is a result
// of the run, reported and exchanged between processes) and implements the sink.

namespace ruvak {

class DamageSink {
 public:
  // One transfer at `depth` (Angstrom, the moving particle's depth at the start of the
  // step) of `energy` (eV, multiplied by the particle's statistical weight `weight`): kind
  // 'B' when the struck atom left its site, 'I' when it stayed; `temperature` in K.
  virtual void Deposit(double depth, double energy, char kind, double weight,
                       double temperature) = 0;

 protected:
  // Sinks are owned as what they are, never deleted through this interface.
  ~DamageSink() = default;
};

}  // namespace ruvak
