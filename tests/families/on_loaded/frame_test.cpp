// The weighted strikes and shape hooks of effect 0680 and its single-strike
// relatives, and the edge cases of single members: early program ends,
// character lists longer than the strike arrays, more than sixteen hits each
// with its strike, facings on the wrap boundary, and equal traces of the
// shared object and the DLL.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/common/on_loaded_fixture.h"
#include "tests/common/play.h"

namespace onloaded {
namespace {

// ---------------------------------------------------------------------------
// Effect 0680.

struct Spell0680Case {
  std::vector<int> hits;   // per target 1..n
  std::set<int> large;     // targets with the large flag
  std::set<int> listed;    // targets of a kind in the list
};

void Check0680(const Spell0680Case& c) {
  Request rq;
  rq.plugin = "spell_0680";
  const int n = static_cast<int>(c.hits.size());
  rq.world = BaseWorld(n);
  int total = 0;
  for (int i = 0; i < n; ++i) {
    rq.world.battle.hits[i + 1] = c.hits[i];
    total += c.hits[i];
  }
  for (int t : c.large) rq.world.characters.large_characters.push_back(t);
  for (int t : c.listed) rq.world.characters.kinds[t] = 4209;
  rq.hook_offset = 0x78;
  const PlayRun run = Play(rq);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  CheckForms(run, Forms{.start = 'A', .load_flag = 1, .sound_end = false}, "spell_0680");

  // Strike k at 45k: on a large target one program-2 instance with the hit
  // and hook B, otherwise a program-1 instance with the hit and a program-0
  // instance 20 frames later with hook A, a quarter smaller.
  std::map<int32_t, int> strikes_on;
  std::set<uint32_t> hooks_a, hooks_b;
  size_t i = 0;
  for (int k = 0; k < total; ++k) {
    ASSERT_LT(i, run.strikes.size());
    const Strike& s = run.strikes[i++];
    EXPECT_EQ(s.first_step, 1 + 45 * k) << "strike " << k;
    EXPECT_TRUE(s.timed);
    EXPECT_EQ(s.trigger, 18);
    const int t = s.user;
    ++strikes_on[t];
    const Vec3 p = Point(rq.world, t, 17);
    EXPECT_NEAR(s.base.x, p.x, 1e-4);
    EXPECT_NEAR(s.base.y, p.y, 1e-4);
    EXPECT_GE(s.facing, -3.14159265f);
    EXPECT_LE(s.facing, 3.14159265f);
    if (c.large.count(t) || c.listed.count(t)) {
      EXPECT_EQ(s.program, 2);
      EXPECT_GE(s.scale.x, 0.3f - 1e-6f);
      EXPECT_LE(s.scale.x, 0.36f + 1e-6f);
      hooks_b.insert(s.step_param);
    } else {
      EXPECT_EQ(s.program, 1);
      EXPECT_GE(s.scale.x, 0.4f - 1e-6f);
      EXPECT_LE(s.scale.x, 0.48f + 1e-6f);
      ASSERT_LT(i, run.strikes.size());
      const Strike& shape = run.strikes[i++];
      EXPECT_EQ(shape.program, 0);
      EXPECT_EQ(shape.first_step, 1 + 45 * k + 20);
      EXPECT_NEAR(shape.scale.x, s.scale.x * 0.75f, 1e-5);
      EXPECT_NEAR(shape.base.y, HeightY(rq.world, t) - 0.5f, 1e-4);
      EXPECT_EQ(shape.facing, s.facing);
      EXPECT_FALSE(shape.timed);
      hooks_a.insert(shape.step_param);
    }
  }
  EXPECT_EQ(i, run.strikes.size());
  // Every hit gets its strike, and the hits are reported on frame 45k + 19.
  for (int t = 1; t <= n; ++t) EXPECT_EQ(strikes_on[t], c.hits[t - 1]) << "target " << t;
  EXPECT_EQ(run.HitsPerTarget(), strikes_on);
  std::vector<int> hit_frames, sound_frames, want;
  for (const HostCall* h : run.Of("BattleHit")) hit_frames.push_back(h->frame);
  for (const HostCall* h : run.Of("SoundPlayAt")) sound_frames.push_back(h->frame);
  for (int k = 0; k < total; ++k) want.push_back(45 * k + 19);
  EXPECT_EQ(hit_frames, want);
  for (int& f : want) f -= 18;
  EXPECT_EQ(sound_frames, want);
  EXPECT_LE(hooks_a.size(), 1u);
  EXPECT_LE(hooks_b.size(), 1u);
  if (!hooks_a.empty() && !hooks_b.empty()) {
    EXPECT_NE(*hooks_a.begin(), *hooks_b.begin());
  }

  // The hooks draw the first (A) or second (B) shape entry of the manager's
  // shape data in white with the alpha of their level word, under the lock.
  int draws_a = 0, draws_b = 0;
  for (const ShapeDrawSeen& d : run.shapes) {
    EXPECT_EQ(d.lock, 1);
    EXPECT_EQ(d.transform, 0x50);
    EXPECT_TRUE(d.rest_zero);
    EXPECT_EQ(d.color[0], 255);
    EXPECT_EQ(d.color[1], 255);
    EXPECT_EQ(d.color[2], 255);
    if (d.entry == 0x40) {
      ++draws_a;
      EXPECT_EQ(d.color[3], 0x3f80 >> 7);
    } else {
      EXPECT_EQ(d.entry, 0x220);
      ++draws_b;
      EXPECT_EQ(d.color[3], 0x2000 >> 7);
    }
    EXPECT_EQ(d.mode, host::ShapeEntryMode(static_cast<uint32_t>(d.entry)));
  }
  EXPECT_EQ(draws_a > 0, !hooks_a.empty());
  EXPECT_EQ(draws_b > 0, !hooks_b.empty());

  // The return fade comes 45N + 40 frames after set-up; the end waits for it.
  const auto factors = run.Of("ColorFactorsSet");
  ASSERT_GE(factors.size(), 2u);
  EXPECT_EQ(factors[factors.size() - 2]->frame, 45 * total + 40 + 16);
  int watch = run.LastRelease() + 1;
  if (45 * total + 56 > watch) watch = 45 * total + 56;
  EXPECT_EQ(run.EndReport(), watch + 4);
}

TEST(Spell0680, OneTargetWithThreeHitsGetsThreeStrikes) { Check0680({{3}, {}, {}}); }

TEST(Spell0680, LargeAndListedTargetsTakeOneShapeStrike) { Check0680({{2, 1, 2}, {2}, {3}}); }

TEST(Spell0680, EightTargets) { Check0680({{1, 1, 1, 1, 1, 1, 2, 1}, {5}, {}}); }

// Seventeen hits on two targets: every hit past the sixteenth still gets its
// strike and its hit.
TEST(Spell0680, MoreHitsThanSixteenStrikeEachHit) { Check0680({{9, 8}, {}, {}}); }

// ---------------------------------------------------------------------------
// Shape hooks of the single-strike members.

void CheckHooks(const char* plugin, uint32_t hook_offset, int64_t entry, int level_shift_of) {
  Request rq;
  rq.plugin = plugin;
  rq.world = BaseWorld(1);
  rq.hook_offset = static_cast<int>(hook_offset);
  const PlayRun run = Play(rq);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  ASSERT_FALSE(run.shapes.empty()) << plugin;
  for (const ShapeDrawSeen& d : run.shapes) {
    EXPECT_EQ(d.entry, entry) << plugin;
    EXPECT_EQ(d.color[3], level_shift_of >> 7) << plugin;
    EXPECT_EQ(d.mode, host::ShapeEntryMode(static_cast<uint32_t>(entry))) << plugin;
    EXPECT_EQ(d.transform, 0x50) << plugin;
    EXPECT_EQ(d.lock, 1) << plugin;
  }
}

TEST(ShapeHooks, Spell0092DrawsTheFirstEntryWithLevelA) { CheckHooks("spell_0092", 0x78, 0x40, 0x3f80); }
TEST(ShapeHooks, Spell0085DrawsItsEntryWithLevelB) { CheckHooks("spell_0085", 0x3c, 0xe0, 0x2000); }

// ---------------------------------------------------------------------------
// Edge cases of single members.

// Plays a member on one target with program `program` of set 0 living
// `steps` steps.
PlayRun PlayWithLifetime(const std::string& plugin, int program, int steps) {
  Request rq;
  rq.plugin = plugin;
  rq.world = BaseWorld(1);
  rq.world.particles.lifetimes[{0, program}] = steps;
  return Play(rq);
}

// A slot whose program ended by itself is not released again, and the
// script goes on as before.
TEST(Spell0479, ReleaseOfASlotThatEndedEarlyDoesNothing) {
  const PlayRun run = PlayWithLifetime("spell_0479", 0, 10);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  ASSERT_EQ(run.strikes.size(), 4u);
  const int starts[] = {1, 16, 56, 72};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(run.strikes[k].first_step, starts[k]) << k;
    EXPECT_EQ(run.strikes[k].release, starts[k] + 9) << k;
  }
  EXPECT_EQ(run.Of("PppInstanceRelease").size(), 4u);
  EXPECT_EQ(run.EndReport(), 72 + 9 + 1 + 4);
}

// The fade-out comes from instance A's timed callback: a program that ends
// before its frame 110 fades nobody.
TEST(Spell0381, NoFadeOutWhenTheProgramEndsFirst) {
  const PlayRun run = PlayWithLifetime("spell_0381", 1, 50);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  EXPECT_TRUE(run.Of("ActorFadeTo").empty());
  EXPECT_TRUE(run.Of("ActorHide").empty());
}

// A character list longer than the strikes the effect holds is taken up to
// them; an effect without a list strikes nothing and still ends.
TEST(Spell0010, CharacterListLongerThanTheStrikesIsCut) {
  Request rq;
  rq.plugin = "spell_0010";
  rq.world = BaseWorld(32);
  for (int k = 0; k < 40; ++k) rq.world.battle.character_list.push_back(1 + k % 32);
  const PlayRun run = Play(rq);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  EXPECT_EQ(run.strikes.size(), 32u);
  EXPECT_EQ(run.Of("BattleHit").size(), 32u);
}

TEST(Spell0010, NoTargetsNoStrikes) {
  Request rq;
  rq.plugin = "spell_0010";
  rq.world = BaseWorld(0);
  rq.world.battle.character_list = {3, 4};
  const PlayRun run = Play(rq);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  EXPECT_TRUE(run.strikes.empty());
  EXPECT_EQ(run.EndReport(), 1 + 4);
}

// A facing of exactly pi after 3pi/2 - yaw stays pi.
TEST(InstanceFacing, PiIsNotWrapped) {
  Request rq;
  rq.plugin = "spell_0571";
  rq.world = BaseWorld(1);
  rq.world.characters.yaws[1] = 4.712389f - 3.14159265f;
  const PlayRun run = Play(rq);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  ASSERT_EQ(run.strikes.size(), 1u);
  EXPECT_EQ(run.strikes[0].facing, 3.14159265f);
}

// The single-target members without a target strike nothing and end after
// their tint.
TEST(SingleTargetMembers, WithoutATargetOnlyTheTintPlays) {
  for (const char* plugin : {"spell_0092", "spell_0085", "spell_0104", "spell_0102"}) {
    Request rq;
    rq.plugin = plugin;
    rq.world = BaseWorld(0);
    const PlayRun run = Play(rq);
    ASSERT_EQ(run.result.status, host::kEnded) << plugin << ": " << run.result.message;
    EXPECT_TRUE(run.strikes.empty()) << plugin;
    EXPECT_TRUE(run.Of("BattleHit").empty()) << plugin;
  }
}

// The shared object and the DLL make the same calls: 0680 with its hooks
// drawn, and 0115 striking twelve targets, more than eight.

TEST(OnLoadedTraces, Spell0680WithItsHooksDrawn) {
  Request rq;
  rq.plugin = "spell_0680";
  rq.world = BaseWorld(3);
  rq.world.battle.hits[2] = 2;
  rq.world.characters.large_characters = {3};
  rq.hook_offset = 0x78;
  ExpectSameTraces(rq);
}

TEST(OnLoadedTraces, Spell0115WithTwelveTargets) {
  Request rq;
  rq.plugin = "spell_0115";
  rq.world = BaseWorld(12);
  ExpectSameTraces(rq);
}

}  // namespace
}  // namespace onloaded
