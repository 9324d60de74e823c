// The spark-trail members: 0669's two curves and impact, 0206's programs
// and its spray that stops at table frame 360, 0371's rings, falling sparks
// with their life envelope and the flash. Table frames count from the frame
// that ran table frame 0; the host holds signal 0 from the start and ends
// the effect with signal 1.
#include <algorithm>
#include <cmath>
#include <set>

#include "tests/families/timed_table/members_fixture.h"

namespace timed {
namespace {

// Sprites built per table frame, by the item that owns the key.
std::map<int, std::map<std::string, int>> BuildsPerFrame(const std::vector<Drawn>& drawn) {
  std::map<int, std::map<std::string, int>> out;
  for (const Drawn& d : drawn)
    if (d.built) ++out[d.frame][d.owner];
  return out;
}

// A play to a clean end with every sprite it drew recorded.
Played PlayDrawing(const char* name, host::World world, std::shared_ptr<std::vector<Drawn>> drawn) {
  Played p = Play(name, {.world = std::move(world), .models = [drawn](host::HostCore& h) { RecordSprites(h, drawn); }});
  ExpectCleanEnd(p);
  return p;
}

TEST(SparkTrails, Spell0669FollowsBothCurvesAndMeetsTheImpact) {
  for (int n : kTargetCounts) {
    auto drawn = std::make_shared<std::vector<Drawn>>();
    Played p = PlayDrawing("spell_0669", SignalWorld(n, 300), drawn);
    // Curve A from table frame 60 in steps of 1/75 up to 1, curve B from 154
    // in steps of 1/60 while it stays at or below 1.
    const auto applies = p.H().CallsTo("MatrixTableApply");
    ASSERT_EQ(applies.size(), 76u + 60u) << n;
    const uint32_t curve_a = applies[0]->Words()[2];
    for (size_t i = 0; i < applies.size(); ++i) {
      const bool a = i < 76;
      const int k = static_cast<int>(a ? i : i - 76);
      EXPECT_EQ(applies[i]->frame - p.loaded, (a ? 60 : 154) + k) << i;
      EXPECT_NEAR(applies[i]->Float(1), k / (a ? 75.0 : 60.0), 1e-4) << i;
      EXPECT_EQ(applies[i]->Words()[2] == curve_a, a) << i;
    }
    // The head from 60, looping every 30 steps until the flush; the impact
    // at 214 at curve B's last point.
    std::vector<int> head, impact;
    for (const Started& s : StartedInstances(p)) (s.program == 1 ? head : impact).push_back(s.frame);
    ASSERT_GE(head.size(), 2u);
    EXPECT_EQ(head[0], 60);
    EXPECT_EQ(head[1], 89) << "started again on its 30th step";
    ASSERT_EQ(impact, (std::vector<int>{214}));
    // Two red sparks (item 0) and one plain spark (item 1) every frame.
    const auto builds = BuildsPerFrame(RelativeTo(*drawn, p));
    EXPECT_EQ(builds.begin()->first, 60);
    for (int f : {60, 61, 150, 297})
      EXPECT_EQ(builds.at(f), (std::map<std::string, int>{{"item:4.0", 2}, {"item:4.1", 1}})) << f;
  }
}

// Signal 1 while sparks live and before rows with programs have started:
// the flush releases no record that never held a program, and the sparks
// still alive give their cached sprites back (0669 at table frame 98,
// before its impact; 0206 at 148, before its pairs; 0371 at 58, before
// its third ring and the flash).
TEST(SparkTrails, AnEarlyFlushReleasesNoUnstartedRecordAndNoSpriteStays) {
  const std::pair<const char*, int> plays[] = {{"spell_0669", 100}, {"spell_0206", 150}, {"spell_0371", 60}};
  for (auto [name, end] : plays) {
    Played p = Play(name, {.world = SignalWorld(3, end)});
    ExpectCleanEnd(p);
    for (const Started& s : StartedInstances(p)) EXPECT_LT(s.frame, end - p.loaded) << name;
    EXPECT_EQ(TableFramesOf(p, "PrimCacheRelease").back(), end - p.loaded) << name;
  }
}

TEST(SparkTrails, Spell0206StartsItsProgramsAndSpraysUntilFrame359) {
  for (int n : kTargetCounts) {
    auto drawn = std::make_shared<std::vector<Drawn>>();
    Played p = PlayDrawing("spell_0206", SignalWorld(n, 600), drawn);
    struct Expect {
      int frame, program;
      Vec4 at;
      float scale;
      int32_t rx, ry;
    };
    const Expect expect[] = {{70, 1, {-33.0f, -18.0f, 21.0f, 1.0f}, 0.155596f, 0, 0},
                             {123, 0, {-32.0f, -22.0f, 23.0f, 1.0f}, 0.329594f, -5632, 0},
                             {190, 2, {-13.49999f, -0.4f, -54.3f, 1.0f}, 0.110596f, 0, 0},
                             {260, 3, {-8.699986f, -0.6f, -74.09994f, 1.0f}, 0.177596f, 0, -38400}};
    const std::vector<Started> started = StartedInstances(p);
    ASSERT_EQ(started.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      const Expect& e = expect[i];
      const PppHostInstance& r = *started[i].record;
      EXPECT_EQ(started[i].frame, e.frame) << i;
      EXPECT_EQ(started[i].program, e.program) << i;
      EXPECT_EQ(r.position.x, e.at.x) << i;
      EXPECT_EQ(r.position.z, e.at.z) << i;
      EXPECT_EQ(r.scale.y, e.scale) << i;
      EXPECT_EQ(r.rotation[0], e.rx) << i;
      EXPECT_EQ(r.rotation[1], e.ry) << i;
    }
    // Two plain sparks every frame from 120 to 359, a blue one on every
    // fifth frame; the row ends on the frame the last spark dies (a plain
    // one of frame 359 lives 51 steps).
    const auto builds = BuildsPerFrame(RelativeTo(*drawn, p));
    EXPECT_EQ(builds.begin()->first, 120);
    EXPECT_EQ(builds.rbegin()->first, 359);
    EXPECT_EQ(builds.at(120), (std::map<std::string, int>{{"item:4.0", 1}, {"item:4.1", 2}}));
    EXPECT_EQ(builds.at(121), (std::map<std::string, int>{{"item:4.1", 2}}));
    const std::vector<int> flushes = TableFramesOf(p, "DrawFlush");
    EXPECT_EQ(flushes.front(), 120);
    EXPECT_EQ(flushes.back(), 409);
    EXPECT_EQ(flushes.size(), 290u);
    for (const host::Event* e : p.H().CallsTo("ActorGetBonePosition")) {
      EXPECT_EQ(p.H().Describe(e->Words()[0]), "\"lookup:21\"");
      EXPECT_GE(static_cast<int32_t>(e->Words()[1]), 1);
      EXPECT_LE(static_cast<int32_t>(e->Words()[1]), 151);
    }
  }
}

TEST(SparkTrails, Spell0371RingsSparksAndFlash) {
  for (int n : kTargetCounts) {
    auto drawn = std::make_shared<std::vector<Drawn>>();
    Played p = PlayDrawing("spell_0371", SignalWorld(n, 400), drawn);
    struct Expect {
      int frame, program;
      float x, scale;
    };
    const Expect expect[] = {{9, 0, -3.637575f, 0.075f},   {50, 0, -59.21317f, 0.075f}, {50, 0, -102.2133f, 0.075f},
                             {90, 0, -34.6952f, 0.049f},   {140, 0, -30.32163f, 0.097999f},
                             {227, 2, -25.63757f, 0.043f}};
    const std::vector<Started> started = StartedInstances(p);
    ASSERT_EQ(started.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(started[i].frame, expect[i].frame) << i;
      EXPECT_EQ(started[i].program, expect[i].program) << i;
      EXPECT_EQ(started[i].record->position.x, expect[i].x) << i;
      EXPECT_EQ(started[i].record->scale.x, expect[i].scale) << i;
    }
    // Actors 20, 21 and 22 drop five sparks a frame from bone 57, each for
    // 100 frames from 9, 50 and 90.
    std::map<std::string, std::vector<int>> emitted;
    for (const host::Event* e : p.H().CallsTo("ActorGetBonePosition")) {
      EXPECT_EQ(static_cast<int32_t>(e->Words()[1]), 57);
      emitted[p.H().Describe(e->Words()[0])].push_back(e->frame - p.loaded);
    }
    const std::pair<const char*, int> emitters[] = {{"\"lookup:20\"", 9}, {"\"lookup:21\"", 50}, {"\"lookup:22\"", 90}};
    for (auto [actor, from] : emitters) {
      ASSERT_EQ(emitted[actor].size(), 100u) << actor;
      EXPECT_EQ(emitted[actor].front(), from) << actor;
      EXPECT_EQ(emitted[actor].back(), from + 99) << actor;
    }
    const auto builds = BuildsPerFrame(RelativeTo(*drawn, p));
    EXPECT_EQ(builds.at(9).at("item:4.0"), 5);
    EXPECT_EQ(builds.at(95).at("item:4.0"), 15);
    // A spark is drawn with alpha 0 on the frame it is emitted (its envelope
    // at life 32), then half the envelope: up over three frames, down over
    // 28; it dies before its 32nd draw.
    std::vector<int> alphas;
    const uint64_t first = drawn->front().key;
    for (const Drawn& d : *drawn)
      if (d.key == first && d.frame - p.loaded < 9 + 32) alphas.push_back(d.alpha);
    ASSERT_EQ(alphas.size(), 31u);
    EXPECT_EQ(std::vector<int>(alphas.begin(), alphas.begin() + 5), (std::vector<int>{0, 21, 42, 63, 61}));
    EXPECT_EQ(alphas.back(), 2);
  }
}

// Without a schedule the host holds signal 1 back while the effect has not
// begun its work (0669's table does nothing before frame 60), then until
// it goes quiet or at the latest 1200 frames on (its trail never ends).
TEST(SparkTrails, WithoutAScheduleTheHostWaitsForTheWorkToBegin) {
  Played p = Play("spell_0669", {.world = WorldWithTargets(3), .max_frames = 1300});
  ExpectCleanEnd(p);
  EXPECT_EQ(p.result.end_frame, p.loaded + 1200);
  EXPECT_EQ(TableFramesOf(p, "MatrixTableSetup"), (std::vector<int>{60, 154}));
}

TEST(SparkTrails, BothBuildsTraceTheSame) {
  const std::pair<const char*, int> plays[] = {{"spell_0669", 240}, {"spell_0206", 450}, {"spell_0371", 300}};
  for (auto [name, end] : plays) {
    const host::TraceTape so = Play(name, {.world = SignalWorld(3, end)}).Tape();
    Played dll = Play(name, {.world = SignalWorld(3, end), .dll = true});
    ExpectCleanEnd(dll);
    EXPECT_TRUE(fxtest::SameTrace(so, dll.Tape())) << name;
  }
}

}  // namespace
}  // namespace timed
