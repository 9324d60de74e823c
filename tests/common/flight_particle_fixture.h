// In-process tests of the effects' per-particle flight routines: the Ego
// test host with RandomInt answering from a script (0 once the script is
// used up) and counting its draws.
#pragma once

#include <deque>

#include "effects/families/flight_particle/flight_particle.h"
#include "tests/common/ego_fixture.h"

namespace flighttest {

class FlightParticleTest : public egotest::EgoTest {
 protected:
  void SetUp() override {
    EgoTest::SetUp();
    host().Override<host::Routine::RandomInt>([this](const host::args::RandomInt&) {
      ++draws_;
      if (randoms_.empty()) return 0;
      const int32_t v = randoms_.front();
      randoms_.pop_front();
      return v;
    });
  }
  std::deque<int32_t> randoms_;
  int draws_ = 0;
};

}  // namespace flighttest
