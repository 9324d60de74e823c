// Sound: placed sounds, which play the world's number of frames
// (SoundUpdateAt answers 1 while one plays), and the sound groups, whose
// busy state falls per call (a loop inside one call ends too), with the
// busy spells the world schedules.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "host/core/host_core.h"

namespace host {

class Sound : public Domain {
 public:
  using Domain::Domain;
  std::string_view Name() const override { return "sound"; }
  void Install() override;

 private:
  std::map<std::pair<uint32_t, uint32_t>, int> placed_;  // (item, position) -> start frame
  std::map<int, int> busy_;                             // group -> calls still answered busy
  std::vector<bool> spells_armed_;                      // the world's busy spells begun
};

}  // namespace host
