// The host's signals and requests to the effect: EffectSignalTest and
// EffectOnHold follow the world's schedules; without a signal schedule the
// host plays a host-signalled effect to its end by itself, by the effect's
// default schedule where its world gives one, or, for an effect that reads
// phases from eight signals, through its phase sequence (see SignalsWorld).
// HostRequestCreate answers the world's request numbers in turn, and counts
// the requests it opens (numbers of 0 or more) until HostRequestEnd closes
// them: one still open after the end routine is a finding. HostRequestPoll
// answers -1 for the world's number of frames after HostRequestBegin, then
// the world's answer. The effect's own signals (EffectSignal) are kept by
// value; signal 1 starts the clock of its end event, overlay word 8, which
// the host sends by the world's schedule.
#pragma once

#include <map>
#include <vector>

#include "host/core/host_core.h"

namespace host {

// The value EffectSignalTest(k) / EffectOnHold answer in a frame.
int32_t SignalAt(const World& world, int signal, int frame);
int32_t OnHoldAt(const World& world, int frame);

class Signals : public Domain {
 public:
  using Domain::Domain;
  std::string_view Name() const override { return "signals and requests"; }
  void Install() override;
  void BeforeFrame(const void* table) override;
  void EndChecks() override;

  std::map<int32_t, int> effect_signals;  // EffectSignal value -> frame of its first call
  int end_event_frame = -1;               // frame the host sent the end event
  int requests_created = 0;               // HostRequestCreate calls that opened a request
  int requests_ended = 0;                 // HostRequestEnd calls that closed one
  int requests_asked = 0;                 // HostRequestCreate calls

  // The default signals: the first frame the effect asked, the last frame
  // it did more than the frame's head.
  int first_signal_frame = -1, last_active_frame = -1;
  int end_signal_frame = -1;  // once raised, the end signal holds
  bool active_seen = false;   // the effect has done more than the head since its first signal test
  bool phases = false;        // the effect reads phases (no default schedule, and its first test asked for a signal above 1)

 private:
  int32_t DefaultSignal(int32_t signal);

  uint64_t outside_calls_seen_ = 0;  // calls outside the head when last looked at
  std::map<int, int> requests_;  // character -> frame of HostRequestBegin
};

}  // namespace host
