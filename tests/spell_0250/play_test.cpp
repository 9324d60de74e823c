// Effect 0250 played through the test host: the caster's rush and its way
// back home as the host's positions show them, the programs and the hits on
// their frames, the targets' motions and trails, the slot values, nothing
// left cached at the end, and the same calls from both builds. Frames count
// from the set-up frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/common/on_loaded_fixture.h"

namespace onloaded {
namespace {

std::vector<int> Range(int first, int last, int step = 1) {
  std::vector<int> out;
  for (int f = first; f <= last; f += step) out.push_back(f);
  return out;
}

host::World World(int targets) {
  host::World w = BaseWorld(targets);
  w.particles.handle_sprite_frames = 2;  // the trail sprites draw
  return w;
}

PlayRun PlayIt(const host::World& w) { return Play("spell_0250", w); }

class Targets : public ::testing::TestWithParam<int> {};

TEST_P(Targets, RushesHitsAndComesBack) {
  const int n = GetParam();
  const host::World w = World(n);
  const PlayRun run = PlayIt(w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  CheckForms(run, Forms{'A', 0, false}, "spell_0250");

  // The caster: the rush on 15 to 44 into the targets' centre, the way
  // back on 63 to 74, home at its end.
  std::vector<int> caster_frames;
  std::vector<std::vector<float>> caster_at;
  for (const HostCall* c : run.Of("CharacterSetPosition"))
    if (c->words[0] == 0) {
      caster_frames.push_back(c->frame);
      caster_at.push_back(c->floats);
    }
  std::vector<int> want = Range(15, 44);
  for (int f : Range(63, 74)) want.push_back(f);
  ASSERT_EQ(caster_frames, want);
  Vec3 centre;
  for (int t = 1; t <= n; ++t) {
    const Vec3 p = Position(w, t);
    centre.x += p.x / n, centre.y += p.y / n, centre.z += p.z / n;
  }
  const Vec3 start = Position(w, 0);
  EXPECT_NEAR(caster_at[29][0], centre.x, 1e-3);
  EXPECT_NEAR(caster_at[29][2], centre.z, 1e-3);
  // Halfway through the rush (t = 0.5, its 15th frame) 0.3225 of the way.
  EXPECT_NEAR(caster_at[14][0], start.x + 0.3225f * (centre.x - start.x), 1e-3);
  EXPECT_NEAR(caster_at[14][2], start.z + 0.3225f * (centre.z - start.z), 1e-3);
  const auto homes = run.Of("CharacterGetHomePosition");
  const HostCall* caster_home = nullptr;
  for (const HostCall* h : homes)
    if (h->words[0] == 0) caster_home = h;
  ASSERT_NE(caster_home, nullptr);
  EXPECT_EQ(caster_home->frame, 44);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(caster_at.back()[k], caster_home->floats[k]);

  // The caster's four motions, one after the other, from frame 1.
  std::vector<std::string> caster_motions;
  for (const HostCall* m : run.Of("CharacterStartMotion"))
    if (m->words[0] == 0) caster_motions.push_back(m->args);
  EXPECT_EQ(caster_motions, (std::vector<std::string>{"[0,178]", "[0,179]", "[0,180]", "[0,181]"}));

  // The centre program from 30, the targets' from 38, each of these hitting
  // all targets there.
  ASSERT_EQ(run.strikes.size(), static_cast<size_t>(1 + n));
  EXPECT_EQ(run.strikes[0].program, 1);
  EXPECT_EQ(run.strikes[0].first_step, 30);
  for (int i = 1; i <= n; ++i) {
    EXPECT_EQ(run.strikes[i].program, 0);
    EXPECT_EQ(run.strikes[i].first_step, 38);
  }
  const auto hits = run.Of("BattleHit");
  ASSERT_EQ(hits.size(), static_cast<size_t>(n));
  for (const HostCall* h : hits) EXPECT_EQ(h->Text(), "BattleHit[0,-5,2]") << h->frame;
  EXPECT_EQ(run.FramesOf("BattleHit"), std::vector<int>(static_cast<size_t>(n), 38));

  // Every target: motion 64 and its 16-frame return from 38, a trail
  // sprite on every second frame of it (8 in all).
  const auto placed_sprites = run.Of("PrimCacheBuildSprite");
  EXPECT_FALSE(placed_sprites.empty());
  for (int t = 1; t <= n; ++t) {
    std::vector<int> moved, trail, motions;
    std::vector<std::vector<float>> at;
    for (const HostCall* c : run.Of("CharacterSetPosition"))
      if (c->words[0] == static_cast<uint32_t>(t)) {
        moved.push_back(c->frame);
        at.push_back(c->floats);
      }
    for (const HostCall* c : run.Of("CharacterGetPosition"))
      if (c->words[0] == static_cast<uint32_t>(t)) trail.push_back(c->frame);
    for (const HostCall* c : run.Of("CharacterStartMotion"))
      if (c->words[0] == static_cast<uint32_t>(t)) motions.push_back(c->frame);
    // On its way on 38 to 53, then held there every frame until its
    // motion has ended.
    ASSERT_GE(moved.size(), 16u) << t;
    EXPECT_EQ(std::vector<int>(moved.begin(), moved.begin() + 16), Range(38, 53)) << t;
    EXPECT_EQ(moved, Range(38, moved.back())) << t;
    for (size_t k = 15; k < at.size(); ++k) EXPECT_EQ(at[k], at.back()) << t << " frame " << moved[k];
    std::vector<int> want_trail = {0};  // the move's set-up
    for (int f : Range(39, 53, 2)) want_trail.push_back(f);
    if (n <= 8) {
      EXPECT_EQ(trail, want_trail) << t;
    } else {
      // The ring of 128 sprites is shared by every trail and the caster's
      // dust: with 32 trails it fills, and a trail sprite that finds no
      // free record is left out.
      EXPECT_TRUE(std::includes(want_trail.begin(), want_trail.end(), trail.begin(), trail.end())) << t;
    }
    EXPECT_EQ(motions, std::vector<int>{38}) << t;
  }

  // One positional sound, started on frame 1 and kept on the caster.
  EXPECT_EQ(run.FramesOf("SoundPlayAt"), std::vector<int>{1});
}

INSTANTIATE_TEST_SUITE_P(Counts, Targets, ::testing::Values(1, 3, 8, 32),
                         [](const auto& info) { return std::to_string(info.param) + "_targets"; });

// The 18 host slot values are each lowered by one, once.
TEST(Spell0250, LowersTheSlotValues) {
  host::World w = World(2);
  for (int s = 0; s < 18; ++s) w.characters.slot_values[s] = 10 * s;
  const PlayRun run = PlayIt(w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  const auto sets = run.Of("CharacterSlotSetValue");
  ASSERT_EQ(sets.size(), 18u);
  for (int s = 0; s < 18; ++s) {
    EXPECT_EQ(sets[s]->frame, 0);
    std::string want = "[";
    want += std::to_string(s);
    want += ",";
    want += std::to_string(10 * s - 1);
    want += "]";
    EXPECT_EQ(sets[s]->args, want);
  }
}

// Without targets the caster rushes to the origin and back; nothing hits.
TEST(Spell0250, WithoutTargets) {
  const PlayRun run = PlayIt(World(0));
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  EXPECT_TRUE(run.Of("BattleHit").empty());
  ASSERT_EQ(run.strikes.size(), 1u);
}

TEST(Spell0250, SharedObjectAndDllAgree) {
  for (int n : {1, 8}) {
    Request rq;
    rq.plugin = "spell_0250";
    rq.world = World(n);
    ExpectSameTraces(rq);
  }
}

}  // namespace
}  // namespace onloaded
