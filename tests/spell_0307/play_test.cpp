// Effect 0307 played through the test host with 1, 3, 8, 9 and 32 targets, checked
// against its timeline (frames counted from the script's first run), its
// camera keys, its shards and its end; two plays in one load; and the shared
// object's trace against the DLL's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frame/fmath.h"
#include "host/host.h"
#include "tests/common/play.h"

namespace {
struct Played {
  host::PlayResult result;
  int start = -1;         // frame of the script's first run
  uintptr_t cue = 0;      // the cue package
  std::vector<host::CameraPose> poses;  // the camera at the end of each frame
  host::TraceTape trace;
};

host::World WorldOf(int targets) {
  host::World w = fxtest::WorldWithTargets(targets);
  w.characters.check_restored = true;
  return w;
}

std::unique_ptr<host::Plugin> Open(bool dll) { return fxtest::OpenPlugin("spell_0307", dll); }

// One play on a host that carries the scripted models.
Played PlayOn(host::Plugin& plugin, host::HostCore& h) {
  Played run;
  // The effect's progress starts afresh: nothing loading, requested or reported.
  host::Lifecycle& life = h.Get<host::Lifecycle>();
  life.load_request_frame = life.first_finished_frame = life.end_called_frame = -1;
  life.finished_reports = 0;
  h.Get<host::Resources>().group_busy_until.clear();
  const size_t first_event = h.Events().size();
  host::PlayOptions options;
  options.extra_frames = 2;
  run.result = host::Play(plugin, h, options);
  int prepares = 0;
  for (size_t i = first_event; i < h.Events().size(); ++i) {
    const host::Event& e = h.Events()[i];
    if (e.kind != host::Event::HostCall) continue;
    const std::string_view name = e.Name();
    if (name == "PppManagerInit" && run.start < 0) run.start = e.frame + 1;
    if (name == "ResourcePackagePrepare" && ++prepares == 2) run.cue = e.Words()[0];
  }
  const host::Cameras& cam = h.Get<host::Cameras>();
  for (int f = 0; f <= run.result.frames; ++f) run.poses.push_back(cam.At(f));
  return run;
}

struct Host307 {
  std::unique_ptr<host::Plugin> plugin;
  std::unique_ptr<host::HostCore> host;
  explicit Host307(int targets, bool dll = false) : plugin(Open(dll)) {
    host = std::make_unique<host::HostCore>(WorldOf(targets));
  }
  // Calls of a routine made in frames counted from `start` (the first play's
  // events only when the host played once).
  std::vector<std::pair<int, const host::Event*>> Calls(const char* routine, int start) const {
    std::vector<std::pair<int, const host::Event*>> out;
    for (const host::Event* e : host->CallsTo(routine)) out.push_back({e->frame - start, e});
    return out;
  }
};

uint32_t Word(uintptr_t p) {
  uint32_t v;
  std::memcpy(&v, reinterpret_cast<const void*>(p), 4);
  return v;
}
// Address of entry `index` of `kind` in a package (16-byte descriptors of
// kind 6), or the slot value of a 4-byte kind.
uint32_t Item(uintptr_t package, int kind, int index) {
  const uint32_t off = Word(package + 4 * kind);
  if (kind == 6) return static_cast<uint32_t>(package + off + 16 * index);
  return Word(package + off + 4 * index);
}

struct Vec {
  double x, y, z;
};

// A point of camera track 0's frame in the world: turned about y by the
// facing (row vectors: x' = x c + z s, z' = z c - x s) and moved to the stage
// point.
Vec InWorld(Vec k, double facing, Vec stage) {
  const double c = std::cos(facing), s = std::sin(facing);
  return {k.x * c + k.z * s + stage.x, k.y + stage.y, -k.x * s + k.z * c + stage.z};
}

// Facing and stage point of the default world: caster 0 at (0, 0, 20), the
// battle centre where the scripted models put it.
void Staging(double* facing, Vec* stage) {
  const host::SceneWorld defaults;
  const double cx = defaults.centre[0], cz = defaults.centre[2];
  double a = 1.5 * kPiDouble - std::atan2(cz - 20.0, cx - 0.0);
  if (a > kPiDouble) a -= 2 * kPiDouble;
  if (a < -kPiDouble) a += 2 * kPiDouble;
  *facing = a;
  // (0, 0, 47.6459) turned by the facing, added to the centre.
  *stage = {cx + 47.6459 * std::sin(a), 0.0, cz + 47.6459 * std::cos(a)};
}

void ExpectNear(const float* got, Vec want, double tol, const std::string& what) {
  EXPECT_NEAR(got[0], want.x, tol) << what;
  EXPECT_NEAR(got[1], want.y, tol) << what;
  EXPECT_NEAR(got[2], want.z, tol) << what;
}

class Playthrough : public ::testing::TestWithParam<int> {};

TEST_P(Playthrough, FollowsTheTimelineAndLeavesNothingBehind) {
  const int n = GetParam();
  Host307 h(n);
  ASSERT_NE(h.plugin, nullptr);
  const Played run = PlayOn(*h.plugin, *h.host);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  for (const std::string& f : run.result.failures) ADD_FAILURE() << f;
  const int s = run.start;
  ASSERT_GT(s, 0);

  // The script runs 819 frames: the camera is written on frames 0 to 818,
  // the end is reported after that.
  const auto points = h.Calls("CameraSetPoint", s);
  ASSERT_FALSE(points.empty());
  EXPECT_EQ(points.front().first, 0);
  EXPECT_EQ(points.back().first, 818);
  EXPECT_GE(run.result.end_frame - s, 819);
  EXPECT_GE(run.result.finished_reports, 1);

  // Sounds 0, 1 and 2 of the cue package at 24, 213 and 499, volume 64,
  // pitch 256.
  const auto sounds = h.Calls("SoundPlay", s);
  ASSERT_EQ(sounds.size(), 3u);
  const int sound_frames[3] = {24, 213, 499};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(sounds[k].first, sound_frames[k]);
    EXPECT_EQ(sounds[k].second->Words()[0], Item(run.cue, 6, k));
    EXPECT_EQ(sounds[k].second->Words()[1], 64u);
    EXPECT_EQ(sounds[k].second->Words()[2], 256u);
  }
  // Cue item 0 into host slot (7, 0) at 0 and (7, 1) at 499.
  const auto& installs = h.host->Get<host::Resources>().installs;
  ASSERT_EQ(installs.size(), 2u);
  EXPECT_EQ(installs[0].frame - s, 0);
  EXPECT_EQ(installs[1].frame - s, 499);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(installs[k].table, 7);
    EXPECT_EQ(installs[k].slot, k);
    EXPECT_EQ(installs[k].item, Item(run.cue, 9, 0));
  }
  // The cue package is loaded in stages: 0-1 at 61, 2-3 at 64, 4 at 395, 5-8 at 649.
  std::vector<std::tuple<int, int, int>> cue_loads;
  for (const host::ResourceLoad& l : h.host->Get<host::Resources>().loads)
    if (l.package == run.cue) cue_loads.push_back({l.frame - s, l.first, l.last});
  const std::vector<std::tuple<int, int, int>> want_loads = {{61, 0, 1}, {64, 2, 3}, {395, 4, 4}, {649, 5, 8}};
  EXPECT_EQ(cue_loads, want_loads);
  // The script polls the loads at 64, 84, 415 and 697.
  std::vector<int> polls;
  for (const auto& [f, e] : h.Calls("ResourceGroupBusy2", s)) polls.push_back(f);
  EXPECT_EQ(polls, (std::vector<int>{64, 84, 415, 697}));

  // Frame 138: the flash (full-screen fade), the value fade (its first value
  // 100 after its 3-frame delay), the shake and programs 6 and 12.
  const auto rects = h.Calls("ScreenFadeRect", s);
  ASSERT_FALSE(rects.empty());
  EXPECT_EQ(rects.front().first, 138);
  int first_100 = -1;
  for (const auto& [f, e] : h.Calls("EffectScalarSet", s))
    if (e->Words()[0] == 100u && first_100 < 0) first_100 = f;
  EXPECT_EQ(first_100, 141);
  int first_shake = -1;
  for (const auto& [f, e] : h.Calls("ScreenShakeSet", s))
    if ((e->Words()[0] != 0 || e->Words()[1] != 0) && first_shake < 0) first_shake = f;
  EXPECT_EQ(first_shake, 138);
  std::map<int, std::vector<int>> started;  // program -> start frames
  for (const host::PppInstanceInfo& i : h.host->Get<host::Particles>().Instances())
    started[i.program_index].push_back(i.start_frame - s);
  EXPECT_EQ(started[6], std::vector<int>{138});
  EXPECT_EQ(started[12], std::vector<int>{138});
  EXPECT_EQ(started[7], std::vector<int>{24});
  EXPECT_EQ(started[11], (std::vector<int>{64, 64}));
  EXPECT_EQ(started[1], (std::vector<int>{110, 110}));
  EXPECT_EQ(started[4], std::vector<int>{621});
  const int lifted = n;  // every target the host names
  EXPECT_EQ(started[13].size(), static_cast<size_t>(lifted));

  // The camera at the one-key frames, from the camera table.
  double facing;
  Vec stage;
  Staging(&facing, &stage);
  const struct {
    int frame;
    Vec eye, look;
    float fov;
  } keys[] = {
      {.frame = 449, .eye = {-41.126, -0.83, 15.946}, .look = {-36.321, -8.307, 6.734}, .fov = 414.0f},
      {.frame = 621, .eye = {-34.972, -2.0, 37.781}, .look = {-13.496, -88.901, -78.108}, .fov = 484.0f},
  };
  for (const auto& k : keys) {
    const host::CameraPose& p = run.poses.at(s + k.frame);
    ExpectNear(p.eye, InWorld(k.eye, facing, stage), 2e-3, "eye at " + std::to_string(k.frame));
    ExpectNear(p.look, InWorld(k.look, facing, stage), 2e-3, "target at " + std::to_string(k.frame));
    EXPECT_FLOAT_EQ(p.projection, k.fov);
  }
  EXPECT_NEAR(run.poses.at(s + 449).roll, -0.4276f, 1e-6);
  // Frame 697: the target key takes x and z of the targets' centre (where
  // the host reports the lifted targets, the places they drop from) turned
  // into the placement frame without its translation, and keeps its height
  // -41; the camera adds the stage point back.
  {
    double cx = 0, cz = 0;
    int dropped = 0;
    for (const auto& [f, e] : h.Calls("SoundPlayAt", s)) {
      const std::vector<float> p = e->Floats("position");
      ASSERT_EQ(p.size(), 4u) << e->Json();
      cx += p[0];
      cz += p[2];
      ++dropped;
    }
    ASSERT_EQ(dropped, n);
    const host::CameraPose& p = run.poses.at(s + 697);
    EXPECT_NEAR(p.look[0], cx / dropped + stage.x, 2e-3);
    EXPECT_NEAR(p.look[1], stage.y - 41.0, 2e-3);
    EXPECT_NEAR(p.look[2], cz / dropped + stage.z, 2e-3);
  }

  // One landing hit per target (mode 2), each with its reaction and sound,
  // the first 48 frames after the drop at 697 begins.
  std::map<uint32_t, int> hits;
  int first_hit = -1;
  for (const auto& [f, e] : h.Calls("BattleHit", s)) {
    ++hits[e->Words()[1]];
    EXPECT_EQ(e->Words()[0], 0u);
    EXPECT_EQ(e->Words()[2], 2u);
    if (first_hit < 0) first_hit = f;
  }
  EXPECT_EQ(hits.size(), static_cast<size_t>(lifted));
  for (const auto& [id, count] : hits) EXPECT_EQ(count, 1) << "target " << id;
  EXPECT_EQ(first_hit, 697 + 48);
  EXPECT_EQ(h.Calls("SoundPlayAt", s).size(), static_cast<size_t>(lifted));

  // Visibility restored (the end checks of check_restored), every instance
  // released, the caster's and the targets' matrices given back.
  EXPECT_EQ(run.result.instances_started, run.result.instances_released);
  const auto attaches = h.Calls("ActorAttachMatrix", s);
  int detached = 0;
  for (const auto& [f, e] : attaches) detached += e->Words()[1] == 0 ? 1 : 0;
  EXPECT_EQ(detached, 1 + lifted);
  EXPECT_EQ(h.host->Get<host::Scene>().region_boxes, 1);
}

INSTANTIATE_TEST_SUITE_P(Targets, Playthrough, ::testing::Values(1, 3, 8, 9, 32));

double Wrapped(double a) { return a > kPiDouble ? a - 2 * kPiDouble : a < -kPiDouble ? a + 2 * kPiDouble : a; }

// The region box: the identity turned by the angle vector (0, facing - 100
// degrees, 0) through the host, its translation a tenth of the point 70
// degrees round from the facing, then transposed: the matrix the host is
// given carries the turn (rows (c 0 s) (0 1 0) (-s 0 c) of the transpose,
// row vectors) and the tenth of the point in its fourth column.
TEST(RegionBox, TurnedByTheFacingLessAHundredDegrees) {
  Host307 h(3);
  ASSERT_NE(h.plugin, nullptr);
  const Played run = PlayOn(*h.plugin, *h.host);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  double facing;
  Vec stage;
  Staging(&facing, &stage);
  const double a2 = Wrapped(facing - 1.7453293);
  const Vec p = InWorld({23.4334, 0.0, -7.58119}, Wrapped(facing - 1.2217306), stage);

  const auto turns = h.host->CallsTo("MatRotateAngles");
  ASSERT_EQ(turns.size(), 1u);
  const std::vector<float> angles = turns[0]->Floats("angles");
  ASSERT_EQ(angles.size(), 4u);
  EXPECT_EQ(angles[0], 0.0f);
  EXPECT_NEAR(angles[1], a2, 1e-5);
  EXPECT_EQ(angles[2], 0.0f);

  const auto boxes = h.host->CallsTo("RegionBoxUpdate");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->Int("flags"), 0x3900);
  const std::vector<float> m = boxes[0]->Floats("m");
  ASSERT_EQ(m.size(), 16u);
  const double c = std::cos(a2), sn = std::sin(a2);
  const double want[16] = {c, 0, sn, 0.1 * p.x, 0, 1, 0, 0.1 * p.y, -sn, 0, c, 0.1 * p.z, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], want[i], 1e-4) << i;
}

// The shards: held (all 18 meshes drawn at the cloud's place), flying, burst
// at frame 659 with each shard pushed out by a fifth of its centroid as the
// cloud turns it, then falling apart; released at 697.
TEST(Shards, HoldFlyBurstAndFall) {
  Host307 h(3);
  ASSERT_NE(h.plugin, nullptr);
  // An identity view, so the world-view matrix the shard draw hands over is
  // the shard's own matrix.
  h.host->Override<host::Routine::CameraGetViewMatrix>(
      [](const host::args::CameraGetViewMatrix& a) { a.out.Store(host::kIdentityMatrix); });
  struct Draw {
    int frame;
    uint32_t mesh;
    std::array<float, 16> m;
  };
  std::vector<Draw> draws;
  // The mesh source (its word 7 the mesh) and the draw record (the
  // world-view matrix at +32) of each build and update.
  auto capture = [&](uint32_t source, uint32_t params) {
    const auto* words = fxtest::Ptr<const uint32_t>(source);
    const auto* record = fxtest::Ptr<const uint8_t>(params);
    if (words == nullptr || record == nullptr) return;
    Draw d{h.host->frame(), words[7], {}};
    uint32_t wv;
    std::memcpy(&wv, record + 32, 4);
    std::memcpy(d.m.data(), fxtest::Ptr<const void>(wv), 64);
    draws.push_back(d);
  };
  h.host->Observe<host::Routine::PrimCacheBuildBlock>(
      [&](const host::args::PrimCacheBuildBlock& a) { capture(a.block, a.record); });
  h.host->Observe<host::Routine::PrimCacheUpdateMesh>(
      [&](const host::args::PrimCacheUpdateMesh& a) { capture(a.source.address(), a.params.address()); });
  const Played run = PlayOn(*h.plugin, *h.host);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  for (const std::string& f : run.result.failures) ADD_FAILURE() << f;
  const int s = run.start;
  const auto& meshes = h.host->Get<host::Particles>().ShardMeshes();
  std::map<int, std::vector<const Draw*>> by_frame;
  for (const Draw& d : draws) by_frame[d.frame - s].push_back(&d);
  ASSERT_FALSE(by_frame.empty());
  EXPECT_EQ(by_frame.begin()->first, 539);
  EXPECT_EQ(by_frame.rbegin()->first, 696);
  for (const auto& [f, list] : by_frame) {
    ASSERT_EQ(list.size(), 18u) << "frame " << f;
    for (int k = 0; k < 18; ++k)
      EXPECT_EQ(list[k]->mesh, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(meshes[k])));
  }
  auto same_place = [&](int f) {
    for (const Draw* d : by_frame[f])
      for (int a = 12; a < 15; ++a)
        if (std::fabs(d->m[a] - by_frame[f][0]->m[a]) > 1e-4) return false;
    return true;
  };
  // Held and flying: the shards' own angles are 0, so every shard sits on
  // the cloud's position.
  EXPECT_TRUE(same_place(539));
  EXPECT_TRUE(same_place(629));
  EXPECT_TRUE(same_place(640));
  // Flying: the cloud closes in on the raised gather point; its place moves.
  EXPECT_GT(std::fabs(by_frame[640][0]->m[13] - by_frame[630][0]->m[13]) +
                std::fabs(by_frame[640][0]->m[12] - by_frame[630][0]->m[12]),
            1.0);
  // The burst frame: shard k is pushed out by 0.2 x 0.045 x its centroid as
  // the cloud turns it (rows = the cloud's rows x 0.045); the last mesh has
  // no primitives, so its centroid is the origin and it marks the cloud.
  const auto& burst = by_frame[659];
  for (int k = 0; k < 18; ++k) {
    const std::array<double, 4> c = h.host->Get<host::Particles>().ShardCentroid(k);
    const auto& m = burst[k]->m;
    for (int a = 0; a < 3; ++a) {
      const double push = 0.2 * (c[0] * m[a] + c[1] * m[4 + a] + c[2] * m[8 + a]);
      EXPECT_NEAR(m[12 + a] - burst[17]->m[12 + a], push, 2e-3) << "shard " << k << " axis " << a;
    }
  }
  // Falling: the shards drop (y grows) and no longer share a place.
  EXPECT_FALSE(same_place(680));
  EXPECT_GT(by_frame[690][3]->m[13], by_frame[670][3]->m[13]);
  // Reactions on every target at the burst; the meshes released at 697.
  int reactions_at_burst = 0;
  for (const auto& [f, e] : h.Calls("CharacterPlayHitReaction", s)) reactions_at_burst += f == 659 ? 1 : 0;
  EXPECT_EQ(reactions_at_burst, 3);
  int releases = 0;
  for (const auto& [f, e] : h.Calls("PrimCacheRelease", s)) releases += f == 697 ? 1 : 0;
  EXPECT_EQ(releases, 18);
}

// The frame-213 target keys: every play starts from the stored keys, so two
// plays with the same scene in one load see the same camera; the scene's
// change is relative to a play without one.
TEST(SceneKeys, EveryPlayStartsFromTheStoredKeys) {
  Host307 h(3);
  ASSERT_NE(h.plugin, nullptr);
  int32_t scene = 0x1230000;
  h.host->Override<host::Routine::BattleGetSceneId>([&scene](const auto&) { return scene; });
  std::vector<Played> runs;
  for (int32_t id : {0x1230000, 0x24e0001, 0x24e0001, 0x24e0004}) {
    scene = id;
    runs.push_back(PlayOn(*h.plugin, *h.host));
    ASSERT_EQ(runs.back().result.status, host::kEnded) << runs.back().result.message;
  }
  auto look_y = [&](int r, int frame) { return runs[r].poses.at(runs[r].start + frame).look[1]; };
  // The path stands on key j + 1 (j = 1 to 3) on frame 212 + 30 j; keys 2, 3
  // and 4 of a 0x24e scene move by -5, 0 and +5; scene 0x24e0004 moves every
  // key by +10, so the whole path is 10 lower.
  const float change[3] = {-5.0f, 0.0f, 5.0f};
  for (int j = 1; j <= 3; ++j) {
    const int f = 212 + 30 * j;
    EXPECT_NEAR(look_y(1, f) - look_y(0, f), change[j - 1], 1e-3) << "key " << j + 1;
  }
  for (int f = 213; f < 335; ++f) EXPECT_NEAR(look_y(3, f) - look_y(0, f), 10.0f, 1e-3) << "frame " << f;
  for (int f = 213; f < 335; ++f) EXPECT_EQ(look_y(2, f), look_y(1, f)) << "frame " << f;
}

// The shared object and the DLL make the same calls with the same values.
TEST(SameTrace, SharedObjectAndDll) {
  host::TraceTape traces[2];
  for (int dll = 0; dll < 2; ++dll) {
    Host307 h(3, dll == 1);
    ASSERT_NE(h.plugin, nullptr);
    const Played run = PlayOn(*h.plugin, *h.host);
    ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
    traces[dll] = h.host->Tape();
  }
  EXPECT_TRUE(fxtest::SameTrace(traces[0], traces[1]));
}

}  // namespace

namespace {

// The timeline counts its waits by the host's frame step, the beam's flight by
// frames: whatever the step, the effect ends with every program released,
// and the ring is swapped once, after the impact made it or in its place.
TEST(FrameStep, EveryStepEndsWithTheRingSwappedOnce) {
  for (int step : {1, 2, 3, 19, 20, 21, 40, 100}) {
    fxtest::PlayRequest rq{.plugin = "spell_0307", .world = WorldOf(3)};
    rq.world.effect.frame_step = step;
    rq.extra_frames = 2;
    const fxtest::Played p = fxtest::PlayPlugin(rq);
    ASSERT_EQ(p.result.status, host::kEnded) << "step " << step << ": " << p.result.message;
    EXPECT_EQ(p.result.instances_started, p.result.instances_released) << "step " << step;
    const std::vector<int> grow = fxtest::ProgramStarts(p.H(), 3), swapped = fxtest::ProgramStarts(p.H(), 4);
    ASSERT_EQ(swapped.size(), 1u) << "step " << step;
    EXPECT_LE(grow.size(), 1u) << "step " << step;
    if (!grow.empty()) {
      EXPECT_LE(grow[0], swapped[0]) << "step " << step;
    }
    EXPECT_EQ(fxtest::ProgramReleases(p.H(), 4).size(), 1u) << "step " << step;
  }
}

}  // namespace
