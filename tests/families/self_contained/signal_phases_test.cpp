// Effect 0483 (the data hand-over and signal phases) played through the
// test host under scripted signal schedules: the hand-over at start, the
// binding on the first drawn frame, phases A, B and C with their records,
// C beating A, the host going from A straight to C or starting with B, a
// pause, the host ending the effect before C, and both builds.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/families/self_contained/solo_fixture.h"

namespace {

// Signal k holds from `from` to `to` (inclusive; to < 0: to the end).
void Hold(host::World& w, int k, int from, int to) {
  w.signals.schedule[k][from] = 1;
  if (to >= 0) w.signals.schedule[k][to + 1] = 0;
}

solo::Request PhasesRequest(int targets = 3) {
  solo::Request rq{.plugin = "spell_0483", .targets = targets};
  Hold(rq.world, 0, 10, 109);
  Hold(rq.world, 1, 110, 209);
  Hold(rq.world, 2, 210, -1);
  return rq;
}

std::vector<int> Starts(const solo::Run& r, int program) { return fxtest::ProgramStarts(r.H(), program); }
std::vector<int> Releases(const solo::Run& r, int program) { return fxtest::ProgramReleases(r.H(), program); }

TEST(SignalPhases, HandOverPhasesAndTheEndAtCounter140) {
  for (int targets : {1, 3, 8, 32}) {
    const std::string what = std::to_string(targets) + " targets";
    const solo::Run r = solo::Play(PhasesRequest(targets));
    solo::ExpectClean(r, what);
    // The work area (1 MB) and the package block handed over at start; actor 20.
    const auto areas = r.Calls("WorkAreaAlloc");
    ASSERT_EQ(areas.size(), 1u) << what;
    EXPECT_EQ(areas[0]->Int(0), 0x100000) << what;
    const auto loads = r.Calls("DataBlockLoad");
    ASSERT_EQ(loads.size(), 1u) << what;
    EXPECT_EQ(loads[0]->frame, 0) << what;
    EXPECT_EQ(loads[0]->Word(0), areas[0]->result.lo) << what;
    EXPECT_EQ(loads[0]->Int(2), 179792) << what;
    // The block is the package: prepared, loaded and registered at the same
    // address, with its header (kind 1 at 0x60; four items each of kinds 2
    // and 3, one program set) and its entry areas well inside its size.
    const uint32_t block = loads[0]->Word(1);
    for (const char* routine : {"ResourcePackagePrepare", "ResourceLoadRange", "ResourceRegisterRange"}) {
      ASSERT_EQ(r.Calls(routine).size(), 1u) << what << ": " << routine;
      EXPECT_EQ(r.Calls(routine)[0]->Word(0), block) << what << ": " << routine;
    }
    const auto* head = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(block));
    uint32_t kind1 = 0, areas_end = 0;
    uint16_t counts[16];
    std::memcpy(&kind1, head + 4, 4);
    std::memcpy(&areas_end, head + 60, 4);
    std::memcpy(counts, head + 0x40, sizeof counts);
    EXPECT_EQ(kind1, 0x60u) << what;
    EXPECT_EQ(std::vector<uint16_t>(counts, counts + 16),
              (std::vector<uint16_t>{0, 0, 4, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0})) << what;
    EXPECT_LT(areas_end, 179792u) << what;
    EXPECT_EQ(r.Calls("ActorLookup")[0]->Int(0), 20) << what;
    // Bound on the first drawn frame on the work area's first half.
    const auto inits = r.Calls("PppManagerInit");
    ASSERT_EQ(inits.size(), 1u) << what;
    EXPECT_EQ(inits[0]->frame, r.loaded) << what;
    EXPECT_EQ(inits[0]->Word(2), areas[0]->result.lo) << what;
    EXPECT_EQ(inits[0]->Int(3), 0x80000) << what;
    // A (10): programs 2 and 3; B (110) releases them and starts program 1;
    // C (210) releases it and starts program 0 and two program 4.
    EXPECT_EQ(Starts(r, 2), std::vector<int>{10}) << what;
    EXPECT_EQ(Starts(r, 3), std::vector<int>{10}) << what;
    EXPECT_EQ(Releases(r, 2), std::vector<int>{110}) << what;
    EXPECT_EQ(Releases(r, 3), std::vector<int>{110}) << what;
    EXPECT_EQ(Starts(r, 1), std::vector<int>{110}) << what;
    EXPECT_EQ(Releases(r, 1), std::vector<int>{210}) << what;
    EXPECT_EQ(Starts(r, 0), std::vector<int>{210}) << what;
    EXPECT_EQ(Starts(r, 4), (std::vector<int>{210, 210})) << what;
    // Steps: A2 from phase frame 60, B1 from 10, C2 and C3 from 58.
    std::vector<int> a2, b1;
    for (const host::Event* e : r.Calls("PppInstanceStep")) {
      if (e->frame >= 10 && e->frame < 110 && e->Word(0) == r.Calls("PppInstanceStart")[1]->Word(0))
        a2.push_back(e->frame);
      if (e->frame >= 110 && e->frame < 210) b1.push_back(e->frame);
    }
    ASSERT_FALSE(a2.empty()) << what;
    EXPECT_EQ(a2.front(), 70) << what;
    ASSERT_FALSE(b1.empty()) << what;
    EXPECT_EQ(b1.front(), 120) << what;
    // The end, once, when C's counter reads 140; C's records released by the end routine.
    EXPECT_EQ(r.result().end_frame, 210 + 139) << what;
    EXPECT_EQ(r.result().finished_reports, 1) << what;
    EXPECT_EQ(Releases(r, 0), std::vector<int>{r.result().end_frame}) << what;
  }
}

TEST(SignalPhases, CBeatsA) {
  solo::Request rq{.plugin = "spell_0483"};
  Hold(rq.world, 0, 10, -1);
  Hold(rq.world, 2, 10, -1);
  const solo::Run r = solo::Play(rq);
  solo::ExpectClean(r, "C and A");
  EXPECT_TRUE(Starts(r, 2).empty());
  EXPECT_EQ(Starts(r, 0), std::vector<int>{10});
  EXPECT_EQ(r.result().end_frame, 10 + 139);
}

TEST(SignalPhases, OrdersTheHostMayChoose) {
  // A straight to C: A's records released when C starts. B first: nothing
  // released that was never started. C alone: likewise.
  struct Case {
    const char* what;
    std::vector<std::array<int, 3>> holds;
    int releases_at_c;
  } cases[] = {{"A then C", {{0, 10, 59}, {2, 60, -1}}, 2},
               {"B then C", {{1, 10, 59}, {2, 60, -1}}, 1},
               {"C alone", {{2, 60, -1}}, 0}};
  for (const Case& c : cases) {
    solo::Request rq{.plugin = "spell_0483"};
    for (const auto& h : c.holds) Hold(rq.world, h[0], h[1], h[2]);
    const solo::Run r = solo::Play(rq);
    solo::ExpectClean(r, c.what);
    EXPECT_EQ(r.H().FramesOf("PppInstanceRelease").size(), static_cast<size_t>(c.releases_at_c + 3)) << c.what;
    int at_c = 0;
    for (int f : r.H().FramesOf("PppInstanceRelease")) at_c += f == 60 ? 1 : 0;
    EXPECT_EQ(at_c, c.releases_at_c) << c.what;
    EXPECT_EQ(r.result().end_frame, 60 + 139) << c.what;
  }
}

TEST(SignalPhases, APauseRepeatsTheCounterValueButSetsUpOnce) {
  solo::Request rq = PhasesRequest();
  rq.world.scene.paused = {{209, 214}};
  const solo::Run r = solo::Play(rq);
  solo::ExpectClean(r, "paused");
  // C's counter stays at 0 over the paused frames 210 to 214: one set-up.
  EXPECT_EQ(Starts(r, 0), std::vector<int>{210});
  EXPECT_EQ(Starts(r, 4).size(), 2u);
  EXPECT_EQ(r.result().end_frame, 215 + 139);
}

TEST(SignalPhases, TheHostEndingBeforePhaseCGivesEverythingBack) {
  solo::Request rq = PhasesRequest();
  rq.host_ends_at = 150;
  const solo::Run r = solo::Play(rq);
  solo::ExpectClean(r, "ended in B");
  EXPECT_EQ(Releases(r, 1), std::vector<int>{150});
  EXPECT_EQ(r.H().FramesOf("WorkAreaFree"), std::vector<int>{150});
}

TEST(SignalPhases, SharedObjectAndDllAgree) {
  for (int targets : {3, 32}) solo::ExpectSameTrace(PhasesRequest(targets));
}

}  // namespace
