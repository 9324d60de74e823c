// Effects 0563 and 0612 played through the test host with 1, 3, 8 and 32
// targets, checked against their timelines (frames counted from the first
// run of the timeline task): sounds, the hit reactions, the model carried,
// thrown, shattered and removed, one hit per target on the last of its
// three programs, the region box, the end after the last instance; the
// part centres against the host's meshes; the eye keys of the throw in the
// battle setting that lowers them, over two plays in one load; the shared
// object's trace against the DLL's for every plug-in of the family.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "family_members.h"  // fxtest::kFamilyMembers, from the build
#include "host/host.h"
#include "tests/common/play.h"

namespace {

struct Member {
  const char* plugin;
  std::vector<int> sounds;        // frames of the cue package's sounds
  std::vector<int> reactions;     // frames of the targets' hit reactions
  // Carried for 91 frames from the start native, thrown for 30: the
  // shatter comes in the 30th thrown frame.
  int carried, thrown, shattered, removed, end;
  int region;                     // frame of the region box (-1: during the set-up)
  int throw_eye;                  // frame of the one-key eye of the throw
};

const Member kMembers[] = {
    {"spell_0563", {24, 238, 322}, {138, 482}, 362, 453, 482, 521, 621, 130, 444},
    {"spell_0612", {0}, {160}, 40, 131, 160, 198, 298, -1, 122},
};

// The first run of the timeline task: the frame after the manager's set-up.
int StartOf(const host::HostCore& h, size_t first_event = 0) {
  for (size_t i = first_event; i < h.Events().size(); ++i)
    if (h.Events()[i].Is(host::Routine::PppManagerInit)) return h.Events()[i].frame + 1;
  return -1;
}

std::vector<int> FramesFrom(const host::HostCore& h, const char* routine, int start) {
  std::vector<int> out;
  for (int f : h.FramesOf(routine)) out.push_back(f - start);
  return out;
}

host::World WorldOf(int targets) {
  host::World w = fxtest::WorldWithTargets(targets);
  w.characters.check_restored = true;
  return w;
}

struct Case {
  const Member* member;
  int targets;
};

class Playthrough : public ::testing::TestWithParam<Case> {};

TEST_P(Playthrough, FollowsTheTimelineAndLeavesNothingBehind) {
  const Member& m = *GetParam().member;
  const int n = GetParam().targets;
  fxtest::PlayRequest rq{.plugin = m.plugin, .world = WorldOf(n)};
  rq.extra_frames = 2;
  const fxtest::Played p = fxtest::PlayPlugin(rq);
  ASSERT_EQ(p.result.status, host::kEnded) << p.result.message;
  for (const std::string& f : p.result.failures) ADD_FAILURE() << f;
  const host::HostCore& h = p.H();
  const int s = StartOf(h);
  ASSERT_GT(s, 0);

  EXPECT_EQ(FramesFrom(h, "SoundPlay", s), m.sounds);
  // Each reaction frame gives every target its (6, 1) reaction once.
  std::map<int, std::map<int32_t, int>> reactions;
  for (const host::Event* e : h.CallsTo("CharacterPlayHitReaction")) {
    EXPECT_EQ(e->Int(1), 6);
    EXPECT_EQ(e->Int(2), 1);
    ++reactions[e->frame - s][e->Int(0)];
  }
  ASSERT_EQ(reactions.size(), m.reactions.size());
  for (int f : m.reactions) {
    EXPECT_EQ(reactions[f].size(), static_cast<size_t>(n)) << "frame " << f;
    for (const auto& [id, count] : reactions[f]) EXPECT_EQ(count, 1) << "target " << id << " at " << f;
  }

  // The model: 18 parts built in its first frame, then updated and drawn on
  // every frame until the stop releases the 18 cached parts.
  const std::vector<int> builds = FramesFrom(h, "PrimCacheBuildBlock", s);
  ASSERT_EQ(builds.size(), 18u);
  for (int f : builds) EXPECT_EQ(f, m.carried);
  std::map<int, int> draws;
  for (int f : FramesFrom(h, "PrimCacheDrawBlock", s)) ++draws[f];
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws.begin()->first, m.carried + 1);
  EXPECT_EQ(draws.rbegin()->first, m.removed - 1);
  for (const auto& [f, count] : draws) EXPECT_EQ(count, 18) << "frame " << f;
  int released = 0;
  for (int f : FramesFrom(h, "PrimCacheRelease", s)) released += f == m.removed ? 1 : 0;
  EXPECT_EQ(released, 18);
  // The shatter starts the glow (program 8); the stop drops it and the
  // impact (program 5).
  const std::vector<int> glow = fxtest::ProgramStarts(h, 8);
  ASSERT_EQ(glow.size(), 1u);
  EXPECT_EQ(glow[0] - s, m.shattered);
  EXPECT_EQ(fxtest::ProgramReleases(h, 8)[0] - s, m.removed);
  EXPECT_EQ(fxtest::ProgramReleases(h, 5)[0] - s, m.removed);

  // Three programs 9 per target at the stop; the hit delays come from the
  // host's random integers (a first delay below 5, then 5 to 14 more per
  // program), and each target is hit once, when its third program starts.
  EXPECT_EQ(fxtest::ProgramStarts(h, 9), std::vector<int>(3 * n, s + m.removed));
  std::vector<int32_t> randoms;
  for (const host::Event* e : h.CallsTo("RandomInt"))
    if (e->frame - s == m.removed) randoms.push_back(e->RetInt());
  ASSERT_EQ(randoms.size(), static_cast<size_t>(4 * n));
  std::map<int32_t, std::vector<int>> hits;
  for (const host::Event* e : h.CallsTo("BattleHit")) hits[e->Int(1)].push_back(e->frame - s);
  ASSERT_EQ(hits.size(), static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    const int32_t* r = &randoms[4 * k];
    const int third = static_cast<int>(static_cast<uint32_t>(r[0]) % 5 + 10 + static_cast<uint32_t>(r[1]) % 10 +
                                       static_cast<uint32_t>(r[2]) % 10);
    EXPECT_EQ(hits[k + 1], std::vector<int>{m.removed + third}) << "target " << k + 1;
  }

  // One region box with flags 0x3A00: on end-watch call 130, or in the set-up.
  const auto boxes = h.CallsTo("RegionBoxUpdate");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->Int("flags"), 0x3a00);
  if (m.region >= 0) {
    EXPECT_EQ(boxes[0]->frame - s, m.region);
  } else {
    EXPECT_LT(boxes[0]->frame - s, 0);
  }

  // The main script ends at its last frame; the end is reported once no
  // instance is live, every instance released and the caster given back.
  const host::Lifecycle& life = h.Get<host::Lifecycle>();
  EXPECT_GE(life.first_finished_frame - s, m.end);
  EXPECT_GE(life.first_finished_frame, fxtest::LastRelease(h));
  EXPECT_EQ(p.result.instances_started, p.result.instances_released);
  int detached = 0;
  for (const host::Event* e : h.CallsTo("ActorAttachMatrix")) detached += e->Word(1) == 0 ? 1 : 0;
  EXPECT_EQ(detached, 1);
}

std::vector<Case> Cases() {
  std::vector<Case> out;
  for (const Member& m : kMembers)
    for (int n : {1, 3, 8, 32}) out.push_back({&m, n});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Members, Playthrough, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.member->plugin) + "_" + std::to_string(info.param.targets);
                         });

// The part matrices with an identity view: carried, the model turns 0.1
// degree a frame; thrown, 5 degrees; at the shatter each part is pushed out
// by a fifth of its centre (the host's own mean of its mesh's face centres)
// as the 0.045-scaled model turns it. Entry 8 of the list names the mesh
// without faces (the host's last), whose centre is the origin.
TEST(Parts, CarryThrowAndShatterAboutTheHostsCentres) {
  fxtest::PlayRequest rq{.plugin = "spell_0563", .world = WorldOf(3)};
  struct Draw {
    int frame;
    std::vector<float> m;
  };
  auto draws = std::make_shared<std::vector<Draw>>();
  rq.setup = [draws](host::HostCore& h) {
    h.Override<host::Routine::CameraGetViewMatrix>(
        [](const host::args::CameraGetViewMatrix& a) { a.out.Store(host::kIdentityMatrix); });
    auto capture = [draws, &h](uint32_t params) {
      const auto* record = fxtest::Ptr<const uint8_t>(params);
      uint32_t wv;
      std::memcpy(&wv, record + 32, 4);
      Draw d{h.frame(), std::vector<float>(16)};
      std::memcpy(d.m.data(), fxtest::Ptr<const void>(wv), 64);
      draws->push_back(d);
    };
    h.Observe<host::Routine::PrimCacheBuildBlock>([capture](const host::args::PrimCacheBuildBlock& a) { capture(a.record); });
    h.Observe<host::Routine::PrimCacheUpdateMesh>(
        [capture](const host::args::PrimCacheUpdateMesh& a) { capture(a.params.address()); });
  };
  const fxtest::Played p = fxtest::PlayPlugin(rq);
  ASSERT_EQ(p.result.status, host::kEnded) << p.result.message;
  const int s = StartOf(p.H());
  std::map<int, std::vector<const Draw*>> by_frame;
  for (const Draw& d : *draws) by_frame[d.frame - s].push_back(&d);
  ASSERT_EQ(by_frame.begin()->first, 362);
  const int shatter_frame = kMembers[0].shattered;
  // The angle the model's y row turned through since the frame before.
  auto turned = [&](int f) {
    const std::vector<float>& a = by_frame.at(f)[0]->m;
    const std::vector<float>& b = by_frame.at(f - 1)[0]->m;
    double dot = 0, la = 0, lb = 0;
    for (int c = 0; c < 3; ++c) {
      dot += a[4 + c] * b[4 + c];
      la += a[4 + c] * a[4 + c];
      lb += b[4 + c] * b[4 + c];
    }
    return std::acos(std::min(1.0, dot / std::sqrt(la * lb)));
  };
  EXPECT_NEAR(turned(400), 0.0017453, 2e-4);
  EXPECT_NEAR(turned(452), 0.0017453, 2e-4);
  EXPECT_NEAR(turned(453), 0.0872665, 1e-3);
  EXPECT_NEAR(turned(shatter_frame), 0.0872665, 1e-3);
  const host::Particles& particles = p.H().Get<host::Particles>();
  const auto& shatter = by_frame.at(shatter_frame);
  ASSERT_EQ(shatter.size(), 18u);
  for (int k = 0; k < 18; ++k) {
    // Entry k of the list at 0x220 names the host's mesh (k + 9) mod 18.
    const std::array<double, 4> c = particles.ShardCentroid((k + 9) % 18);
    const std::vector<float>& m = shatter[k]->m;
    for (int a = 0; a < 3; ++a) {
      const double push = 0.2 * (c[0] * m[a] + c[1] * m[4 + a] + c[2] * m[8 + a]);
      EXPECT_NEAR(m[12 + a] - shatter[8]->m[12 + a], push, 2e-3) << "part " << k << " axis " << a;
    }
  }
  // Apart: the parts fall (y grows) and spin on their own.
  EXPECT_GT(by_frame.at(510)[3]->m[13], by_frame.at(490)[3]->m[13]);
}

// The eye keys of the throw: lowered by 5 along the caster frame's z in
// battle setting 0x24A0000 only, and by the same 5 on a second play in the
// same load; every play has its box region (one host, one loaded plug-in; the start puts the start-up wait
// back, so that the second play reaches its set-up). The eye's z in the
// caster frame follows from its distance to the one-key target of that
// frame, (-13.4958, -88.9013, -78.108), the eye key's x and y being known.
TEST(SceneKeys, TheThrowEyeIsLoweredOncePerPlay) {
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.plugin);
    std::unique_ptr<host::Plugin> plugin = fxtest::OpenPlugin(m.plugin, false);
    ASSERT_NE(plugin, nullptr);
    host::World world = WorldOf(3);
    host::HostCore h(world);
    int32_t scene = 0;
    h.Override<host::Routine::BattleGetSceneId>([&scene](const auto&) { return scene; });
    std::vector<double> zs;
    for (int32_t id : {0x24a0000, 0x24a0000, 0x1230000, 0x24a0001}) {
      scene = id;
      host::Lifecycle& life = h.Get<host::Lifecycle>();
      life.load_request_frame = life.first_finished_frame = life.end_called_frame = -1;
      life.finished_reports = 0;
      h.Get<host::Resources>().group_busy_until.clear();
      const size_t first_event = h.Events().size();
      host::PlayOptions options;
      options.extra_frames = 2;
      const host::PlayResult result = host::Play(*plugin, h, options);
      ASSERT_EQ(result.status, host::kEnded) << result.message;
      const int s = StartOf(h, first_event);
      ASSERT_GT(s, 0);
      // Each play sets up its own box region (on its own end-watch call 130).
      std::vector<int> boxes;
      for (size_t i = first_event; i < h.Events().size(); ++i)
        if (h.Events()[i].Is(host::Routine::RegionBoxUpdate)) boxes.push_back(h.Events()[i].frame - s);
      ASSERT_EQ(boxes.size(), 1u) << "scene " << id;
      if (m.region >= 0) EXPECT_EQ(boxes[0], m.region) << "scene " << id;
      const host::CameraPose& pose = h.Get<host::Cameras>().At(s + m.throw_eye);
      const double ex = -34.972, ey = -2.0;
      const double tx = -13.4958, ty = -88.9013, tz = -78.108;
      double d2 = 0;
      for (int a = 0; a < 3; ++a) d2 += (pose.eye[a] - pose.look[a]) * (pose.eye[a] - pose.look[a]);
      const double rest = d2 - (ex - tx) * (ex - tx) - (ey - ty) * (ey - ty);
      ASSERT_GT(rest, 0.0);
      zs.push_back(tz + std::sqrt(rest));
    }
    EXPECT_NEAR(zs[0], 32.781, 1e-2);
    EXPECT_NEAR(zs[1], 32.781, 1e-2);
    EXPECT_NEAR(zs[2], 37.781, 1e-2);
    EXPECT_NEAR(zs[3], 37.781, 1e-2);
  }
}

// The shared object and the DLL make the same calls with the same values.
class SameTrace : public ::testing::TestWithParam<const char*> {};

TEST_P(SameTrace, SharedObjectAndDll) {
  host::TraceTape traces[2];
  for (int dll = 0; dll < 2; ++dll) {
    fxtest::PlayRequest rq{.plugin = GetParam(), .dll = dll == 1, .world = WorldOf(8)};
    fxtest::Played p = fxtest::PlayPlugin(rq);
    ASSERT_EQ(p.result.status, host::kEnded) << p.result.message;
    traces[dll] = p.CloseWithTape();
  }
  EXPECT_TRUE(fxtest::SameTrace(traces[0], traces[1]));
}

INSTANTIATE_TEST_SUITE_P(Members, SameTrace, ::testing::ValuesIn(fxtest::kFamilyMembers));

// Every plug-in of the family has its timeline above, but effect 0511, whose
// own staging is played in tests/spell_0511: a member added to the family
// without a timeline row fails here.
TEST(BreakingModelMembers, TimelinesNameTheFamily) {
  std::vector<std::string> want(fxtest::kFamilyMembers.begin(), fxtest::kFamilyMembers.end());
  std::erase(want, std::string("spell_0511"));
  std::vector<std::string> have;
  for (const Member& m : kMembers) have.push_back(m.plugin);
  std::sort(want.begin(), want.end());
  std::sort(have.begin(), have.end());
  EXPECT_EQ(have, want);
}

}  // namespace
