// Playthroughs of the grab-and-throw chain (spell_0361), the sweep chains
// (spell_0421, spell_0384), the twin-volley chain (spell_0301) and the
// per-target shot chain (spell_0191): the frames of their steps with the
// host's default timings, their hits per target for 1, 3 and 8 targets, their
// sounds, the throw with its bounces, the sweeps' reach and the volleys'
// landing points.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tests/families/step_chain/chain_fixture.h"

namespace chain_test {
namespace {



// --- spell_0361 ---

// The main chain with the host's timings: the approach move takes its 30
// frames, each action 30.
struct ThrowTimes {
  int s4 = kS3 + 30, s5 = s4 + 25, s6 = s5 + 20, s7 = s6 + 1, s8 = s7 + kAction, s9 = s8 + kAction, s10 = s9 + 22,
      s11 = s9 + kAction, s12 = s11 + 30;
};

TEST(ThrowChain, Spell0361GrabHoldThrowBounceAndLand) {
  for (int n : {1, 3, 8}) {
    SCOPED_TRACE(n);
    ChainRun r("spell_0361", Targets(n));
    r.ExpectCleanEnd();
    const ThrowTimes t;
    const auto main = r.Turns(0);
    ASSERT_EQ(main.size(), 14u);
    EXPECT_EQ(std::vector<int>(main.begin(), main.begin() + 12),
              (std::vector<int>{kS1, kS2, kS3, t.s4, t.s5, t.s6, t.s7, t.s8, t.s9, t.s10, t.s11, t.s12}));
    EXPECT_EQ(r.Frames("CharacterRequestAction", "0,16"), std::vector<int>{kS3});
    EXPECT_EQ(r.Frames("CharacterRequestAction", "0,176"), std::vector<int>{t.s4});
    EXPECT_EQ(r.Frames("CharacterRequestAction", "0,177"), (std::vector<int>{t.s7, t.s8}));
    EXPECT_EQ(r.Frames("CharacterRequestAction", "0,178"), std::vector<int>{t.s9});
    EXPECT_EQ(r.Frames("CharacterMoveTo", "0,2,0,0,30,32,32,5,"), std::vector<int>{kS3});
    EXPECT_EQ(r.Frames("CharacterMoveTo", "0,1,0,0,30,32,32,0,"), std::vector<int>{t.s11});
    EXPECT_EQ(r.Frames("HostTaskSoundPrepare", "2,0"), std::vector<int>{kS1});
    EXPECT_EQ(r.Sounds(1), (std::vector<std::pair<int, int>>{{kS3, 0}, {t.s10, 1}}));
    EXPECT_EQ(r.Sounds(2), (std::vector<std::pair<int, int>>{{t.s6, 2}}));
    EXPECT_EQ(r.st().finish_frame, t.s11);

    // The throw task: 5 idle frames, 5 lift frames, the hold from count 10.
    ASSERT_GE(r.st().tasks.size(), 2u);
    EXPECT_EQ(r.st().tasks[1]->spawn_frame, t.s5);
    const int hold0 = t.s5 + 1;
    const auto matrices = r.Calls("CharacterSetMatrix", "1,");
    std::vector<int> lift, hold;
    for (const host::Event* e : matrices) {
      if (e->frame > t.s10) break;
      (e->Floats(2).empty() ? lift : hold).push_back(e->frame);
    }
    EXPECT_EQ(lift, Range(hold0 + 5, hold0 + 9));
    EXPECT_EQ(hold, Range(hold0 + 10, t.s10));
    EXPECT_EQ(r.Frames("CharacterRequestAction", "1,73"), std::vector<int>{hold0 + 10});
    EXPECT_EQ(r.Frames("CharacterSetAutoControl", "1,0"), std::vector<int>{hold0 + 10});

    // Released in S10's frame from the held place, then the flight: the
    // trajectory and the three bounces follow from the throw's motion.
    const host::Event* last_hold = nullptr;
    for (const host::Event* e : matrices)
      if (e->frame == t.s10) last_hold = e;
    ASSERT_NE(last_hold, nullptr);
    const std::vector<float> held = last_hold->Floats(1);
    ASSERT_EQ(held.size(), 16u);
    EXPECT_EQ(r.Frames("CharacterSetReleased", "1,1"), std::vector<int>{t.s10});
    EXPECT_EQ(r.Frames("CharacterRequestAction", "1,72"), std::vector<int>{t.s10});
    float p[4] = {held[12], held[13], held[14], 1.0f};
    const float f[4] = {0.0f, 0.0f, 1.0f, 0.0f};  // the caster's facing with yaw 0
    float v[4] = {-2.0f * f[0], 2.0f - 2.0f * f[1], -5.0f * f[2], -2.0f * f[3]};
    float a[4] = {0.0f, 1.0f, 0.1f * f[2], 0.0f};
    std::vector<int> bounces;
    std::map<int, std::vector<float>> expected_path;
    for (int frame = t.s10 + 1; bounces.size() < 3 && frame < t.s10 + 200; ++frame) {
      for (int i = 0; i < 4; ++i) v[i] += a[i];
      for (int i = 0; i < 4; ++i) p[i] += v[i];
      if (v[1] >= 0.0f && p[1] >= 0.0f) {
        v[0] *= 0.6f, v[2] *= 0.6f, v[3] *= 0.6f;
        v[1] = -0.6f * v[1];
        for (float& x : a) x *= 0.8f;
        p[1] = 0.0f;
        bounces.push_back(frame);
      }
      expected_path[frame] = {p[0], p[1], p[2]};
    }
    ASSERT_EQ(bounces.size(), 3u);
    for (const host::Event* e : matrices) {
      auto it = expected_path.find(e->frame);
      if (e->frame <= t.s10 || it == expected_path.end()) continue;
      const std::vector<float> m = e->Floats(1);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(m[12 + i], it->second[i], 1e-3f) << "frame " << e->frame;
      EXPECT_NEAR(m[0] * m[0] + m[1] * m[1] + m[2] * m[2], 0.01f, 1e-5f) << "rows at a tenth";
    }
    EXPECT_EQ(r.Frames("TargetHit"), std::vector<int>{bounces[0]}) << "the hit at the first bounce";
    EXPECT_EQ(r.Frames("TargetHit", "1,2"), std::vector<int>{bounces[0]});
    EXPECT_EQ(r.Hits(), (std::map<int, int>{{1, 1}}));
    std::vector<int> o6;
    for (const host::HostTaskInfo* c : r.Children(1)) o6.push_back(c->spawn_frame);
    EXPECT_EQ(o6, bounces) << "O6 at each bounce";
    for (const host::HostTaskInfo* c : r.Children(1)) {
      EXPECT_EQ(c->attach_kind, 2);
      EXPECT_EQ(c->attach_character, 1);
      EXPECT_EQ(c->display_flags, 0x20);
      EXPECT_EQ(c->show_arg, 3);
    }

    // Landing once the target's action 72 has ended, the tint faded over 11
    // frames, the state reset when action 74 has ended.
    const int land = std::max(bounces[2] + 1, t.s10 + kAction);
    EXPECT_EQ(r.Frames("CharacterMatrixRelease", "1"), std::vector<int>{land});
    EXPECT_EQ(r.Frames("CharacterPlaceAt", "1,"), std::vector<int>{land});
    EXPECT_EQ(r.Frames("CharacterRequestAction", "1,74"), std::vector<int>{land});
    const auto tints = r.Calls("CharacterTintSet", "1,");
    ASSERT_EQ(tints.size(), 12u);
    EXPECT_EQ(tints[0]->frame, t.s10);
    EXPECT_EQ(tints[0]->Floats(2), (std::vector<float>{1.4f, 1.2f, 0.1f, 1.0f}));
    for (int j = 0; j <= 10; ++j) {
      EXPECT_EQ(tints[1 + j]->frame, land + 1 + j);
      const float k = static_cast<float>(10 - j) / 10.0f;
      EXPECT_NEAR(tints[1 + j]->Floats(1)[0], 24.0f * k, 1e-5f);
      EXPECT_NEAR(tints[1 + j]->Floats(2)[2], 1.0f - 0.9f * k, 1e-5f);
    }
    EXPECT_EQ(r.Frames("CharacterTintEnd", "1"), std::vector<int>{land + 11});
    const int throw_end = land + kAction;
    EXPECT_EQ(r.Frames("CharacterSetState", "1,0"), std::vector<int>{throw_end});
    EXPECT_EQ(main[12], std::max(t.s12 + 1, throw_end + 1)) << "the chain end once the throw task has ended";
    EXPECT_EQ(main[13], main[12] + 1);

    // The objects at the caster's hand: O1 (detached after 6 frames), three
    // series of three, O5.
    std::vector<int> hand;
    for (const host::HostTaskInfo* c : r.Children(0)) {
      if (c->number == 1) continue;
      EXPECT_EQ(c->attach_arg, 281);
      hand.push_back(c->show_arg);
    }
    EXPECT_EQ(hand, (std::vector<int>{0, 1, 1, 1, 1, 1, 1, 2}));
    EXPECT_EQ(r.Frames("HostTaskDetach"), std::vector<int>{t.s5 + 6});
  }
}

TEST(ThrowChain, Spell0361ApproachDistanceAndSpecialTarget) {
  struct Case {
    int32_t caster_kind, size_class;
    bool special;
    const char* move;
  };
  const Case cases[] = {
      {.caster_kind = 0, .size_class = 0, .special = false, .move = "0,2,0,0,30,32,32,5,"},
      {.caster_kind = 4161, .size_class = 0, .special = false, .move = "0,2,0,0,30,32,32,9,"},
      {.caster_kind = 0, .size_class = 1, .special = false, .move = "0,2,0,0,30,32,32,9,"},
      {.caster_kind = 4161, .size_class = 2, .special = true, .move = "0,2,0,0,30,32,32,13,"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.move);
    host::World w = Targets(1);
    w.characters.kinds[0] = c.caster_kind;
    w.characters.size_class[1] = c.size_class;
    if (c.special) w.characters.special = {1};
    ChainRun r("spell_0361", w);
    r.ExpectCleanEnd();
    EXPECT_EQ(r.Frames("CharacterMoveTo", c.move), std::vector<int>{kS3});
    const int tints = r.h().CountCalls("CharacterTintBegin") + r.h().CountCalls("CharacterTintSet") +
                      r.h().CountCalls("CharacterTintEnd");
    EXPECT_EQ(tints, c.special ? 0 : 14);
    // The fade takes its 11 frames either way: the state reset comes 30 after the landing.
    ASSERT_EQ(r.Frames("CharacterMatrixRelease").size(), 1u);
    EXPECT_EQ(r.Frames("CharacterSetState", "1,0"), std::vector<int>{r.Frames("CharacterMatrixRelease")[0] + kAction});
  }
}

// --- spell_0421 and spell_0384 ---

struct SweepCase {
  const char* name;
  std::vector<int> turns;  // the main chain
  int sweep_start, out_frames, back_frames, proximity_from;
  float radius;
  std::vector<int> rings;
  const char* view;
  bool switch_off;
};
const SweepCase kSweeps[] = {
    {.name = "spell_0421", .turns = {kS1, kS2, kS3, kS3 + 25, kS3 + 30, kS3 + 120, kS3 + 150, kS3 + 151},
     .sweep_start = kS3 + 25, .out_frames = 38, .back_frames = 39, .proximity_from = 0, .radius = 10.0f,
     .rings = {0, 16, 32, 38 + 0, 38 + 16, 38 + 32}, .view = "11,0,6,1", .switch_off = true},
    {.name = "spell_0384", .turns = {kS1, kS2, kS3, kS3 + 30, kS3 + 31, kS3 + 91, kS3 + 121, kS3 + 122},
     .sweep_start = kS3 + 30, .out_frames = 26, .back_frames = 51, .proximity_from = 25, .radius = 5.0f,
     .rings = {0, 16, 26 + 0, 26 + 16, 26 + 32, 26 + 48}, .view = "74,0,6,1", .switch_off = false},
};

// The targets the proximity particles came near while the watchers still
// watched, with the first frame: each proximity step measures every target
// in order; a watcher sees a reach at its next turn, and ends in the frame of
// the finishing step (S7, the main chain's seventh turn) if it saw none.
std::map<int, int> Reached(const ChainRun& r, int n, float radius) {
  std::map<int, int> first;
  const int finished = r.Turns(0).at(6);
  const auto lengths = r.Calls("VecLength");
  for (size_t j = 0; j < lengths.size(); ++j) {
    const int target = static_cast<int>(j % static_cast<size_t>(n)) + 1;
    if (lengths[j]->RetFloat() < radius && lengths[j]->frame < finished && !first.count(target))
      first[target] = lengths[j]->frame;
  }
  return first;
}

TEST(SweepChains, StepsSweepsRingsAndHitsOfTheReachedTargets) {
  for (const SweepCase& c : kSweeps)
    for (int n : {1, 3, 8}) {
      SCOPED_TRACE(std::string(c.name) + " targets " + std::to_string(n));
      ChainRun r(c.name, Targets(n));
      r.ExpectCleanEnd();
      EXPECT_EQ(r.Turns(0), c.turns);
      EXPECT_EQ(r.Frames("EffectViewSetup", c.view), std::vector<int>{kS1});
      EXPECT_EQ(r.Frames("EffectSwitchSet", "0,0"),
                c.switch_off ? std::vector<int>{c.sweep_start} : std::vector<int>{});
      EXPECT_EQ(r.Calls("HostTaskContextCreate")[0]->Words()[4], 0xc0000u) << "the large work area";

      // S4: one watcher per target, then the sweep: out, back, then its end.
      const auto kids = r.Children(0);
      ASSERT_EQ(kids.size(), static_cast<size_t>(n) + 1);
      const int sweep = kids.back()->number;
      EXPECT_EQ(r.Turns(sweep), Range(c.sweep_start, c.sweep_start + c.out_frames + c.back_frames - 1));
      std::vector<int> rings;
      for (const host::HostTaskInfo* t : r.Shown(1, 3)) rings.push_back(t->spawn_frame - c.sweep_start);
      EXPECT_EQ(rings, c.rings);
      int particles = 0;
      for (const host::HostTaskInfo* t : r.Children(sweep)) particles += t->show_kind == 2 ? 1 : 0;
      EXPECT_EQ(particles, 2 * (c.out_frames + c.back_frames));

      // A target is hit once, by its watcher, when a proximity particle came
      // within the radius; its flash plays sound 1.
      const std::map<int, int> reached = Reached(r, n, c.radius);
      std::map<int, int> expected;
      for (const auto& [target, frame] : reached) expected[target] = 1;
      EXPECT_EQ(r.Hits(), expected);
      EXPECT_FALSE(reached.empty()) << "the sweep crosses the targets";
      for (const host::Event* e : r.Calls("TargetHit")) {
        const int target = e->Int(0);
        ASSERT_TRUE(reached.count(target));
        EXPECT_EQ(e->frame, reached.at(target) + 1);
      }
      int flashes = 0;
      for (const auto& s : r.Sounds()) flashes += s.second == 1 ? 1 : 0;
      EXPECT_EQ(flashes, static_cast<int>(reached.size()));
      EXPECT_EQ(r.Sounds()[0], (std::pair<int, int>{c.sweep_start, 0}));
    }
}

// With one target straight ahead the fan is still 2 x 25 degrees wide; a
// particle fades over its last five frames and ends with alpha 0.4.
TEST(SweepChains, Spell0421FanAndParticleFade) {
  std::vector<float> alpha;  // the first particle's alpha after each of its frames
  int particle = -1;
  ChainRun r("spell_0421", Targets(3), {}, [&alpha, &particle](host::HostCore& h, int frame) {
    const auto& tasks = h.Get<host::Tasks>().tasks;
    for (size_t i = 0; particle < 0 && i < tasks.size(); ++i)
      if (tasks[i]->show_kind == 2) particle = static_cast<int>(i);
    if (particle < 0) return;
    const host::HostTaskInfo& t = *tasks[static_cast<size_t>(particle)];
    if (!t.ended || t.end_frame == frame - 1) alpha.push_back(t.record->colour[3]);
  });
  r.ExpectCleanEnd();
  const auto calls = r.Calls("MathInterpolate");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0]->Float("t"), 0.0f) << "t 0 in mode 1";
  EXPECT_EQ(calls[0]->Int("mode"), 1);
  EXPECT_NEAR(calls[0]->Float("a") - calls[0]->Float("b"), 2.0f * 0.4363323f, 1e-5f);
  // Three targets in a row from the caster: N = int((30 + 20) / 3) = 16.
  const int n = 16;
  ASSERT_GE(alpha.size(), static_cast<size_t>(n));
  std::vector<float> tail(alpha.begin() + (n - 5), alpha.begin() + n);
  const std::vector<float> want = {0.32f, 0.24f, 0.16f, 0.08f, 0.4f};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(tail[i], want[i], 1e-6f) << i;
  for (int i = 0; i < n - 5; ++i) EXPECT_FLOAT_EQ(alpha[i], 0.4f) << i;
}

TEST(SweepChains, Spell0421ViewModeInItsScene) {
  ChainRun r("spell_0421", Targets(3), [](host::HostCore& h) {
    h.Override<host::Routine::BattleGetSceneId>([](const auto&) { return 0x2380000; });
  });
  r.ExpectCleanEnd();
  EXPECT_EQ(r.Frames("EffectViewSetup", "11,0,0,1"), std::vector<int>{kS1});
}

// No targets: the particles live one frame and nothing divides by zero; more
// targets than 16: every one has its watcher and can be hit.
TEST(SweepChains, NoTargetsAndLongTargetLists) {
  for (const SweepCase& c : kSweeps) {
    SCOPED_TRACE(c.name);
    ChainRun r(c.name, Targets(0));
    r.ExpectCleanEnd();
    EXPECT_EQ(r.h().CountCalls("TargetHit"), 0);
    EXPECT_EQ(r.Children(0).size(), 1u) << "the sweep alone";
  }
  const SweepCase& c = kSweeps[0];
  ChainRun r(c.name, Targets(20));
  r.ExpectCleanEnd();
  EXPECT_EQ(r.Children(0).size(), 21u);
  std::map<int, int> expected;
  for (const auto& [target, frame] : Reached(r, 20, c.radius)) expected[target] = 1;
  EXPECT_EQ(r.Hits(), expected);
  ASSERT_FALSE(expected.empty());
  EXPECT_GT(expected.rbegin()->first, 16) << "targets beyond the sixteenth are watched and hit";
}

// --- spell_0301 ---

TEST(VolleyChain, Spell0301VolleysLandingPointsAndHits) {
  for (int n : {1, 3, 8}) {
    SCOPED_TRACE(n);
    ChainRun r("spell_0301", Targets(n));
    r.ExpectCleanEnd();
    const int s3 = kS3, s4 = s3 + 6, s5 = s4 + 3, s6 = s4 + kAction, s7 = s6 + 12, s8 = s7 + 3, s9 = s8 + 5,
              s10 = s9 + kAction;
    const int end = s8 + 20 + kShow + 1;  // the chain end: the last impacts have ended
    EXPECT_EQ(r.Turns(0), (std::vector<int>{kS1, kS2, s3, s4, s5, s6, s7, s8, s9, s10, end}));
    EXPECT_EQ(r.Frames("CharacterTurnToward", "0,1,2,2"), n == 1 ? (std::vector<int>{s3, s6}) : std::vector<int>{s3});
    EXPECT_EQ(r.Frames("CharacterTurnToward", "0," + std::to_string(n) + ",2,2"),
              n == 1 ? (std::vector<int>{s3, s6}) : std::vector<int>{s6});
    // Every target hit twice: kind 8 30 frames after the first volley, kind 0 23 later.
    std::map<int, int> twice;
    for (int t = 1; t <= n; ++t) twice[t] = 2;
    EXPECT_EQ(r.Hits(), twice);
    for (const host::Event* e : r.Calls("TargetHit")) {
      EXPECT_EQ(e->frame, e->Int("kind") == 8 ? s5 + 30 : s5 + 53) << e->Json();
    }
    EXPECT_EQ(r.Sounds(), (std::vector<std::pair<int, int>>{{s5, 0}, {s5 + 20 + 9, 1}, {s8, 0}, {s8 + 20 + 9, 1}}));
    EXPECT_EQ(r.Frames("CharacterGetPointFrame", "0,24,[0,23,0,0]"), (std::vector<int>{s5, s8}));
    EXPECT_EQ(r.Frames("CharacterGetPointFrame", "0,37,[0,-23,0,0]"), (std::vector<int>{s5, s8}));

    // The landing points, from the target matrices (yaw 0: rows 0 and 2 are
    // x and z) and the four random factors per target drawn in order.
    host::CrtSeed(r.h().world().effect.seed);
    const float span = 0.5f;  // points 24 and 37 lie one unit apart
    std::vector<std::array<float, 3>> points;
    for (int j = 0; j < 2; ++j) {
      const float tx = 10.0f * static_cast<float>(j == 0 ? 1 : n);
      float f[4];
      for (float& x : f) x = 1.0f + static_cast<float>(static_cast<double>(host::CrtRand()) / 32767.0) * 0.4f;
      const float x = span, z = -20.0f;
      points.push_back({tx + 0.0f * f[3] - x * f[1], 0.0f, 20.0f + z * f[3] - 0.0f * f[1]});
      points.push_back({tx + 0.0f * f[2] + x * f[0], 0.0f, 20.0f + z * f[2] + 0.0f * f[0]});
    }
    std::vector<const host::HostTaskInfo*> shots;
    for (const host::HostTaskInfo* t : r.Children(0))
      if (t->show_kind == 1 && t->show_arg == 0) shots.push_back(t);
    ASSERT_EQ(shots.size(), 4u);
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(r.st().EntryWord0(*shots[k]) & 3u, static_cast<uint32_t>(k));
      const auto impact = r.Children(shots[k]->number);
      ASSERT_EQ(impact.size(), 1u);
      EXPECT_EQ(impact[0]->spawn_frame, shots[k]->spawn_frame + 20);
      EXPECT_NEAR(impact[0]->record->position[0], points[k][0], 1e-4f);
      EXPECT_NEAR(impact[0]->record->position[1], -0.1f, 1e-6f);
      EXPECT_NEAR(impact[0]->record->position[2], points[k][2], 1e-4f);
      EXPECT_NEAR(impact[0]->record->rotation[1], -90.0f, 1e-3f);
      EXPECT_EQ(impact[0]->display_flags, 0x40);
      EXPECT_EQ(impact[0]->show_arg, 2);
    }
  }
}

// --- spell_0191 ---

TEST(ShotChain, Spell0191OneShotPerTargetInOrder) {
  for (int n : {1, 3, 8}) {
    SCOPED_TRACE(n);
    ChainRun r("spell_0191", Targets(n));
    r.ExpectCleanEnd();
    std::vector<int> turns = {kS1, kS2};
    std::vector<int> shots, hits, sounds;
    int last_s7 = 0;
    std::vector<int> trails, sparks;
    for (int i = 0; i < n; ++i) {
      const int s3 = kS3 + 34 * i, s4 = s3 + 3, s5 = s4 + 22, s6 = s5 + 1, s7 = s4 + kAction;
      for (int f : {s3, s4, s5, s6, s7}) turns.push_back(f);
      last_s7 = s7;
      // Caster point 15 at (0, -7, 20), the aim point of target i + 1 at (10 (i + 1), -10, 20).
      const float dx = 10.0f * static_cast<float>(i + 1);
      const int frames = static_cast<int>(std::sqrt(dx * dx + 9.0f) / 6.0f);
      hits.push_back(s6 + std::max(frames, 1));
      sounds.push_back(s6);
      trails.push_back(frames - 1);
    }
    const int s8 = last_s7 + kAction;
    turns.push_back(s8);
    turns.push_back(s8 + 1);
    EXPECT_EQ(r.Turns(0), turns);
    std::vector<int> hit_frames;
    int order = 1;
    for (const host::Event* e : r.Calls("TargetHit")) {
      hit_frames.push_back(e->frame);
      EXPECT_EQ(e->Json(), "[" + std::to_string(order++) + ",0]") << "in target order";
    }
    EXPECT_EQ(hit_frames, hits);
    std::map<int, int> once;
    for (int t = 1; t <= n; ++t) once[t] = 1;
    EXPECT_EQ(r.Hits(), once);
    std::vector<int> sound_frames;
    for (const auto& s : r.Sounds()) sound_frames.push_back(s.first);
    EXPECT_EQ(sound_frames, sounds);
    EXPECT_EQ(r.Frames("CharacterRequestAction", "0,187").size(), static_cast<size_t>(n - 1));
    EXPECT_EQ(r.Frames("CharacterRequestAction", "0,188"), std::vector<int>{last_s7});
    EXPECT_EQ(r.Frames("CharacterActionOption", "0,2,4"), std::vector<int>{last_s7});
    EXPECT_EQ(r.Frames("CharacterEffectEnter", "0"), std::vector<int>{kS1});
    EXPECT_EQ(r.Frames("CharacterEffectLeave", "0"), std::vector<int>{s8});
    // A projectile n frames away leaves a trail piece and two sparks on n - 1 frames.
    std::vector<const host::HostTaskInfo*> projectiles;
    for (const host::HostTaskInfo* t : r.Children(0))
      if (t->show_kind == 1 && t->show_arg == 1) projectiles.push_back(t);
    ASSERT_EQ(projectiles.size(), static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      int trail = 0, spark = 0, hit = 0;
      for (const host::HostTaskInfo* c : r.Children(projectiles[i]->number)) {
        if (c->show_kind == 2 && c->show_arg == 0) ++trail;
        if (c->show_kind == 2 && c->show_arg == 1) ++spark;
        if (c->show_kind == 1 && c->show_arg == 2) ++hit;
      }
      EXPECT_EQ(trail, trails[i]) << i;
      EXPECT_EQ(spark, 2 * trails[i]) << i;
      EXPECT_EQ(hit, 1) << i;
    }
  }
}

// With no target the chain goes straight to its closing action.
TEST(ShotChain, Spell0191WithoutTargets) {
  ChainRun r("spell_0191", Targets(0));
  r.ExpectCleanEnd();
  EXPECT_EQ(r.Turns(0), (std::vector<int>{kS1, kS2, kS3, kS3 + kAction, kS3 + kAction + 1}));
  EXPECT_EQ(r.h().CountCalls("TargetHit"), 0);
  EXPECT_EQ(r.h().CountCalls("CharacterTurnToward"), 0);
  EXPECT_EQ(r.Frames("CharacterRequestAction", "0,188"), std::vector<int>{kS3});
}

// A target closer than one frame's flight: no division by zero, the hit at
// the first flight step.
TEST(ShotChain, Spell0191TargetWithinOneFrame) {
  host::World w = Targets(1);
  w.characters.positions[1] = {1.0f, 0.0f, 20.0f};
  ChainRun r("spell_0191", w);
  r.ExpectCleanEnd();
  const int s6 = kS3 + 3 + 22 + 1;
  EXPECT_EQ(r.Frames("TargetHit", "1,0"), std::vector<int>{s6 + 1});
  std::vector<const host::HostTaskInfo*> projectiles;
  for (const host::HostTaskInfo* t : r.Children(0))
    if (t->show_kind == 1 && t->show_arg == 1) projectiles.push_back(t);
  ASSERT_EQ(projectiles.size(), 1u);
  EXPECT_EQ(projectiles[0]->record->velocity[0], 0.0f);
  EXPECT_EQ(r.Children(projectiles[0]->number).size(), 1u) << "the hit object alone";
}

}  // namespace
}  // namespace chain_test
