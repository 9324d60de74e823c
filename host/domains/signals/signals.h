// The host's signals and requests to the effect: EffectSignalTest and
// EffectOnHold follow the world's schedules; without a signal schedule the
// host plays a host-signalled effect to its end by itself (see
// SignalsWorld). HostRequestPoll answers -1 for the world's number of frames
// after HostRequestBegin, then the world's answer.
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

  // The default signals: the first frame the effect asked, the last frame
  // it did more than the frame's head.
  int first_signal_frame = -1, last_active_frame = -1;
  int end_signal_frame = -1;  // once raised, the end signal holds

 private:
  int32_t DefaultSignal(int32_t signal);

  size_t events_scanned_ = 0;
  std::map<int, int> requests_;  // character -> frame of HostRequestBegin
};

}  // namespace host
