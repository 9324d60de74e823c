// The caster command-list members that aim, repeat or fly their programs or
// draw a ramp of their own: the aimed shot of effect 0149 with its item
// installs, the six strikes per target of 0659, the arc return of 0652 by
// the caster's row, the per-target pairs of 0177 and the colour ramp of
// 0276; frames counted from the set-up frame, for several target counts
// (32 for the per-target members); and for each of the thirteen members of
// these tests, that it ends without targets and that the traces of both
// builds agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "frame/fmath.h"
#include "host/domains/draw/draw.h"
#include "tests/common/on_loaded_fixture.h"

namespace onloaded {
namespace {

constexpr int kMotionFrames = 30;  // the host's motion length

Vec3 Middle(const host::World& w, int character) {
  const Vec3 p = Position(w, character);
  return Vec3{p.x, Point(w, character, 6).y, p.z};
}

// The end: 3 frames down from the first frame with nothing live and the
// caster's list (ended on `list_end`) done, then the report on every frame.
void ExpectEnd(const PlayRun& run, int list_end, const std::string& label) {
  const int watch = std::max(run.LastRelease() + 1, list_end);
  EXPECT_EQ(run.EndReport(), watch + 4) << label;
  EXPECT_EQ(run.result.finished_reports, 3) << label;
}

std::string Label(const char* plugin, int n) { return std::string(plugin) + " with " + std::to_string(n) + " targets"; }

// ---------------------------------------------------------------------------
// Effect 0149.

TEST(Spell0149, AimsFromTheCasterAtTheFirstTargetAndInstallsTheItemTwice) {
  for (int n : {1, 3, 8}) {
    const host::World w = BaseWorld(n);
    const PlayRun run = Play("spell_0149", w);
    const std::string label = Label("spell_0149", n);
    ASSERT_EQ(run.result.status, host::kEnded) << label << ": " << run.result.message;
    CheckForms(run, Forms{'A', 0, false}, label);
    const auto inits = run.Of("PppManagerInit");
    ASSERT_EQ(inits.size(), 1u);
    EXPECT_EQ(inits[0]->words[3], 0x80000u) << label;

    // The aim from the caster's middle to the first target's middle.
    const Vec3 a = Middle(w, 0);
    const Vec3 t = Middle(w, 1);
    const float heading = DirectionFacing(t.x - a.x, t.z - a.z);
    ASSERT_EQ(run.strikes.size(), 4u) << label;
    ExpectInstance(run.strikes[0], 3, 39, 0.06f, a, heading, label + " A");
    EXPECT_NEAR(run.strikes[0].offset.z, -8.0f, 1e-6);
    ExpectInstance(run.strikes[1], 2, 49, 0.06f, t, heading, label + " B");
    EXPECT_NEAR(run.strikes[1].offset.z, -10.0f, 1e-6);
    const Vec3 top{t.x, HeightY(w, 1) - 12.0f, t.z};
    ExpectInstance(run.strikes[2], 0, 49, 0.04f, top, WrapAngle(heading + kPi), label + " C");
    EXPECT_NEAR(run.strikes[2].offset.y, -15.0f, 1e-6);
    const Vec3 half{(a.x + t.x) / 2, (a.y + t.y) / 2, (a.z + t.z) / 2};
    ExpectInstance(run.strikes[3], 1, 44, 0.04f, half, heading, label + " D");

    // B hits all targets 2 frames into its run.
    const auto hits = run.Of("BattleHit");
    ASSERT_EQ(hits.size(), 1u) << label;
    EXPECT_EQ(hits[0]->frame, 51) << label;
    EXPECT_EQ(hits[0]->args, "[0,-5,0]") << label;

    // Item 9.0 into slots 0 and 1 of table 7, 25 and 48 frames in.
    const auto installs = run.Of("ResourceItemInstall");
    ASSERT_EQ(installs.size(), 2u) << label;
    EXPECT_EQ(installs[0]->frame, 25) << label;
    EXPECT_EQ(installs[1]->frame, 48) << label;
    for (int slot = 0; slot < 2; ++slot) {
      EXPECT_EQ(installs[slot]->words[0], 7u);
      EXPECT_EQ(installs[slot]->words[1], static_cast<uint32_t>(slot));
      EXPECT_EQ(installs[slot]->words[2], installs[0]->words[2]) << "the same item";
    }

    // The caster's sound once its follow task has waited 16 frames; B's held.
    const auto played = run.Of("SoundPlay");
    ASSERT_EQ(played.size(), 1u) << label;
    EXPECT_EQ(played[0]->frame, 17) << label;
    EXPECT_EQ(played[0]->item, 0);
    EXPECT_EQ(played[0]->words[1], 64u);
    EXPECT_EQ(played[0]->words[2], 256u);
    EXPECT_EQ(run.FramesOf("SoundPlayAt"), std::vector<int>{49}) << label;
    EXPECT_EQ(run.FramesOf("CharacterStartMotion"), std::vector<int>{1}) << label;
    ExpectEnd(run, 1 + kMotionFrames, label);
  }
}

// ---------------------------------------------------------------------------
// Effect 0659.

TEST(Spell0659, SixStrikesPerTargetByItsDistanceThenOneHitOnAll) {
  for (int n : {1, 3, 8, 32}) {
    const host::World w = BaseWorld(n);
    const PlayRun run = Play("spell_0659", w);
    const std::string label = Label("spell_0659", n);
    ASSERT_EQ(run.result.status, host::kEnded) << label << ": " << run.result.message;
    CheckForms(run, Forms{'A', 0, false}, label);
    ASSERT_EQ(run.strikes.size(), 6u * n) << label;
    const Vec3 c = Position(w, 0);
    bool near = false, far = false;
    for (int i = 0; i < n; ++i) {
      const int id = w.battle.targets[i];
      const Vec3 t = Position(w, id);
      const float r = std::sqrt((t.x - c.x) * (t.x - c.x) + (t.z - c.z) * (t.z - c.z));
      (r <= 100.0f ? near : far) = true;
      int expected_first = 1 + (r <= 100.0f ? 92 : 84);
      for (int k = 0; k < 6; ++k) {
        const Strike& s = run.strikes[6 * i + k];
        const std::string at = label + " target " + std::to_string(id) + " strike " + std::to_string(k);
        EXPECT_EQ(s.program, 0) << at;
        if (k == 0) {
          EXPECT_EQ(s.first_step, expected_first) << at;
        } else {
          const int gap = s.first_step - run.strikes[6 * i + k - 1].first_step;
          EXPECT_GE(gap, 8) << at;
          EXPECT_LE(gap, 11) << at;
        }
        EXPECT_NEAR(s.scale.x, 0.3f, 1e-6) << at;
        ExpectVecNear(s.base, Middle(w, id), at, 5.0f);
        EXPECT_EQ(s.user, id) << at;
        EXPECT_TRUE(s.timed) << at;
        EXPECT_EQ(s.trigger, 0) << at;
      }
    }
    if (n >= 8) {
      EXPECT_TRUE(near && far) << "both distances are played";
    }

    // Each strike hits its own target in mode 8 on its first step and
    // starts sound 1 there; then one hit on all targets on the first frame
    // without a live strike.
    std::vector<std::pair<int, std::string>> hits, want;
    for (const Strike& s : run.strikes) want.push_back({s.first_step, "[0," + std::to_string(s.user) + ",8]"});
    want.push_back({run.LastRelease() + 1, "[0,-5,2]"});
    for (const HostCall* h : run.Of("BattleHit")) hits.push_back({h->frame, h->args});
    std::sort(want.begin(), want.end());
    std::sort(hits.begin(), hits.end());
    EXPECT_EQ(hits, want) << label;
    std::vector<std::pair<int, int>> placed, want_placed = {{1, 0}};
    for (const Strike& s : run.strikes) want_placed.push_back({s.first_step, 1});
    for (const HostCall* p : run.Of("SoundPlayAt")) placed.push_back({p->frame, p->item});
    std::sort(placed.begin(), placed.end());
    std::sort(want_placed.begin(), want_placed.end());
    EXPECT_EQ(placed, want_placed) << label;
    EXPECT_EQ(run.FramesOf("CharacterStartMotion"), (std::vector<int>{1, 31, 61})) << label;
    ExpectEnd(run, 1 + 3 * kMotionFrames, label);
    for (int id : w.battle.targets) EXPECT_EQ(run.HitsPerTarget()[id], 6) << label << " target " << id;
  }
}

// ---------------------------------------------------------------------------
// Effect 0652.

struct ArcCase {
  const char* name;
  int caster;
  int delay, bone;   // the caster's row
  int goal_kind_at;  // position of the one target of kind 4198, -1 none
};
const ArcCase kArcCases[] = {
    {"Caster0", 0, 28, 43, -1},      {"Caster3", 3, 23, 55, -1}, {"Caster6", 6, 25, 47, -1},
    {"Caster3GoalKind", 3, 23, 55, 1}, {"Caster9TakesRow0", 9, 28, 43, -1},
};

class Spell0652Arc : public ::testing::TestWithParam<std::tuple<ArcCase, int>> {};

TEST_P(Spell0652Arc, FliesBackFromTheCastersBoneAndHitsAtTheGoal) {
  const auto& [c, n] = GetParam();
  host::World w = BaseWorld(0);
  w.battle.caster = c.caster;
  for (int i = 0; i < n; ++i) w.battle.targets.push_back(20 + i);
  const int goal_target = c.goal_kind_at >= 0 && c.goal_kind_at < n ? w.battle.targets[c.goal_kind_at] : -1;
  if (goal_target >= 0) w.characters.kinds[goal_target] = 4198;
  const PlayRun run = Play("spell_0652", w);
  const std::string label = std::string(c.name) + " with " + std::to_string(n) + " targets";
  ASSERT_EQ(run.result.status, host::kEnded) << label << ": " << run.result.message;
  CheckForms(run, Forms{'A', 0, false}, label);

  // The goal: the target of kind 4198, else the targets' centre.
  Vec3 p;
  if (goal_target >= 0) {
    p = Position(w, goal_target);
  } else {
    for (int id : w.battle.targets) {
      p.x += Position(w, id).x / static_cast<float>(n);
      p.z += Position(w, id).z / static_cast<float>(n);
    }
  }
  const Vec3 goal{p.x, HeightY(w, w.battle.targets[0]) - 2.0f, p.z};
  const Vec3 caster = Position(w, c.caster);
  const float f = Facing(w, c.caster);
  ASSERT_EQ(run.strikes.size(), 2u);
  const Strike& a = run.strikes[0];
  const Strike& b = run.strikes[1];
  EXPECT_EQ(a.program, 0);
  EXPECT_EQ(a.first_step, c.delay) << label;
  ExpectInstance(b, 1, c.delay + 20, 0.9f, goal, f, label + " B");
  EXPECT_EQ(run.FramesOf("BattleHit"), std::vector<int>{c.delay + 20}) << label;

  // The arc: from the bone (taken on the frame the wait runs out) to the
  // goal, t = 0 to 0.95 over 20 frames; A is released on the last.
  const auto bones = run.Of("ActorGetBonePosition");
  ASSERT_EQ(bones.size(), 1u) << label;
  EXPECT_EQ(bones[0]->frame, c.delay) << label;
  EXPECT_EQ(bones[0]->words[1], static_cast<uint32_t>(c.bone)) << label;
  const Vec3 s{caster.x, caster.y - static_cast<float>(c.bone), caster.z};
  const auto lerps = run.Of("VecLerp");
  ASSERT_EQ(lerps.size(), 20u) << label;
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(lerps[i]->frame, c.delay + i) << label;
    EXPECT_NEAR(lerps[i]->numbers.at(3), 0.05f * static_cast<float>(i), 1e-5) << label << " t of move " << i;
  }
  EXPECT_EQ(a.release, c.delay + 19) << label;
  const float u = 0.95f;
  ExpectVecNear(a.base,
             Vec3{goal.x * u + s.x * (1 - u), goal.y * u + s.y * (1 - u) - 2 * u * (1 - u) * 30,
                  goal.z * u + s.z * (1 - u)},
             label + " A at the arc's end", 1e-3f);

  // Held sounds from each one's first step; the caster's one motion.
  std::vector<std::pair<int, int>> placed;
  for (const HostCall* h : run.Of("SoundPlayAt")) placed.push_back({h->frame, h->item});
  EXPECT_EQ(placed, (std::vector<std::pair<int, int>>{{c.delay, 1}, {c.delay + 20, 0}})) << label;
  ExpectEnd(run, 1 + kMotionFrames, label);
}

INSTANTIATE_TEST_SUITE_P(Cases, Spell0652Arc,
                         ::testing::Combine(::testing::ValuesIn(kArcCases), ::testing::Values(1, 3, 8)),
                         CaseAndTargetsName{});

// ---------------------------------------------------------------------------
// Effect 0177.

TEST(Spell0177, APairAtEveryTarget) {
  for (int n : {1, 3, 8, 32}) {
    const host::World w = BaseWorld(n);
    const PlayRun run = Play("spell_0177", w);
    const std::string label = Label("spell_0177", n);
    ASSERT_EQ(run.result.status, host::kEnded) << label << ": " << run.result.message;
    CheckForms(run, Forms{'C', 0, true}, label);
    const Vec3 c = Position(w, 0);
    ASSERT_EQ(run.strikes.size(), 1u + 2u * n) << label;
    ExpectInstance(run.strikes[0], 0, 21, 0.04f, Vec3{c.x, c.y + 3.0f, c.z}, Facing(w, 0), label + " A");
    EXPECT_NEAR(run.strikes[0].offset.z, -15.0f, 1e-6);
    for (int i = 0; i < n; ++i) {
      const int id = w.battle.targets[i];
      const std::string at = label + " target " + std::to_string(id);
      ExpectInstance(run.strikes[1 + 2 * i], 1, 36, 0.15f, Middle(w, id), Facing(w, id), at + " B");
      const Vec3 top{Position(w, id).x, HeightY(w, id), Position(w, id).z};
      ExpectInstance(run.strikes[2 + 2 * i], 2, 36, 0.36f, top, DirectionFacing(c.x - top.x, c.z - top.z),
                     at + " C");
      EXPECT_NEAR(run.strikes[2 + 2 * i].offset.z, -4.0f, 1e-6) << at;
    }
    // Each target's B hits all targets on its first step.
    EXPECT_EQ(run.FramesOf("BattleHit"), std::vector<int>(n, 36)) << label;
    for (const HostCall* h : run.Of("BattleHit")) EXPECT_EQ(h->args, "[0,-5,0]");
    std::vector<std::pair<int, int>> placed;
    for (const HostCall* h : run.Of("SoundPlayAt")) placed.push_back({h->frame, h->item});
    EXPECT_EQ(placed, (std::vector<std::pair<int, int>>{{21, 1}, {21, 0}})) << label;
    // 186 to its end, 187 and 40 frames, 188 to its end.
    EXPECT_EQ(run.FramesOf("CharacterStartMotion"), (std::vector<int>{1, 31, 71})) << label;
    ExpectEnd(run, 71 + kMotionFrames, label);
  }
}

// ---------------------------------------------------------------------------
// Effect 0276.

TEST(Spell0276, DrawsItsRampAfterItsDelayAndEndsAfterIt) {
  for (int n : {1, 3, 8, 32}) {
    const host::World w = BaseWorld(n);
    Request rq;
    rq.plugin = "spell_0276";
    rq.world = w;
    std::vector<host::RawPrimitive> colours;  // as the host read them, up to the frame before the last
    rq.each_frame = [&colours](host::HostCore& h, int) { colours = h.Get<host::Draw>().raw_primitives; };
    const PlayRun run = Play(rq);
    const std::string label = Label("spell_0276", n);
    ASSERT_EQ(run.result.status, host::kEnded) << label << ": " << run.result.message;
    CheckForms(run, Forms{'A', 0, false}, label);

    // A on bone 119 of the caster on every step it runs.
    const Vec3 c = Position(w, 0);
    ASSERT_EQ(run.strikes.size(), 1u + n) << label;
    const Strike& a = run.strikes[0];
    EXPECT_EQ(a.program, 1);
    EXPECT_EQ(a.first_step, 23);
    EXPECT_NEAR(a.facing, Facing(w, 0), 1e-6);
    std::vector<int> steps;
    for (int f = a.first_step; f <= a.release; ++f) steps.push_back(f);
    EXPECT_EQ(run.FramesOf("ActorGetBonePosition"), steps) << label;
    for (const HostCall* b : run.Of("ActorGetBonePosition")) EXPECT_EQ(b->words[1], 119u);
    ExpectVecNear(a.base, Vec3{c.x, c.y - 119.0f, c.z}, label + " A");
    for (int i = 0; i < n; ++i) {
      const int id = w.battle.targets[i];
      const Vec3 m = Middle(w, id);
      ExpectInstance(run.strikes[1 + i], 0, 47, 0.1f, m, DirectionFacing(c.x - m.x, c.z - m.z),
                     label + " target " + std::to_string(id));
    }
    EXPECT_EQ(run.FramesOf("BattleHit"), std::vector<int>(n, 47)) << label;

    // 88 frames of the ramp from frame 23, under the lock, through its
    // three stages' ends.
    const auto draws = run.Of("DrawPrimitiveRaw");
    ASSERT_EQ(draws.size(), 88u) << label;
    for (size_t k = 0; k < draws.size(); ++k) {
      EXPECT_EQ(draws[k]->frame, 23 + static_cast<int>(k)) << label;
      EXPECT_EQ(draws[k]->lock, 1) << label;
    }
    EXPECT_EQ(draws[0]->args, "[12,2,64,128,125,128,2]");
    EXPECT_EQ(draws[23]->args, "[12,2,64,128,64,128,64]");
    EXPECT_EQ(draws[55]->args, "[12,2,64,80,70,128,64]");
    EXPECT_EQ(draws[87]->args, "[12,2,64,128,128,128,0]");
    // The host's colour bytes are the arguments themselves.
    ASSERT_EQ(colours.size(), draws.size()) << label;
    for (size_t k = 0; k < draws.size(); ++k) {
      EXPECT_EQ(colours[k].rgb[0], draws[k]->words[3]) << draws[k]->Text();
      EXPECT_EQ(colours[k].rgb[1], draws[k]->words[4]) << draws[k]->Text();
      EXPECT_EQ(colours[k].rgb[2], draws[k]->words[6]) << draws[k]->Text();
    }

    // The done flag on frame 111; the list: 178, 68 frames with 179, 180.
    EXPECT_EQ(run.FramesOf("CharacterStartMotion"), (std::vector<int>{1, 31, 99})) << label;
    ExpectEnd(run, std::max(111, 99 + kMotionFrames), label);
  }
}

// With short motions and short programs the end waits for the ramp's done
// flag on frame 111.
TEST(Spell0276, TheEndWaitsForTheRamp) {
  host::World w = BaseWorld(1);
  w.characters.motion_frames = 5;
  w.particles.lifetimes[{0, 0}] = 10;
  w.particles.lifetimes[{0, 1}] = 10;
  const PlayRun run = Play("spell_0276", w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  EXPECT_LT(run.LastRelease() + 1, 111);
  EXPECT_EQ(run.EndReport(), 111 + 4);
}

// The members of this file, with the hits each makes without a target.
const struct {
  const char* plugin;
  size_t hits_without_targets;
} kMembers[] = {{"spell_0149", 0}, {"spell_0659", 1}, {"spell_0652", 0}, {"spell_0177", 0}, {"spell_0276", 0},
                {"spell_0590", 1}, {"spell_0470", 1}, {"spell_0054", 0}, {"spell_0244", 0}, {"spell_0288", 0},
                {"spell_0494", 0}, {"spell_0032", 0}, {"spell_0050", 0}};

// Without a target the programs at the targets are left out and every
// member still ends; only the hits on all targets that do not need one come.
TEST(WithoutTargets, EveryMemberStillEnds) {
  for (const auto& c : kMembers) {
    const PlayRun run = Play(c.plugin, BaseWorld(0));
    ASSERT_EQ(run.result.status, host::kEnded) << c.plugin << ": " << run.result.message;
    EXPECT_EQ(run.Of("BattleHit").size(), c.hits_without_targets) << c.plugin;
  }
}

// The traces of each of these members agree between both builds (with
// a target motion long enough for 0288's programs to play).
TEST(CasterListIITraces, SharedObjectAndDllAgree) {
  for (const auto& m : kMembers) {
    Request rq;
    rq.plugin = m.plugin;
    rq.world = BaseWorld(8);
    rq.world.characters.motion_frames_by_motion[192] = 500;
    ExpectSameTraces(rq);
  }
}

}  // namespace
}  // namespace onloaded
