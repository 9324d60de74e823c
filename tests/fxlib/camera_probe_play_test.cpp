// The camera test plug-in played through the host from start to end in both
// builds: its script's host actions land on the frames of its timeline, the
// camera follows the path, orbit and curves it was given (checked against
// values worked out from the key formulas), the fades and shakes reach their
// targets on the right frames, everything it changed is given back, and the
// shared object and the DLL make the same calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "frame/fmath.h"
#include "host/host.h"
#include "tests/common/play.h"

namespace fxtest {
namespace {

struct CameraRun {
  host::PlayResult result;
  host::TraceTape trace;
  std::vector<std::string> findings, ppp_left;
  host::World world;
  std::map<int, host::CameraPose> poses;             // the battle camera at the end of each frame
  std::map<int, std::pair<float, float>> shakes;     // the screen shake of each frame
  std::vector<std::pair<int, std::string>> calls;    // (frame, "Name args") of the calls followed
  std::map<std::string, std::vector<int>> frames;    // routine -> frames of its calls
  std::vector<std::vector<float>> fade_rects;        // ScreenFadeRect's colours
};

// Loaded in frame 2 (the group is busy for 2 frames, the load state comes at
// once): the timeline runs from frame 3. Motion 31 of the caster's list
// runs 10 frames, so the script's end at +37 ends the timeline.
constexpr int kStart = 3;

CameraRun Play(bool dll) {
  CameraRun run;
  PlayRequest rq{.plugin = "fx_camera_probe", .dll = dll, .extra_frames = 1};
  rq.world.characters.motion_frames_by_motion[31] = 10;
  rq.world.characters.check_restored = true;
  Played p = PlayPlugin(rq);
  if (p.host == nullptr) return run;
  host::HostCore& h = p.H();
  run.result = p.result;
  run.trace = p.Tape();
  run.findings = h.Findings();
  h.Get<host::Particles>().Leftovers(run.ppp_left);
  run.world = h.world();
  for (int f = 0; f <= run.result.end_frame + 1; ++f) {
    run.poses[f] = h.Get<host::Cameras>().At(f);
    run.shakes[f] = h.Get<host::Cameras>().ShakeAt(f);
  }
  for (const host::Event& e : h.Events()) {
    if (e.kind != host::Event::HostCall) continue;
    std::string name(e.Name());
    run.frames[name].push_back(e.frame - kStart);
    if (name == "ScreenFadeRect") {
      std::vector<float> c(4);
      std::memcpy(c.data(), e.Words().data(), 16);
      run.fade_rects.push_back(c);
    }
    for (const char* follow : {"SoundPlay", "EffectScalarSet", "SceneSetDistance", "SceneFlagsSet", "SceneFlagsClear",
                               "CharacterStartMotion", "CharacterSetState", "CharacterSetVisible",
                               "ActorSetColorScale", "CharacterFade", "ActorAttachMatrix", "PppInstanceRelease",
                               "ResourceItemInstall", "SoundBankLoad", "SoundGroupStop", "EffectReportFinished"})
      if (name == follow) run.calls.push_back({e.frame - kStart, name + e.Json()});
  }
  return run;
}

// The key curve as its formula reads, in doubles.
double Curve(const std::vector<double>& k, double t) {
  const int n = static_cast<int>(k.size());
  const int i = static_cast<int>(t);
  const double d = t - i;
  double a = k[i], b = i == n - 1 ? a : k[i + 1];
  if (d < 0.5) {
    if (i > 0) a += ((k[i - 1] + b) * 0.5 - a) * (0.5 - d) / 1.51;
  } else {
    const int j = i < n - 2 ? i + 2 : n - 1;
    b += ((k[j] + a) * 0.5 - b) * (d - 0.499999) / 1.51;
  }
  return a + (b - a) * d;
}

class CameraProbePlay : public ::testing::TestWithParam<bool> {};

TEST_P(CameraProbePlay, FollowsItsScriptAndGivesEverythingBack) {
  CameraRun run = Play(GetParam());
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  EXPECT_TRUE(run.findings.empty()) << run.findings.front();
  EXPECT_TRUE(run.ppp_left.empty()) << run.ppp_left.front();
  EXPECT_EQ(run.result.end_frame, kStart + 37);

  // Host actions by frame (+0 is the first timeline pass).
  const std::vector<std::pair<int, std::string>> expect = {
      {-1, "SceneFlagsSet[4]"},  // loaded in the frame before the first timeline pass
      {0, "SoundPlay[\"img\",64,256]"},
      {0, "EffectScalarSet[20]"},
      {0, "SceneSetDistance[0,65536]"},
      {0, "SceneFlagsSet[1]"},
      {0, "CharacterStartMotion[0,30]"},
      {8, "CharacterStartMotion[0,31]"},
      {18, "CharacterSetState[0,0]"},
      {23, "ActorAttachMatrix[\"actor:0\",\"img\"]"},
      {23, "ActorSetColorScale[\"actor:1\",0.5,0.5,0.5,10]"},
      {23, "CharacterSetVisible[1,0]"},
      {23, "CharacterFade[0,0.5,10]"},
      {23, "ResourceItemInstall[7,1,\"item:9.0\"]"},
      {23, "SoundBankLoad[\"img\",0,1]"},
      {23, "EffectScalarSet[0]"},  // the level fade, a task after the timeline's
      {24, "EffectScalarSet[20]"},
      {24, "PppInstanceRelease[\"img\"]"},  // B has ended by itself
      {25, "EffectScalarSet[40]"},
      {26, "EffectScalarSet[60]"},
      {27, "PppInstanceRelease[\"img\"]"},  // A released by the script; B's release does nothing
      {27, "ActorSetColorScale[\"actor:1\",1,1,1,0]"},
      {27, "CharacterSetVisible[1,1]"},
      {27, "CharacterFade[0,1,0]"},
      {27, "SceneFlagsClear[1]"},
      {27, "SoundGroupStop[1]"},
      {27, "ActorAttachMatrix[\"actor:0\",0]"},
      {37, "EffectReportFinished[4096]"},
      {38, "EffectReportFinished[4096]"},
      {38, "SceneFlagsClear[4]"},  // the end routine
      {38, "EffectScalarSet[0]"}};
  EXPECT_EQ(run.calls, expect);

  auto pose = [&](int at) { return run.poses.at(kStart + at); };
  // The eye path: three keys on a line along x, 5 frames per key, one step
  // per frame from +0 (t = 0.2 (f + 1)); straight between the first keys,
  // pulled in the last stretch, exactly on the last key at +14.
  const std::vector<double> xs = {0, 50, 100};
  for (int f : {0, 1, 4, 7, 9, 12}) {
    EXPECT_NEAR(pose(f).eye[0], Curve(xs, 0.2 * (f + 1)), 2e-3) << f;
    EXPECT_EQ(pose(f).eye[1], -60.0f);
    EXPECT_EQ(pose(f).eye[2], -300.0f);
  }
  EXPECT_NEAR(pose(1).eye[0], 20.0f, 1e-4);
  EXPECT_NEAR(pose(7).eye[0], 79.0066, 1e-3);
  EXPECT_EQ(pose(14).eye[0], 100.0f);
  for (int f = 0; f <= 37; ++f) {
    EXPECT_EQ(pose(f).look[1], -30.0f) << f;
    EXPECT_EQ(pose(f).look[2], 0.0f) << f;
  }
  // The orbit about the look-at point (0, -30, 0) at distance -300, the
  // angle about y from 0 to pi/2 over 8 frames from +15; the projection
  // value from 1024 to 512 over the same frames.
  const std::vector<double> ay = {0.0, kPiDouble / 2}, fov = {1024, 512};
  for (int k = 1; k <= 7; ++k) {
    const double a = Curve(ay, 0.25 * k);
    EXPECT_NEAR(pose(14 + k).eye[0], -300.0 * std::sin(a), 2e-3) << k;
    EXPECT_NEAR(pose(14 + k).eye[1], -30.0f, 1e-4) << k;
    EXPECT_NEAR(pose(14 + k).eye[2], -300.0 * std::cos(a), 2e-3) << k;
    EXPECT_NEAR(pose(14 + k).projection, Curve(fov, 0.25 * k), 1e-2) << k;
  }
  EXPECT_NEAR(pose(15).eye[0], -300.0 * std::sin(kPiDouble / 8), 1e-3);
  EXPECT_EQ(pose(15).projection, 896.0f);
  EXPECT_NEAR(pose(22).eye[0], -300.0f, 1e-3);
  EXPECT_NEAR(pose(22).eye[2], 0.0f, 1e-3);
  EXPECT_EQ(pose(22).projection, 512.0f);
  // The camera shake moves the eye from +23 to +26 and leaves it there.
  EXPECT_NE(pose(23).eye[0], pose(22).eye[0]);
  EXPECT_EQ(pose(27).eye[0], pose(26).eye[0]);
  EXPECT_EQ(pose(36).eye[2], pose(26).eye[2]);
  // The roll curve from +27: 0 to 0.25 over 8 frames.
  EXPECT_EQ(pose(26).roll, 0.0f);
  EXPECT_NEAR(pose(28).roll, 0.125f, 1e-5);
  EXPECT_NEAR(pose(30).roll, 0.25 - 0.125 / 3.02, 1e-5);
  EXPECT_EQ(pose(34).roll, 0.25f);

  // The flash: 4 frames from +15 with the alpha falling by quarters, the
  // end colour held once; the screen shake of 4 alternating for 5 frames;
  // the zoom drawn on 9 frames (6 + 1, then 2 fading).
  EXPECT_EQ(run.frames["ScreenFadeRect"], (std::vector<int>{15, 16, 17, 18, 19}));
  const std::vector<float> alphas = {0.75f, 0.5f, 0.25f, 0.0f, 0.0f};
  for (size_t i = 0; i < alphas.size(); ++i) EXPECT_EQ(run.fade_rects[i][3], alphas[i]) << i;
  for (int k = 0; k < 5; ++k) EXPECT_NEAR(run.shakes[kStart + 15 + k].first, k % 2 == 0 ? -4.0f : 4.0f, 1e-5) << k;
  EXPECT_EQ(run.shakes[kStart + 20].first, 0.0f);
  EXPECT_EQ(run.frames["ScreenPassBegin"], (std::vector<int>{15, 16, 17, 18, 19, 20, 21, 22, 23}));

  // What it changed is given back.
  EXPECT_EQ(run.world.characters.visible[1], 1);
  for (float c : run.world.camera.color_scale) EXPECT_EQ(c, 1.0f);
  EXPECT_EQ(run.world.scene.color_factors[0], 1.0f);
  EXPECT_EQ(run.world.scene.flags & 4u, 0u);
  EXPECT_EQ(run.result.instances_started, 2);
  EXPECT_EQ(run.result.instances_released, 2);
}

INSTANTIATE_TEST_SUITE_P(Builds, CameraProbePlay, ::testing::Values(false, true), BuildName);

TEST(CameraProbeTrace, SharedObjectAndDllMakeTheSameCalls) {
  CameraRun so = Play(false), dll = Play(true);
  EXPECT_TRUE(fxtest::SameTrace(so.trace, dll.trace));
}

}  // namespace
}  // namespace fxtest
