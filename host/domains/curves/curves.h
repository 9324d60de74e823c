// The host's curve service. ThCstReset gives a curve record a key table of
// the host; ThCstUpdate lays the keys out from the origin along the chain
// (walked from its last point back through the handles): key 0 the origin,
// key i the chain's i-th point; the key count is the number of chain points.
// The curve's throw arrives at the world's number of updates after a reset
// or a ThCstSetPoints (per curve when the world lists it; never with 0);
// byte 0x36 of the key table is then the key it has reached (the last), 0
// before. ThCstSetTotal(position, key entry) writes the entry's point.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "host/core/host_core.h"

namespace host {

struct Curve {
  uint32_t record = 0;      // the curve record's address
  uint32_t key_table = 0;   // its key table (host memory)
  int index = 0;            // order of its first ThCstReset (0 the first)
  int resets = 0, set_points = 0, updates = 0, draws = 0;
  int updates_since_aim = 0;
  int arrived_frame = -1;  // frame of the update that set the arrival bits
  int last_draw_frame = -1;
  std::vector<std::array<float, 3>> points;  // the chain at the last update, first to last
};

class Curves : public Domain {
 public:
  using Domain::Domain;
  std::string_view Name() const override { return "curves"; }
  void Install() override;

  std::map<uint32_t, Curve> curves;  // by curve record address

 private:
  Curve* CurveOf(std::string_view routine, uint32_t record);
  void Update(const args::ThCstUpdate& a);
  int UpdatesToArrive(const Curve& curve) const;
  std::string At() const { return " (frame " + std::to_string(host().frame()) + ")"; }

  int made_ = 0;
};

}  // namespace host
