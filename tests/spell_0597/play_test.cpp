// spell_0597 played with 1, 3, 8 and 32 targets: the camera's cuts and
// glides in the target's frame, the caster hidden until it is placed in that
// frame, the sparks read once, the blur and the burst about the bone point,
// the sounds, the dim and its restore, the clean-up and the end held by the
// sparks; the scenes that move the target and turn its frame. Frames count
// from the first frame past the load gate (frame 0).
#include <cmath>
#include <map>

#include "tests/common/free_model_stage_fixture.h"

namespace stagetest {
namespace {

constexpr int32_t kSceneQuarterTurn = 0x2370000;
constexpr int kTarget = 1;
constexpr int kCleanup = 162;  // the main program's last call
using Pairs = std::vector<std::pair<int, int>>;
using Point = std::vector<float>;

StagePlay Play0597(int targets, int32_t scene = 0) {
  StageSetup s;
  s.world = fxtest::WorldWithTargets(targets);
  s.world.battle.list16 = {0, 1, 2, 3, 40, 255};
  s.world.scene.scene_id = scene;
  StagePlay p = PlayStage("spell_0597", std::move(s));
  p.sounds = p.run.sound_items;
  return p;
}

// The camera's point 0 by frame.
std::map<int, Point> LookPoints(const StagePlay& p) {
  std::map<int, Point> out;
  for (const host::Event* e : p.CallsWith("CameraSetPoint", p.Named("camera:battle")))
    if (e->Int("point") == 0) out[p.F(e)] = e->Floats("position");
  return out;
}

// Where the effect's frame put an offset in a frame (VecTransform's result).
Point Placed(const StagePlay& p, int frame, const Point& offset) {
  for (const host::Event* e : p.Calls("VecTransform"))
    if (p.F(e) == frame && e->Floats("v") == offset) return e->Floats("out");
  return {};
}

bool Near(const Point& a, const Point& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::fabs(a[i] - b[i]) > 1e-3f) return false;
  return true;
}

class Spell0597Play : public ::testing::TestWithParam<int> {};

TEST_P(Spell0597Play, FollowsItsTimelineToTheEnd) {
  const StagePlay p = Play0597(GetParam());
  egofam::ExpectCleanEnd(p.run);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(p.Calls("BattleHit").empty());
  const int start = -p.run.load_frame;

  // The camera's cuts at frames 0 and 70, the glides from 90 (30 frames)
  // and 135 (12 frames), each toward a point of the target's frame.
  const auto look = LookPoints(p);
  const Point cut0 = Placed(p, 0, {-2, -20, -70, 1});
  const Point cut1 = Placed(p, 70, {-12, -25, -70, 1});
  const Point glide0 = Placed(p, 90, {-7, -40, -70, 1});
  const Point glide1 = Placed(p, 135, {-7, -20, -70, 1});
  ASSERT_FALSE(cut0.empty() || cut1.empty() || glide0.empty() || glide1.empty());
  for (int f = 0; f < 70; ++f) EXPECT_TRUE(Near(look.at(f), cut0)) << f;
  for (int f = 70; f < 90; ++f) EXPECT_TRUE(Near(look.at(f), cut1)) << f;
  for (int f = 90; f < 119; ++f) EXPECT_FALSE(Near(look.at(f), glide0)) << f;
  for (int f = 120; f < 135; ++f) EXPECT_TRUE(Near(look.at(f), glide0)) << f;
  for (int f = 135; f < 146; ++f) EXPECT_FALSE(Near(look.at(f), glide1)) << f;
  EXPECT_TRUE(Near(look.at(147), glide1));
  EXPECT_EQ(look.rbegin()->first, kCleanup - 1);  // the camera leaves before the clean-up
  // The projection 400 at once, 800 from the second cut, with a roll of -pi/8.
  std::map<int, float> projection, roll;
  for (const host::Event* e : p.Calls("CameraSetProjection")) projection[p.F(e)] = e->Float("projection");
  for (const host::Event* e : p.Calls("CameraSetRoll")) roll[p.F(e)] = e->Float("radians");
  EXPECT_EQ(projection.at(0), 400.0f);
  EXPECT_EQ(projection.at(69), 400.0f);
  EXPECT_EQ(projection.at(70), 800.0f);
  EXPECT_EQ(roll.at(69), 0.0f);
  EXPECT_FLOAT_EQ(roll.at(70), -0.39269908f);

  // The first target: moved to the centre, drawn by the effect's matrix on
  // motion 223, back home at the clean-up.
  std::vector<std::pair<int, Point>> moves;
  for (const host::Event* e : p.CallsWith("CharacterSetPosition", kTarget)) moves.push_back({p.F(e), e->Floats("position")});
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0], (std::pair<int, Point>{0, {15, 0, -10, 1}}));
  EXPECT_EQ(moves[1].first, kCleanup);
  EXPECT_EQ(p.FramesWith("CharacterSetMode", kTarget), (std::vector<int>{0}));
  std::vector<std::pair<int, int>> target_motions;
  for (const host::Event* e : p.CallsWith("CharacterStartMotion", kTarget)) target_motions.push_back({p.F(e), e->Int("motion")});
  EXPECT_EQ(target_motions, (Pairs{{0, 223}}));

  // The caster: hidden by the start routine, shown in frame 3 drawn by the
  // effect's matrix until the clean-up; motions 176 and 179.
  std::vector<std::pair<int, int>> visible;
  for (const host::Event* e : p.CallsWith("CharacterSetVisible", 0)) visible.push_back({p.F(e), e->Int("visible")});
  EXPECT_EQ(visible, (Pairs{{start, 0}, {3, 1}}));
  const uint32_t caster = p.Named("actor:0");
  std::vector<std::pair<int, bool>> attached;
  for (const host::Event* e : p.CallsWith("ActorAttachMatrix", caster)) attached.push_back({p.F(e), e->Words().at(1) != 0});
  EXPECT_EQ(attached, (std::vector<std::pair<int, bool>>{{3, true}, {kCleanup, false}}));
  std::vector<std::pair<int, int>> motions;
  for (const host::Event* e : p.CallsWith("CharacterStartMotion", 0)) motions.push_back({p.F(e), e->Int("motion")});
  ASSERT_GE(motions.size(), 2u);
  EXPECT_EQ(motions[0], (std::pair<int, int>{3, 176}));
  EXPECT_EQ(motions[1], (std::pair<int, int>{4, 179}));
  EXPECT_EQ(p.FramesWith("ModelActivate", static_cast<int32_t>(caster)), (std::vector<int>{3}));

  // Bystanders of list 16 hidden at once, the caster, the target and 255 spared.
  std::vector<int> hidden;
  for (const host::Event* e : p.Calls("CharacterSetVisible"))
    if (p.F(e) == 0 && e->Int("visible") == 0) hidden.push_back(e->Int("character"));
  std::vector<int> want_hidden = {2, 3, 40};
  EXPECT_EQ(hidden, want_hidden);

  // The sparks' bones read once at frame 36; sparks, then the burst.
  std::vector<std::pair<int, int>> bones;
  for (const host::Event* e : p.Calls("ActorGetBonePosition")) bones.push_back({p.F(e), e->Int("bone")});
  EXPECT_EQ(bones, (Pairs{{36, 252}, {36, 290}}));
  EXPECT_EQ(p.Starts(), (Pairs{{36, 5}, {36, 5}, {96, 8}}));
  using S = StagePlay::Sound;
  EXPECT_EQ(p.SortedSounds(), (std::vector<S>{{3, 1, true}, {89, 2, true}, {96, 0, true}}));

  // The blur: drawn from the frame after its ramp until the camera's fade
  // takes it to 0, about the bone point, zoomed by 1 / 0.95.
  const std::vector<int> passes = p.FramesOf("ScreenPassBegin");
  ASSERT_FALSE(passes.empty());
  EXPECT_EQ(passes.front(), 87);
  EXPECT_GT(passes.back(), 135);
  EXPECT_LT(passes.back(), kCleanup);
  EXPECT_FLOAT_EQ(p.Calls("ScreenPassSetScale").front()->Float("x"), 1.0f / 0.95f);

  // The dim at once, its restore from frame 136 done before the clean-up.
  const std::vector<int> factors = p.FramesOf("BackgroundSetFactors");
  ASSERT_FALSE(factors.empty());
  EXPECT_EQ(factors.front(), 0);
  EXPECT_LT(factors.back(), kCleanup);
  EXPECT_GE(factors.back(), 136 + 19);
  egofam::ExpectSceneRestored(p.run, fxtest::WorldWithTargets(GetParam()));

  // The burst still running at the clean-up is released then; the sparks
  // hold the end back until they finish.
  std::vector<int> releases = p.FramesOf("PppInstanceRelease");
  ASSERT_EQ(releases.size(), 3u);
  EXPECT_EQ(releases[0], kCleanup);
  EXPECT_EQ(p.FramesOf("EffectReportFinished").front(), releases.back());
  EXPECT_GT(releases.back(), kCleanup);

  // The end routine resets the caster's level.
  EXPECT_EQ(p.FramesWith("ActorSetLevel", static_cast<int32_t>(caster)), (std::vector<int>{p.EndRoutine()}));
}

INSTANTIATE_TEST_SUITE_P(Targets, Spell0597Play, ::testing::Values(1, 3, 8, 32));

// The scenes move the target from the centre; 0x2370000 also turns its frame
// a quarter turn and hides no bystander.
TEST(Spell0597Scenes, MoveTurnAndBystanders) {
  struct Case {
    int32_t scene;
    Point at;
  };
  const Case cases[] = {{0, {15, 0, -10, 1}},
                        {kSceneQuarterTurn, {15, 0, -145, 1}},
                        {0x2350000, {-25, 0, 50, 1}},
                        {0x2360000, {-25, 0, 50, 1}},
                        {0x2380000, {-25, 0, -10, 1}}};
  Point plain_frame;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    const StagePlay p = Play0597(3, c.scene);
    egofam::ExpectCleanEnd(p.run);
    EXPECT_EQ(p.CallsWith("CharacterSetPosition", kTarget).front()->Floats("position"), c.at);
    size_t hidden = 0;
    for (const host::Event* e : p.Calls("CharacterSetVisible")) hidden += e->Int("visible") == 0 ? 1 : 0;
    EXPECT_EQ(hidden, c.scene == kSceneQuarterTurn ? 1u : 4u);  // the caster, and 2, 3, 40
    // The frame the first cut is placed in: in the quarter-turn scene its x
    // axis is the plain frame's z axis and its z axis the plain x axis reversed.
    const host::Event* cut = nullptr;
    for (const host::Event* e : p.Calls("VecTransform"))
      if (e->Floats("v") == Point{-2, -20, -70, 1}) cut = e;
    ASSERT_NE(cut, nullptr);
    const Point m = cut->Floats("m");
    if (c.scene == 0) plain_frame = m;
    if (c.scene == kSceneQuarterTurn) {
      ASSERT_EQ(plain_frame.size(), 16u);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(m[i], plain_frame[8 + i], 1e-5f) << i;
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(m[8 + i], -plain_frame[i], 1e-5f) << i;
    }
  }
}

}  // namespace
}  // namespace stagetest
