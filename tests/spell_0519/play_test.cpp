// Effect 0519 played through the test host under scripted signal schedules:
// the phases of a full run with 1, 3, 8 and 32 targets (range loads, the
// second group's binding, the actors hidden and shown, the scene restored,
// the blur, the camera shot and its hold, the end and what is left), the
// first group's first slot under signal 1, two signals at once and a pause,
// a host whose actor list is longer than the effect's room, and the shared
// object's trace against the DLL's.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "effects/spell_0519/spell.h"
#include "fxlib/curves.h"
#include "host/host.h"
#include "tests/common/play.h"

namespace {

// Signal `signal` alone holds for `frames` frames.
struct Phase {
  int signal;
  int frames;
};

// A full run: every phase long enough for its counter's tests, none ending
// on a tested value. The schedule starts at frame kFirst.
constexpr int kFirst = 10;
const std::vector<Phase> kFullRun = {{0, 110}, {1, 750}, {2, 35}, {3, 245}, {4, 6}, {5, 205}, {6, 105}, {7, 320}};

struct Schedule {
  std::map<int, std::map<int, int32_t>> signals;
  // Intervals [first, last] in which each signal holds.
  void Hold(int signal, int first, int last) {
    signals[signal][first] = 1;
    if (!signals[signal].count(last + 1)) signals[signal][last + 1] = 0;
  }
  static Schedule Of(const std::vector<Phase>& phases, int first = kFirst) {
    Schedule s;
    for (const Phase& p : phases) {
      s.Hold(p.signal, first, first + p.frames - 1);
      first += p.frames;
    }
    return s;
  }
};

// The counters as the effect must count them: in each frame from the first
// (its resources are loaded at once) the highest signal held advances its
// counter, signal 1 also counter 0 and signal 4 also counter 3; a frame
// after a paused one moves none.
struct Counters {
  std::vector<std::array<int, 8>> at;  // by frame
  Counters(const host::World& w, int frames) {
    std::array<int, 8> c;
    c.fill(-1);
    at.push_back(c);
    auto paused = [&](int f) {
      for (auto [a, b] : w.scene.paused)
        if (f >= a && f <= b) return true;
      return false;
    };
    for (int f = 1; f <= frames; ++f) {
      int k = -1;
      for (int s = 7; s >= 0 && k < 0; --s)
        if (host::SignalAt(w, s, f) != 0) k = s;
      if (k >= 0 && !paused(f - 1)) {
        c[k] += 1;
        if (k == 1) c[0] += 1;
        if (k == 4) c[3] += 1;
      }
      at.push_back(c);
    }
  }
  // The frame at which counter k first reads v (-1: never).
  int When(int k, int v) const {
    for (size_t f = 0; f < at.size(); ++f)
      if (at[f][k] == v) return static_cast<int>(f);
    return -1;
  }
};

host::World WorldOf(int targets, const Schedule& s) {
  host::World w = fxtest::WorldWithTargets(targets);
  w.characters.check_restored = true;
  w.signals.schedule = s.signals;
  return w;
}

// One play in a fresh host; the plug-in stays loaded with it.
struct PlayRun {
  fxtest::Played p;
  PlayRun(host::World w, int max_frames, bool dll = false)
      : p(fxtest::PlayPlugin({.plugin = "spell_0519", .dll = dll, .world = std::move(w), .max_frames = max_frames})) {}
  const host::PlayResult& result() const { return p.result; }
  host::HostCore& H() const { return p.H(); }
  std::vector<const host::Event*> Calls(const char* routine) const { return H().CallsTo(routine); }
  std::vector<const host::Event*> CallsAt(const char* routine, int frame) const {
    std::vector<const host::Event*> out;
    for (const host::Event* e : H().CallsTo(routine))
      if (e->frame == frame) out.push_back(e);
    return out;
  }
};

// The eye and target keys turned a quarter about y (-0x4000) as the camera
// receives them: (x, y, z) -> (-z, y, x).
std::array<float, 3> Turned(const float* p) { return {-p[2], p[1], p[0]}; }
std::array<float, 3> KeyPoint(const float* keys, float t) {
  const float p[3] = {CurveSample(keys, kSpell0519ShotKeys, t, 3), CurveSample(keys + 1, kSpell0519ShotKeys, t, 3),
                      CurveSample(keys + 2, kSpell0519ShotKeys, t, 3)};
  return Turned(p);
}

void ExpectPoint(const float* got, const std::array<float, 3>& want, const std::string& what) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-3) << what << " component " << i;
}

class Playthrough : public ::testing::TestWithParam<int> {};

TEST_P(Playthrough, RunsThePhasesAndEndsAtCounterSevenThreeHundred) {
  const int targets = GetParam();
  const Schedule schedule = Schedule::Of(kFullRun);
  const host::World world = WorldOf(targets, schedule);
  PlayRun r(world, 3000);
  ASSERT_NE(r.p.plugin, nullptr);
  const Counters c(world, 3000);
  ASSERT_EQ(r.result().status, host::kEnded) << r.result().message;
  for (const std::string& f : r.result().failures) ADD_FAILURE() << f;

  // The end, once, at counter 7 = 300; every instance released by then.
  EXPECT_EQ(r.result().end_frame, c.When(7, 300));
  EXPECT_EQ(r.result().finished_reports, 1);
  EXPECT_EQ(r.result().instances_started, 19);
  EXPECT_EQ(r.result().instances_released, 19);

  // Package 2's ranges: 0 to 19 at counter 2 = 0, 20 to 39 at 30, 40 to 49
  // at counter 5 = 0; all in group 0x100.
  const auto prepares = r.Calls("ResourcePackagePrepare");
  ASSERT_EQ(prepares.size(), 2u);
  const uint32_t second = prepares[1]->Words()[0];
  std::vector<std::vector<int>> loads;
  for (const host::Event* e : r.Calls("ResourceLoadRange"))
    if (e->Words()[0] == second)
      loads.push_back({e->frame, static_cast<int>(e->Words()[1]), static_cast<int>(e->Words()[2]),
                       static_cast<int>(e->Words()[3])});
  EXPECT_EQ(loads, (std::vector<std::vector<int>>{{c.When(2, 0), 0, 19, 0x100},
                                                  {c.When(2, 30), 20, 39, 0x100},
                                                  {c.When(5, 0), 40, 49, 0x100}}));

  // Group 2 bound to actor 4228 at counter 5 = 10 (group 1 to 8430 at the
  // start), each binding reading the actor's yaw.
  const auto finds = r.Calls("ActorFindById");
  ASSERT_EQ(finds.size(), 2u);
  EXPECT_EQ(finds[0]->frame, 0);
  EXPECT_EQ(finds[0]->Words()[0], 8430u);
  EXPECT_EQ(finds[1]->frame, c.When(5, 10));
  EXPECT_EQ(finds[1]->Words()[0], 4228u);
  EXPECT_EQ(r.CallsAt("ActorGetYaw", c.When(5, 10)).size(), 1u);

  // Every actor of the scene (the caster, the targets and the two found
  // actors) hidden at counter 3 = 0 and shown at counter 4 = 0; the scene
  // flags and the ambient colour dark in between and restored.
  const size_t actors = 1 + static_cast<size_t>(targets) + 2;
  std::map<int, std::vector<uint32_t>> hidden;
  for (const host::Event* e : r.Calls("ActorSetHidden")) hidden[e->frame].push_back(e->Words()[1]);
  ASSERT_EQ(hidden.size(), 2u);
  EXPECT_EQ(hidden[c.When(3, 0)], std::vector<uint32_t>(actors, 1u));
  EXPECT_EQ(hidden[c.When(4, 0)], std::vector<uint32_t>(actors, 0u));
  std::vector<std::pair<int, uint32_t>> cleared;
  for (const host::Event* e : r.Calls("SceneFlagsClear")) cleared.push_back({e->frame, e->Words()[0]});
  const int dark = c.When(3, 0);
  EXPECT_EQ(cleared, (std::vector<std::pair<int, uint32_t>>{{dark, 1}, {dark, 4}, {dark, 0x10}}));
  EXPECT_EQ(r.H().world().scene.flags & 0x15u, 0x15u);
  const auto ambient_sets = r.Calls("AmbientColorSet");
  ASSERT_EQ(ambient_sets.size(), 3u);
  EXPECT_EQ(ambient_sets[0]->frame, dark);
  EXPECT_EQ(ambient_sets[1]->frame, c.When(4, 0));
  EXPECT_EQ(ambient_sets[2]->frame, r.result().end_frame);
  EXPECT_EQ(std::vector<int32_t>(r.H().world().scene.ambient_color, r.H().world().scene.ambient_color + 4),
            (std::vector<int32_t>{128, 128, 128, 128}));

  // The blur: alpha e x 112 / 40 rising from counter 3 = 160 (0: no pass) to
  // 109 at 199, then (80 - e) x 112 / 40 falling from 112 at 200 to 2 at 239.
  std::map<int, float> passes;
  for (const host::ScreenPass& p : r.H().Get<host::Cameras>().passes) {
    EXPECT_EQ(p.scale[0], 1.0078125f);
    EXPECT_EQ(p.scale[1], 1.009615421295166f);
    EXPECT_EQ(p.offset[0], 0.5f);
    EXPECT_EQ(p.offset[1], 0.5f);
    passes[p.frame] = p.color[3];
  }
  std::map<int, float> want_passes;
  for (int e = 0; e < 80; ++e) {
    const int a = e < 40 ? e * 112 / 40 : (80 - e) * 112 / 40;
    if (a >= 1) want_passes[c.When(3, 160 + e)] = static_cast<float>(a) / 128.0f;
  }
  EXPECT_EQ(passes, want_passes);
  EXPECT_EQ(passes[c.When(3, 199)], 109.0f / 128.0f);
  EXPECT_EQ(passes[c.When(3, 200)], 112.0f / 128.0f);
  EXPECT_EQ(passes[c.When(3, 239)], 2.0f / 128.0f);

  // The camera: written from counter 3 = 0 until counter 4 = 0; it runs its
  // keys one key per 32 frames (130 frames over 4 keys, whole frames per
  // key), ends on the last keys on the shot's 130th frame and holds them to
  // the end of the shot frames (nothing after the shot is read), with roll 0
  // and field of view 1024.
  const host::CameraRecord& cam = r.H().Get<host::Cameras>().Battle();
  const int show = c.When(4, 0);
  std::set<int> written;
  for (const host::Event* e : r.Calls("CameraSetPoint")) written.insert(e->frame);
  EXPECT_EQ(*written.begin(), dark);
  EXPECT_EQ(*written.rbegin(), show - 1);
  EXPECT_EQ(written.size(), static_cast<size_t>(show - dark));
  // Frame n of the shot (n = 1 on the frame it starts) stands at key
  // parameter n / 32.
  for (int n = 1; n < kSpell0519ShotEnd; ++n) {
    const host::CameraPose p = cam.At(dark + n - 1);
    const float t = static_cast<float>(n) / 32.0f;
    ExpectPoint(p.eye, KeyPoint(kSpell0519EyeKeys, t), "eye on shot frame " + std::to_string(n));
    ExpectPoint(p.look, KeyPoint(kSpell0519TargetKeys, t), "target on shot frame " + std::to_string(n));
  }
  for (int f = dark + kSpell0519ShotEnd - 1; f < show; ++f) {
    const host::CameraPose p = cam.At(f);
    ExpectPoint(p.eye, Turned(kSpell0519EyeKeys + 9), "eye held at frame " + std::to_string(f));
    ExpectPoint(p.look, Turned(kSpell0519TargetKeys + 9), "target held at frame " + std::to_string(f));
  }
  for (int f = dark; f < show; ++f) {
    EXPECT_EQ(cam.At(f).roll, 0.0f);
    EXPECT_EQ(cam.At(f).projection, 1024.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, Playthrough, ::testing::Values(1, 3, 8, 32));

// Signal 1 held: counters 0 and 1 run together. Group 1's slot 0 starts at
// 100 and again at 290 (the slots reset), is switched off at 262, 333, 527
// and 737 and on at 290, 420 and 575; the other starts of counters 0 and 1
// come on their values; the flash runs from counter 0 = 287 to 304.
TEST(SignalOne, FirstSlotStartsAndToggles) {
  Schedule s;
  s.Hold(1, kFirst, 2000);
  PlayRun r(WorldOf(3, s), kFirst + 800);
  ASSERT_NE(r.p.plugin, nullptr);
  EXPECT_EQ(r.result().status, host::kNotEnded);
  for (const std::string& f : r.H().Findings()) ADD_FAILURE() << f;
  auto count_at = [](int frame) { return frame - kFirst; };

  const auto starts = r.Calls("PppInstanceStart");
  ASSERT_EQ(starts.size(), 7u);
  const uint32_t slot0 = starts[0]->Words()[0];
  std::vector<std::pair<int, bool>> got;
  for (const host::Event* e : starts) got.push_back({count_at(e->frame), e->Words()[0] == slot0});
  EXPECT_EQ(got, (std::vector<std::pair<int, bool>>{
                     {100, true}, {135, false}, {138, false}, {290, true}, {290, false}, {656, false}, {737, false}}));
  // 290: the reset releases the three slots; 737: slot 2's instance of 656.
  std::vector<int> releases;
  for (const host::Event* e : r.Calls("PppInstanceRelease")) releases.push_back(count_at(e->frame));
  EXPECT_EQ(releases, (std::vector<int>{290, 290, 290, 737}));

  std::set<int> stepped;
  for (const host::Event* e : r.Calls("PppInstanceStep"))
    if (e->Words()[0] == slot0) stepped.insert(count_at(e->frame));
  auto on = [](int v) {
    return (v >= 100 && v < 262) || (v >= 290 && v < 333) || (v >= 420 && v < 527) || (v >= 575 && v < 737);
  };
  for (int v = 0; v <= 800; ++v) EXPECT_EQ(stepped.count(v) == 1, on(v)) << "counter " << v;

  std::map<int, float> flashes;
  for (const host::FadeRect& f : r.H().Get<host::Cameras>().fade_rects) flashes[count_at(f.frame)] = f.color[3];
  std::map<int, float> want;
  for (int k = 1; k < 19; ++k) want[286 + k] = static_cast<float>(k <= 4 ? k * 128 / 4 : (19 - k) * 128 / 15) / 128.0f;
  EXPECT_EQ(flashes, want);
  EXPECT_EQ(flashes[286 + 4], 1.0f);
  EXPECT_EQ(flashes[286 + 5], 119.0f / 128.0f);
  EXPECT_EQ(flashes[286 + 18], 8.0f / 128.0f);
}

// Signals 3 and 5 at once: only counter 5 moves (no actor is hidden), and
// frames after paused ones move nothing: group 2 is bound at counter 5 =
// 10 and its first two slots start at 200, ten paused frames later.
TEST(TwoSignals, OnlyTheHigherCountsAndPausesStopTheCount) {
  Schedule s;
  s.Hold(3, kFirst, 400);
  s.Hold(5, kFirst, 400);
  host::World w = WorldOf(3, s);
  w.scene.paused = {{100, 109}};
  PlayRun r(w, 300);
  ASSERT_NE(r.p.plugin, nullptr);
  for (const std::string& f : r.H().Findings()) ADD_FAILURE() << f;
  EXPECT_TRUE(r.Calls("ActorSetHidden").empty());
  const auto finds = r.Calls("ActorFindById");
  ASSERT_EQ(finds.size(), 2u);
  EXPECT_EQ(finds[1]->frame, kFirst + 10);
  const auto starts = r.Calls("PppInstanceStart");
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0]->frame, kFirst + 200 + 10);
  EXPECT_EQ(starts[1]->frame, kFirst + 200 + 10);
  const Counters c(w, 300);
  EXPECT_EQ(c.When(5, 200), kFirst + 210);
}

// Slots that held an instance when it was dropped: a counter left standing on
// a start value starts its slot again every frame (the instance held is
// released first), and a slot the reset released is not switched back on
// by a later toggle (it holds nothing to step).
TEST(HeldSlots, NoStartInAHeldRecordAndNoStepOfAReleasedOne) {
  struct Case {
    const char* what;
    std::vector<Phase> phases;
    int frames;            // played
    int starts, releases;  // of group 1's slot 0 record
  };
  const Case cases[] = {
      {"counter 0 left at 100 for 20 frames", {{0, 101}}, kFirst + 120, 21, 20},
      {"counter 1 at 420 after the reset of counter 2", {{1, 400}, {2, 1}, {1, 30}}, kFirst + 450, 2, 2},
  };
  for (const Case& c : cases) {
    PlayRun r(WorldOf(3, Schedule::Of(c.phases)), c.frames);
    ASSERT_NE(r.p.plugin, nullptr);
    for (const std::string& f : r.H().Findings()) ADD_FAILURE() << c.what << ": " << f;
    const auto starts = r.Calls("PppInstanceStart");
    ASSERT_FALSE(starts.empty()) << c.what;
    const uint32_t slot0 = starts[0]->Words()[0];
    int n = 0, released = 0;
    for (const host::Event* e : starts) n += e->Words()[0] == slot0 ? 1 : 0;
    for (const host::Event* e : r.Calls("PppInstanceRelease")) released += e->Words()[0] == slot0 ? 1 : 0;
    EXPECT_EQ(n, c.starts) << c.what;
    EXPECT_EQ(released, c.releases) << c.what;
  }
}

// A host that answers more actors than the effect has room for: the effect
// hides and shows the 256 its room holds, and reads nothing past it.
TEST(ActorList, ALongerListIsClampedToTheRoom) {
  Schedule s;
  s.Hold(3, kFirst, kFirst + 4);
  s.Hold(4, kFirst + 5, kFirst + 7);
  host::World w = WorldOf(3, s);
  for (int n = 100; n < 400; ++n) w.characters.actor_list.push_back(n);
  w.characters.actor_list_count = 300;
  PlayRun r(w, kFirst + 20);
  ASSERT_NE(r.p.plugin, nullptr);
  for (const std::string& f : r.H().Findings()) ADD_FAILURE() << f;
  EXPECT_EQ(r.CallsAt("ActorSetHidden", kFirst).size(), 256u);
  EXPECT_EQ(r.CallsAt("ActorSetHidden", kFirst + 5).size(), 256u);
  EXPECT_EQ(r.Calls("ActorSetHidden").size(), 512u);
  const auto& hidden = r.H().world().characters.hidden;
  EXPECT_EQ(hidden.size(), 256u);
  for (const auto& [actor, h] : hidden) {
    EXPECT_GE(actor, 100);
    EXPECT_LT(actor, 356);
    EXPECT_EQ(h, 0) << actor;
  }
}

TEST(SameTrace, SharedObjectAndDll) {
  for (int targets : {3, 32}) {
    host::TraceTape traces[2];
    for (int dll = 0; dll < 2; ++dll) {
      PlayRun r(WorldOf(targets, Schedule::Of(kFullRun)), 3000, dll == 1);
      ASSERT_NE(r.p.plugin, nullptr);
      EXPECT_EQ(r.result().status, host::kEnded) << r.result().message;
      traces[dll] = r.p.CloseWithTape();
    }
    EXPECT_TRUE(fxtest::SameTrace(traces[0], traces[1])) << targets << " targets";
  }
}

}  // namespace
