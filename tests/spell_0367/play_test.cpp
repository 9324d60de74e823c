// Effect 0367 played through the test host on character 20 in the
// alternate actor mode: the two emitters on model part 2 from 100, bursts
// only in the calls where the actor's motion stands at frame 2 (points 5
// and 7) or 8 (points 4 and 8) from 160 to 385, program 4 at the origin at
// 356, program 0 at the actor at 416, the end from the fourth call after
// the last instance, and the same calls from the shared object and the DLL.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/common/on_loaded_fixture.h"
#include "tests/common/play.h"

namespace onloaded {
namespace {

constexpr int kFirst = 1;  // fixture frame of script frame 0
constexpr int kLoop = 12;  // the actor's own motion loops over 12 frames

host::World ActorWorld(int loop = kLoop) {
  host::World w = BaseWorld(0);
  w.characters.positions[20] = host::Place{40.0f, -10.0f, 60.0f};
  w.characters.yaws[20] = 1.0f;
  if (loop > 0) w.characters.idle_motion_loops[20] = loop;
  return w;
}

TEST(Spell0367, EmittersAndProgramsOnTheirFrames) {
  const host::World w = ActorWorld();
  const PlayRun run = Play("spell_0367", w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  ASSERT_EQ(run.strikes.size(), 4u);
  const Vec3 a = Position(w, 20);
  // The emitters stand on part 2 (the host puts it 20 above the actor) at
  // mirrored offsets, turned by the part's matrix.
  for (int k = 0; k < 2; ++k) {
    const Strike& s = run.strikes[k];
    const std::string at = "emitter " + std::to_string(k);
    EXPECT_EQ(s.program, 2) << at;
    EXPECT_EQ(s.first_step, kFirst + 100) << at;
    EXPECT_FLOAT_EQ(s.scale.x, 0.02f) << at;
    ExpectVecNear(s.base, Vec3{a.x, a.y - 20.0f, a.z}, at);
    ExpectVecNear(s.offset, Vec3{3000.0f, 100.0f, k == 0 ? 650.0f : -650.0f}, at);
    EXPECT_TRUE(s.per_frame) << at << ": it follows the part on every update";
  }
  for (const HostCall* c : run.Of("CharacterAttachPart")) {
    EXPECT_GE(c->frame, kFirst + 100);
    EXPECT_EQ(c->args.substr(c->args.find(',')).substr(0, 5), ",2,0,");
  }
  ExpectInstance(run.strikes[2], 4, kFirst + 356, 0.1f, Vec3{0.0f, 0.0f, 0.0f}, 0.0f, "origin");
  ExpectInstance(run.strikes[3], 0, kFirst + 416, 0.1f, Vec3{a.x, HeightY(w, 20) - 0.5f, a.z}, Facing(w, 20),
                 "actor");
  ExpectVecNear(run.strikes[3].offset, Vec3{-5.0f, 0.0f, -5.0f}, "actor offset");
  // The end: N is the first call that finds the script ended and no
  // instance live (the one after the last release); the end is reported
  // from the fourth call after N on.
  const int n = std::max(run.LastRelease() + 1, kFirst + 416);
  EXPECT_EQ(run.EndReport(), n + 4);
  EXPECT_TRUE(run.Of("BattleHit").empty());
}

// The hook runs once a frame from 160 to 385 and bursts only where the
// motion frame, in whole frames, is 2 (points 5, 7) or 8 (points 4, 8); a
// burst is 1 to 3 sprites of kind A and 3 of kind B.
TEST(Spell0367, BurstsOnlyOnMotionFramesTwoAndEight) {
  const PlayRun run = Play("spell_0367", ActorWorld());
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  EXPECT_EQ(run.FramesOf("ActorGetMotionFrame"), FrameRange(kFirst + 160, kFirst + 385));
  std::map<int, std::vector<int>> points;
  for (const HostCall* c : run.Of("ActorGetPointPosition"))
    points[c->frame].push_back(static_cast<int32_t>(c->words[1]));
  std::map<int, int> sprites;
  for (const HostCall* c : run.Of("RandomFloatScaled"))
    if (c->numbers[0] == 6.2831855f) ++sprites[c->frame];
  int bursts = 0;
  for (int f = kFirst + 160; f <= kFirst + 385; ++f) {
    const int m = (run.loaded + f) % kLoop;
    const std::vector<int> want = m == 2 ? std::vector<int>{5, 7} : m == 8 ? std::vector<int>{4, 8} : std::vector<int>{};
    EXPECT_EQ(points[f], want) << "frame " << f;
    if (want.empty()) {
      EXPECT_EQ(sprites[f], 0) << "frame " << f;
    } else {
      EXPECT_GE(sprites[f], 2 * 4) << "frame " << f;
      EXPECT_LE(sprites[f], 2 * 6) << "frame " << f;
      bursts += 2;
    }
  }
  EXPECT_GT(bursts, 30);
  for (auto [f, list] : points) {
    EXPECT_GE(f, kFirst + 160);
    EXPECT_LE(f, kFirst + 385);
  }
}

// A motion that never stands at frame 2 or 8 gives no burst.
TEST(Spell0367, NoBurstsOnOtherMotionFrames) {
  const PlayRun run = Play("spell_0367", ActorWorld(0));
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  EXPECT_EQ(run.FramesOf("ActorGetMotionFrame").size(), 226u);
  EXPECT_TRUE(run.Of("ActorGetPointPosition").empty());
}

TEST(Spell0367, SharedObjectAndDllMakeTheSameCalls) {
  Request rq;
  rq.plugin = "spell_0367";
  rq.world = ActorWorld();
  ExpectSameTraces(rq);
}

}  // namespace
}  // namespace onloaded
