#pragma once
// The message channel between the master and its slaves. The master serves several
// slaves; a slave talks only to its master. Two implementations carry the same typed
// messages: PVM tasks of a virtual machine (driver/pvm_channel.h), and child processes of
// the master on this machine, connected by sockets (driver/local_channel.h). What goes
// into a message is packed once, in driver/messages.h, through the Packer and Unpacker
// interfaces below, so both channels carry the same values in the same order.

#include <cstdint>
#include <string>
#include <vector>

#include "driver/worker_ends.h"

namespace ruvak {

// How a slave is started: the program's own absolute path (a slave runs the same program)
// and the master's arguments after the program name.
struct SlaveCommand {
  std::string program;
  std::vector<std::string> arguments;
};

// The command of slaves of this process, started with `argc`, `argv`.
SlaveCommand OwnSlaveCommand(int argc, char** argv);

// Message tags. Slave -> master once per ion: kTagFinalList, kTagDamageExchange,
// kTagIonCounters, in this order. Master -> that slave after collecting the ion:
// kTagSplitting, kTagAccumulatedDamage. Master -> each slave once: kTagStart.
inline constexpr int kTagFinalList = 1;
inline constexpr int kTagSplitting = 2;
inline constexpr int kTagStart = 4;
inline constexpr int kTagDamageExchange = 5;
inline constexpr int kTagAccumulatedDamage = 6;
inline constexpr int kTagIonCounters = 7;
// Worker -> master, at most once, just before a failing worker ends: its status and error
// text (driver/worker_ends.h).
inline constexpr int kTagWorkerFailure = 8;

// Typed packing of one outgoing message, values in the order of the calls.
class Packer {
 public:
  virtual ~Packer() = default;
  virtual void Bytes(const uint8_t* values, int count) = 0;
  virtual void Shorts(const int16_t* values, int count) = 0;
  virtual void Ints(const int32_t* values, int count) = 0;
  // Unsigned integers of at most 32 bits: PVM's default (XDR) encoding carries only the
  // low 32 bits of an unsigned long.
  virtual void ULongs(const uint32_t* values, int count) = 0;
  virtual void Floats(const float* values, int count) = 0;
  virtual void Doubles(const double* values, int count) = 0;
};

// Typed unpacking of one received message, in the order it was packed.
class Unpacker {
 public:
  virtual ~Unpacker() = default;
  virtual void Bytes(uint8_t* values, int count) = 0;
  virtual void Shorts(int16_t* values, int count) = 0;
  virtual void Ints(int32_t* values, int count) = 0;
  virtual void ULongs(uint32_t* values, int count) = 0;
  virtual void Floats(float* values, int count) = 0;
  virtual void Doubles(double* values, int count) = 0;
};

// A slave sends the messages of one ion back to back, so the master waits at most this long
// for the rest of an ion it has begun to receive (and for the rest of a message): a slave
// that keeps it waiting longer is stopped or stuck, and is ended and lost with its ion.
inline constexpr double kIonRestSeconds = 10.0;

// Receive from whichever peer sends first.
inline constexpr int kAnyPeer = -1;
// Receive result when the awaited peer (with kAnyPeer: every peer) has ended.
inline constexpr int kPeerGone = -2;
// Receive result of the master when a stop was requested (StopRequested) while it waited.
inline constexpr int kStopWhileWaiting = -3;

// One end of the exchange. Peers are numbered 0.. in the order they were started; a
// slave's only peer, 0, is its master.
class Channel {
 public:
  virtual ~Channel() = default;

  // Number of peers started (ended ones included).
  virtual int Peers() const = 0;
  // True while `peer` has not been seen to end.
  virtual bool Alive(int peer) const = 0;

  // Starts a new outgoing message; pack it through the result, then Send it.
  virtual Packer& NewMessage() = 0;
  // Sends the message packed since NewMessage. A peer that has ended is not an error: the
  // message is lost, and the next Receive from it reports kPeerGone.
  virtual void Send(int peer, int tag) = 0;
  // The messages sent from BeginGroup to EndGroup may be held back and go out together
  // at EndGroup (or at the next Receive), in the order sent: a peer on this host then
  // wakes once for an ion's messages instead of once for each. Frames and order are those
  // of separate sends.
  virtual void BeginGroup() {}
  virtual void EndGroup() {}

  // Waits for the next message with `tag` from `peer`, or from any live peer with
  // kAnyPeer. Returns the sender, whose message is then read through Received(), or
  // kPeerGone when the peer (every peer) ended before such a message came. On the master a
  // wait for one peer (the rest of an ion) lasts at most kIonRestSeconds; a peer that does
  // not send by then is ended and reported (WorkerEnd::How::kUnresponsive). A wait for any
  // peer also ends, with kStopWhileWaiting, within a fraction of a second of a stop
  // request (StopRequested), so that an interrupt need not wait for the next ion.
  virtual int Receive(int peer, int tag) = 0;
  virtual Unpacker& Received() = 0;

  // Ends every peer still running (the master's end of a simulation); one that does not
  // end within kWorkerStopGraceSeconds is killed.
  virtual void StopPeers() = 0;
  // True when StopPeers ends a slave whatever it is doing; false when a slave stops only
  // once it next waits for a message, so that StopPeers waits for that.
  virtual bool StopEndsSlaves() const { return true; }

  // The peers seen to end since the last call, other than by StopPeers, in the order seen.
  virtual std::vector<WorkerEnd> TakeEnds() { return {}; }
};

}  // namespace ruvak
