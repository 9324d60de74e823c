// spell_0601 played with 1, 3, 8 and 32 targets and with none: the camera
// shots the main program asks for, the target shown and filmed by the
// screen capture, the caster's last motion, both programs' end, the end
// routine's releases; the eye offset by scene; a pause in the aim's descent.
// Frames count from the first frame past the load gate (frame 0).
#include <map>

#include "tests/common/free_model_stage_fixture.h"

namespace stagetest {
namespace {

constexpr int32_t kSceneNearEye = 0x2050000;
constexpr int kTarget = 1;

// The frames of the timeline from the programs' waits.
struct Timeline {
  int bone_shot = CallsUntil(1.2f) + 1;             // camera step 70
  int capture = bone_shot + CallsUntil(2.0f);       // camera step 71's end
  int activate = CallsUntil(4.45f) + 1;             // main step 70, in the call after step 58's
  int last_motion = 178;                            // main step 71
  int main_end = last_motion + 126;                 // main step 10000
  int camera_end = main_end + 1;
};

// Offsets placed by the camera object in a frame, as VecTransform saw them.
bool Transformed(const StagePlay& p, int frame, std::vector<float> point) {
  for (const host::Event* e : p.Calls("VecTransform"))
    if (p.F(e) == frame && e->Floats("v") == point) return true;
  return false;
}

StagePlay Play0601(int targets, bool dll = false, std::function<void(host::World&)> world = nullptr) {
  StageSetup s;
  s.world = fxtest::WorldWithTargets(targets);
  s.world.battle.list11 = {1, 2, 40};
  if (world) world(s.world);
  return PlayStage("spell_0601", std::move(s), dll);
}

// CharacterSetVisible of one character: (frame, visible) in order.
std::vector<std::pair<int, int>> Visibility(const StagePlay& p, int character) {
  std::vector<std::pair<int, int>> out;
  for (const host::Event* e : p.CallsWith("CharacterSetVisible", static_cast<uint32_t>(character)))
    out.push_back({p.F(e), e->Int("visible")});
  return out;
}
using Pairs = std::vector<std::pair<int, int>>;

class Spell0601Play : public ::testing::TestWithParam<int> {};

TEST_P(Spell0601Play, FollowsItsTimelineToTheEnd) {
  const int targets = GetParam();
  const StagePlay p = Play0601(targets);
  egofam::ExpectCleanEnd(p.run);
  if (HasFatalFailure()) return;
  const Timeline t;
  EXPECT_TRUE(p.Calls("BattleHit").empty());

  // Camera step 60 in frame 0: the caster hidden, list 11 hidden, the dim.
  EXPECT_EQ(Visibility(p, 0), (Pairs{{0, 0}, {0, 1}}));
  EXPECT_EQ(p.FramesWith("BattleGetCharacterList", 11), (std::vector<int>{0}));
  for (int c : {2, 40}) EXPECT_EQ(Visibility(p, c), (Pairs{{0, 0}})) << c;
  EXPECT_EQ(p.FramesWith("CharacterSetMotionSpeed", 0), (std::vector<int>{0}));
  // Main steps 0 to 57 in frame 0: model A made, the caster shown on motion
  // 201, particle program 2 started.
  EXPECT_EQ(p.FramesWith("ObjectCreate", 12303), (std::vector<int>{0}));
  EXPECT_TRUE(p.CallsWith("ObjectCreate", 12304).empty());
  EXPECT_EQ(p.Starts(), (std::vector<std::pair<int, int>>{{0, 2}}));
  const uint32_t caster_actor = p.Named("actor:0");
  std::vector<std::pair<int, int>> caster_motions;
  for (const host::Event* e : p.CallsWith("ActorStartMotionInSet", caster_actor))
    caster_motions.push_back({p.F(e), e->Int("motion")});
  EXPECT_EQ(caster_motions, (std::vector<std::pair<int, int>>{{0, 201}, {t.last_motion, 200}}));

  // Camera step 70: the eye on the caster's bone; 71 two seconds later: the
  // target shown on motion 184 and the capture made.
  EXPECT_TRUE(Transformed(p, t.bone_shot, {30, -20, -80, 1}));
  EXPECT_FALSE(Transformed(p, t.bone_shot - 1, {30, -20, -80, 1}));
  EXPECT_EQ(p.FramesWith("CharacterStartMotion", kTarget), (std::vector<int>{t.capture}));
  EXPECT_EQ(Visibility(p, kTarget), (Pairs{{0, 0}, {t.capture, 1}}));
  auto creates = p.Calls("CaptureCreate");
  ASSERT_EQ(creates.size(), 1u);
  EXPECT_EQ(p.F(creates[0]), t.capture);
  EXPECT_EQ(creates[0]->Words(), (std::vector<uint32_t>{1, 1, 7}));
  std::vector<std::vector<uint32_t>> modes;
  for (const host::Event* e : p.Calls("CaptureSetMode")) modes.push_back(e->Words());
  EXPECT_EQ(modes, (std::vector<std::vector<uint32_t>>{{0, 1, 0}, {1, 1, 1}, {0, 1, 0}, {1, 0, 1}}));
  EXPECT_EQ(p.FramesOf("CaptureSetMode"), (std::vector<int>{t.capture, t.capture, t.capture + 80, t.capture + 80}));
  EXPECT_EQ(p.FramesOf("CaptureSetRegionEx"), (std::vector<int>{t.capture, t.capture}));
  EXPECT_EQ(p.FramesOf("CaptureSetRegion"), (std::vector<int>{t.capture, t.capture}));
  std::vector<std::pair<int, std::vector<uint32_t>>> fades;
  for (const host::Event* e : p.Calls("CaptureSetFade")) fades.push_back({p.F(e), e->Words()});
  EXPECT_EQ(fades, (std::vector<std::pair<int, std::vector<uint32_t>>>{{t.capture, {40, 20}}, {t.capture + 40, {0, 30}}}));
  EXPECT_EQ(p.FramesOf("CaptureDraw"), (std::vector<int>{t.capture + 80}));
  const uint32_t capture = p.Named("camera:capture.0");
  const std::vector<int> points = p.FramesWith("CameraSetPoint", static_cast<int32_t>(capture));
  ASSERT_EQ(points.size(), 160u);
  EXPECT_EQ(points.front(), t.capture);
  EXPECT_EQ(points.back(), t.capture + 79);

  // Main step 70 (camera step 80 in the next frame), then the caster's
  // motion 200 and the last shot, both programs' end 126 frames later.
  EXPECT_EQ(p.FramesWith("ModelActivate", static_cast<int32_t>(caster_actor)), (std::vector<int>{t.activate}));
  std::vector<std::pair<int, float>> projections;
  for (const host::Event* e : p.Calls("CameraSetProjection")) projections.push_back({p.F(e), e->Float("projection")});
  EXPECT_EQ(projections, (std::vector<std::pair<int, float>>{{0, 900.0f}, {t.last_motion + 1, 1024.0f}}));
  EXPECT_EQ(p.FramesOf("ScreenShakeSet"), (std::vector<int>{t.last_motion + 1}));
  EXPECT_EQ(p.FramesWith("ActorResetMotion", static_cast<int32_t>(caster_actor)), (std::vector<int>{t.main_end}));
  using S = StagePlay::Sound;
  EXPECT_EQ(p.SortedSounds(), (std::vector<S>{{0, 0, false}, {0, 1, false}, {t.last_motion, 2, false}}));
  EXPECT_EQ(p.F(p.run.result.end_frame), t.camera_end);

  // The end routine: the capture switched off, model A given back, both
  // matrices detached, the capture released, the caster's state.
  const int end = p.EndRoutine();
  EXPECT_EQ(p.FramesOf("SceneSetCapture"), (std::vector<int>{-p.run.load_frame, end}));
  EXPECT_EQ(p.FramesWith("ActorRestore", static_cast<int32_t>(p.Named("object:12303.0"))), (std::vector<int>{end}));
  std::vector<std::vector<uint32_t>> releases;
  for (const char* r : {"ExtraResourceRelease", "ExtraResourceReleasePart"})
    for (const host::Event* e : p.Calls(r)) releases.push_back(e->Words());
  EXPECT_EQ(releases, (std::vector<std::vector<uint32_t>>{{12303, 0}, {12303, 1}}));
  std::vector<uint32_t> detached;
  for (const host::Event* e : p.Calls("ActorAttachMatrix"))
    if (p.F(e) == end) {
      detached.push_back(e->Words().at(0));
      EXPECT_EQ(e->Words().at(1), 0u);
    }
  EXPECT_EQ(detached, (std::vector<uint32_t>{caster_actor, p.Named("actor:1")}));
  EXPECT_EQ(p.FramesOf("CaptureRelease"), (std::vector<int>{end}));
  EXPECT_EQ(p.FramesWith("CharacterSetState", 0), (std::vector<int>{end}));
}

INSTANTIATE_TEST_SUITE_P(Targets, Spell0601Play, ::testing::Values(1, 3, 8, 32));

// The camera program runs before the main program in every frame: the shot
// the main program writes plays in the next frame.
TEST(Spell0601Frame, CameraProgramRunsFirst) {
  const StagePlay p = Play0601(3);
  ASSERT_EQ(p.run.result.status, host::kEnded) << p.run.result.message;
  const auto& events = p.run.host->Events();
  const Timeline t;
  // In the frame of the caster's motion 200 the camera's calls come before it.
  int last_camera = -1, motion = -1;
  for (size_t i = 0; i < events.size(); ++i) {
    const host::Event& e = events[i];
    if (p.F(e.frame) != t.last_motion) continue;
    if (e.Is(host::Routine::CameraSetPoint)) last_camera = static_cast<int>(i);
    if (e.Is(host::Routine::ActorStartMotionInSet) && motion < 0) motion = static_cast<int>(i);
  }
  ASSERT_GE(motion, 0);
  EXPECT_LT(last_camera, motion);
}

// Camera step 60's eye offset: (30, -90, -70) in scene 0x2050000 only.
TEST(Spell0601Frame, EyeOffsetByScene) {
  for (int32_t scene : {kSceneNearEye, 0x2050001, 0}) {
    const StagePlay p = Play0601(1, false, [scene](host::World& w) { w.scene.scene_id = scene; });
    ASSERT_EQ(p.run.result.status, host::kEnded) << p.run.result.message;
    const bool near = scene == kSceneNearEye;
    EXPECT_EQ(Transformed(p, 0, {30, -90, -70, 1}), near) << scene;
    EXPECT_EQ(Transformed(p, 0, {30, -70, -200, 1}), !near) << scene;
  }
}

// The aim's y offsets by frame during camera steps 62 to 64.
std::map<int, float> AimDescent(const StagePlay& p) {
  std::map<int, float> out;
  for (const host::Event* e : p.Calls("VecTransform")) {
    const std::vector<float> v = e->Floats("v");
    if (v.size() == 4 && v[0] == 0.0f && v[2] == 0.0f && v[1] > 0.0f && v[1] <= 30.0f) out[p.F(e)] = v[1];
  }
  return out;
}

// A pause during camera step 64 holds the aim's descent, which goes on
// where it stopped; the timeline comes later by the paused frames.
TEST(Spell0601Frame, PauseHoldsTheDescent) {
  constexpr int kFrom = 10, kFrames = 5;
  std::map<int, float> a;
  int at = 0, plain_capture = 0, plain_end = 0;
  {
    const StagePlay plain = Play0601(1);
    ASSERT_EQ(plain.run.result.status, host::kEnded) << plain.run.result.message;
    at = plain.run.load_frame + kFrom;
    a = AimDescent(plain);
    plain_capture = plain.FramesOf("CaptureCreate").at(0);
    plain_end = plain.F(plain.run.result.end_frame);
  }
  const StagePlay paused =
      Play0601(1, false, [at](host::World& w) { w.scene.paused = {{at, at + kFrames - 1}}; });
  egofam::ExpectCleanEnd(paused.run);
  const std::map<int, float> b = AimDescent(paused);
  ASSERT_GT(a.size(), 20u);
  std::vector<float> va, vb;
  for (auto [f, y] : a) va.push_back(y);
  for (auto [f, y] : b) vb.push_back(y);
  // While paused the camera is not evaluated; the descent then goes on from
  // the value it had: the same values, frame after frame, the paused frames
  // left out (the update routine sees a pause from the frame after the draw
  // routine read it).
  EXPECT_EQ(va, vb);
  for (int f = kFrom + 1; f <= kFrom + kFrames; ++f) EXPECT_EQ(b.count(f), 0u) << f;
  EXPECT_EQ(b.count(kFrom), 1u);
  EXPECT_EQ(b.count(kFrom + kFrames + 1), 1u);
  EXPECT_EQ(paused.FramesOf("CaptureCreate").at(0), plain_capture + kFrames);
  EXPECT_EQ(paused.F(paused.run.result.end_frame), plain_end + kFrames);
}

// Particle program 2 still running when both programs have ended holds the
// end back until it finishes.
TEST(Spell0601Frame, ParticleHoldsTheEnd) {
  const StagePlay p = Play0601(1, false, [](host::World& w) { w.particles.lifetimes[{0, 2}] = 400; });
  egofam::ExpectCleanEnd(p.run);
  const std::vector<int> releases = p.FramesOf("PppInstanceRelease");
  ASSERT_EQ(releases.size(), 1u);
  EXPECT_GT(releases[0], Timeline().camera_end);
  EXPECT_EQ(p.FramesOf("EffectReportFinished").front(), releases[0]);
}

// With no target the target's node and calls are left out; the effect
// still plays to its end.
TEST(Spell0601Frame, NoTarget) {
  const StagePlay p = Play0601(0);
  egofam::ExpectCleanEnd(p.run);
  for (const host::Event* e : p.Calls("CharacterGetActor")) EXPECT_EQ(e->Int("character"), 0);
  EXPECT_TRUE(p.Calls("CharacterStartMotion").empty());
  EXPECT_EQ(p.Calls("CaptureCreate").size(), 1u);
  EXPECT_EQ(p.F(p.run.result.end_frame), Timeline().camera_end);
}

}  // namespace
}  // namespace stagetest
