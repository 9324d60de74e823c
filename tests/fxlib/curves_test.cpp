// Key curves and path motion: the samplers at the ends and the middle of
// their segments, the angle curve across the half turn, the four path
// followers (the last key exactly on the last frame), the reference points
// on actors, and the screen zoom's projection and frames.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "frame/fmath.h"
#include "fxlib/battle_context.h"
#include "fxlib/camera_track.h"
#include "fxlib/curves.h"
#include "fxlib/screen_zoom.h"
#include "tests/common/fx_fixture.h"

namespace fxtest {
namespace {
struct SampleCase {
  std::vector<float> keys;
  float t;
  float expect;
};
void PrintTo(const SampleCase& c, std::ostream* os) { *os << "keys " << c.keys.size() << " t " << c.t; }
class Samples : public FxTest, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(Samples, PullEachEndTowardItsNeighboursMidpoint) {
  const SampleCase& c = GetParam();
  EXPECT_FLOAT_EQ(CurveSample(c.keys.data(), static_cast<int>(c.keys.size()), c.t, 1), c.expect);
  // The same keys one float in three (the column of a path's key triples).
  std::vector<float> wide;
  for (float k : c.keys) wide.insert(wide.end(), {-1.0f, k, 99.0f});
  EXPECT_FLOAT_EQ(CurveSample(wide.data() + 1, static_cast<int>(c.keys.size()), c.t, 3), c.expect);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, Samples,
    ::testing::Values(SampleCase{.keys = {0, 10, 40}, .t = 0.0f, .expect = 0.0f},         // no previous key: no pull
                      SampleCase{.keys = {0, 10, 40}, .t = 0.25f, .expect = 2.5f},
                      SampleCase{.keys = {0, 10, 40}, .t = 1.0f, .expect = 13.311258f},   // 10 pulled toward 20
                      SampleCase{.keys = {0, 10, 40}, .t = 1.75f, .expect = 30.637411f},
                      // The last key pulled toward 25.
                      SampleCase{.keys = {0, 10, 40}, .t = 2.0f, .expect = 35.033112f},
                      SampleCase{.keys = {0, 10, 40}, .t = 2.5f, .expect = 40.0f},
                      SampleCase{.keys = {0, 10, 20}, .t = 1.0f, .expect = 10.0f},        // keys on a line
                      SampleCase{.keys = {0, 10, 20}, .t = 1.5f, .expect = 15.0f},
                      SampleCase{.keys = {7}, .t = 0.5f, .expect = 7.0f}));

// Six path keys of four floats (x, y, z, angle), read one column at a time:
// no pull at key 0, the last key pulled toward its neighbours' midpoint,
// and the last key itself from half a key before it.
TEST_F(FxTest, SixKeyColumnsAtTheirEdges) {
  const float v[6] = {2.0f, 7.0f, -4.0f, 11.0f, 30.0f, 50.0f};
  float keys[24] = {};
  for (int k = 0; k < 6; ++k) keys[4 * k] = v[k], keys[4 * k + 3] = -v[k];
  EXPECT_FLOAT_EQ(CurveSample(keys, 6, 0.1f, 4), v[0] + (v[1] - v[0]) * 0.1f);
  EXPECT_NEAR(CurveSample(keys, 6, 5.0f, 4), v[5] + (v[4] - v[5]) * 0.5f * 0.5f / 1.51f, 1e-4);
  for (float t : {5.5f, 5.9f}) EXPECT_FLOAT_EQ(CurveSample(keys, 6, t, 4), v[5]) << t;
  // The angle column: 3.0 to -3.0 across the half turn, in [-pi, pi).
  float angles[24] = {};
  angles[3] = 3.0f;
  for (int k = 1; k < 6; ++k) angles[4 * k + 3] = -3.0f;
  for (float t = 0.0f; t < 6.0f; t += 0.1f) {
    const float r = CurveSampleAngle(angles + 3, 6, t, 4);
    EXPECT_GT(std::fabs(r), 2.9f) << t;
    EXPECT_GE(r, -kPi) << t;
    EXPECT_LT(r, kPi) << t;
  }
}

TEST_F(FxTest, AngleCurveTakesTheShortWayAcrossTheHalfTurn) {
  const float keys[] = {3.0f, -3.0f};
  EXPECT_FLOAT_EQ(CurveSampleAngle(keys, 2, 0.0f, 1), 3.0f);
  // Halfway the path stands on the half turn, not on 0.
  const float mid = CurveSampleAngle(keys, 2, 0.5f, 1);
  EXPECT_GT(std::fabs(mid), 3.1f);
  EXPECT_LE(std::fabs(mid), kPi);
  // At the last key: -3 pulled toward its neighbours' midpoint (3 taken as
  // 3 - 2 pi, next to it).
  const double a = -3.0 + kPiDouble;
  EXPECT_NEAR(CurveSampleAngle(keys, 2, 1.0f, 1), a * (1.0 - 1.0 / 3.02) - kPiDouble, 1e-5);
  for (float t = 0.0f; t < 2.0f; t += 0.05f) {
    const float r = CurveSampleAngle(keys, 2, t, 1);
    EXPECT_GE(r, -kPi) << t;
    EXPECT_LE(r, kPi) << t;
  }
}

CameraChannel PathChannel(const float* keys, int count, int per_key, int32_t mode) {
  CameraChannel ch{};
  ch.keys = keys;
  ch.keyCount = count;
  ch.frames = count * per_key;
  ch.step = mode == kChannelPathEased || mode == kChannelOrbitEased ? 1.0f / static_cast<float>(count * per_key)
                                                                    : 1.0f / static_cast<float>(per_key);
  ch.mode = mode;
  return ch;
}

TEST_F(FxTest, LinearPathReachesItsLastKeyExactlyOnTheLastFrame) {
  const float keys[] = {0, 0, 0, 10, 20, 30};
  CameraChannel ch = PathChannel(keys, 2, 10, kChannelPath);
  Vec4 p = {-1, -1, -1, 7};
  for (int call = 1; call <= 19; ++call) {
    PathFollowLinear(&ch, &p);
    ASSERT_EQ(ch.mode, kChannelPath) << call;
    EXPECT_FLOAT_EQ(p.y, CurveSample(keys + 1, 2, ch.t, 3)) << call;
  }
  EXPECT_NEAR(ch.t, 1.9f, 1e-5);
  PathFollowLinear(&ch, &p);
  EXPECT_EQ(ch.mode, kChannelIdle);
  EXPECT_EQ(p.x, 10.0f);
  EXPECT_EQ(p.y, 20.0f);
  EXPECT_EQ(p.z, 30.0f);
  EXPECT_EQ(p.w, 7.0f) << "w is not the path's";
}

TEST_F(FxTest, PathStartedWithoutFramesEndsOnItsFirstFrame) {
  const float keys[] = {1, 2, 3, 4, 5, 6};
  CameraChannel ch = PathChannel(keys, 2, 0, kChannelPath);
  Vec4 p{};
  PathFollowLinear(&ch, &p);
  EXPECT_EQ(ch.mode, kChannelIdle);
  EXPECT_EQ(p.x, 4.0f);
  EXPECT_EQ(p.z, 6.0f);
}

TEST_F(FxTest, EasedPathSamplesAtTheEasedParameter) {
  const float ones[] = {1, 1, 1, 1, 1};
  // The middle term has the factor 4: the basis sums to 1 - 2 e^2 t^2.
  EXPECT_FLOAT_EQ(PathEase(ones, 0.5f), 0.875f);
  EXPECT_FLOAT_EQ(PathEase(ones, 0.0f), 1.0f);
  const float ramp[] = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f};
  const float keys[] = {0, 0, 0, 10, 10, 10, 40, 40, 40};
  CameraChannel ch = PathChannel(keys, 3, 4, kChannelPathEased);
  ch.weights = ramp;
  Vec4 p{};
  for (int call = 1; call < 12; ++call) {
    PathFollowEased(&ch, &p);
    const float u = PathEase(ramp, ch.t);
    EXPECT_FLOAT_EQ(p.x, CurveSample(keys, 3, u, 3)) << call;
    EXPECT_FLOAT_EQ(p.z, CurveSample(keys + 2, 3, u, 3)) << call;
  }
  EXPECT_NEAR(ch.t, 11.0f / 12.0f, 1e-5) << "t runs from 0 to 1";
  PathFollowEased(&ch, &p);
  EXPECT_EQ(ch.mode, kChannelIdle);
  EXPECT_EQ(p.y, 40.0f);
}

// The orbit's point: the centre plus (0, 0, d) turned about x by ax, then
// about y by ay: (d cos ax sin ay, -d sin ax, d cos ax cos ay).
Vec4 Orbit(const Vec4& centre, double ax, double ay, double d) {
  return Vec4{static_cast<float>(centre.x + d * std::cos(ax) * std::sin(ay)),
              static_cast<float>(centre.y - d * std::sin(ax)),
              static_cast<float>(centre.z + d * std::cos(ax) * std::cos(ay)), centre.w};
}

TEST_F(FxTest, OrbitsTurnAboutTheirCentre) {
  const Vec4 centre = {10, 20, 30, 1};
  const float keys[] = {0.0f, 0.0f, 100.0f, 0.5f, kPi / 2, 60.0f};
  for (int32_t mode : {kChannelOrbit, kChannelOrbitEased}) {
    const float linear[] = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f};  // u = 2 t: the eased form runs as the plain one
    CameraChannel ch = PathChannel(keys, 2, 4, mode);
    ch.reference = &centre;
    ch.weights = linear;
    Vec4 p{};
    for (int call = 1; call < 8; ++call) {
      if (mode == kChannelOrbit)
        PathFollowOrbit(&ch, &p);
      else
        PathFollowOrbitEased(&ch, &p);
      const float u = mode == kChannelOrbit ? ch.t : PathEase(linear, ch.t);
      const Vec4 want = Orbit(centre, CurveSampleAngle(keys, 2, u, 3), CurveSampleAngle(keys + 1, 2, u, 3),
                              CurveSample(keys + 2, 2, u, 3));
      EXPECT_NEAR(p.x, want.x, 1e-3) << mode << " " << call;
      EXPECT_NEAR(p.y, want.y, 1e-3) << mode << " " << call;
      EXPECT_NEAR(p.z, want.z, 1e-3) << mode << " " << call;
      EXPECT_EQ(p.w, 1.0f);
    }
    if (mode == kChannelOrbit) PathFollowOrbit(&ch, &p); else PathFollowOrbitEased(&ch, &p);
    EXPECT_EQ(ch.mode, kChannelIdle);
    const Vec4 last = Orbit(centre, 0.5, kPi / 2, 60.0);
    EXPECT_NEAR(p.x, last.x, 1e-4);
    EXPECT_NEAR(p.y, last.y, 1e-4);
    EXPECT_NEAR(p.z, last.z, 1e-4);
  }
}

TEST_F(FxTest, ReferencePointsByMode) {
  host::World w;
  w.characters.positions[1] = {10.0f, -5.0f, 20.0f};
  Bind(w);
  BattleContextSetup(host().world().effect.handle);
  host().Override<host::Routine::ActorGetHeightY>([](const auto&) { return -25.0f; });
  host().Override<host::Routine::ActorGetBaseHeight>([](const auto&) { return 20.0f; });
  host().Override<host::Routine::ActorGetBonePosition>([](const host::args::ActorGetBonePosition& a) {
    for (size_t i = 0; i < 3; ++i)
      a.out.Put(i, static_cast<float>(a.bone * static_cast<int32_t>(i + 1)) + (a.offset ? a.offset.F32(4 * i) : 0.0f));
    a.out.Put(3, 0.0f);
  });
  // Point k lies k below in y; the head at -25, the base height 20, the y
  // scale 1.
  const std::vector<std::pair<int, Vec4>> cases = {
      {0, {10, -5, 20, 1}}, {1, {10, 1, 20, 1}},   {2, {10, -9, 20, 1}},  {3, {10, -25, 20, 1}},
      {4, {10, 11, 20, 1}}, {5, {10, 12, 20, 1}},  {6, {10, -25, 20, 1}}, {7, {10, -25, 20, 1}},
      {9, {10, -5, 20, 1}}};
  for (auto& [mode, want] : cases) {
    Vec4 p = {0, 0, 0, 0};
    ActorReferencePoint(0, &p, mode);
    EXPECT_EQ(p.x, want.x) << mode;
    EXPECT_EQ(p.y, want.y) << mode;
    EXPECT_EQ(p.z, want.z) << mode;
    EXPECT_EQ(p.w, 1.0f) << mode;
  }
  EXPECT_EQ(ActorScaledHeight(0), 20.0f);
  Vec4 bone{};
  const Vec4 offset = {1, 2, 3, 0};
  ActorPartPosition(-1, 4, &offset, &bone);
  EXPECT_EQ(bone.x, 5.0f);
  EXPECT_EQ(bone.y, 10.0f);
  EXPECT_EQ(bone.z, 15.0f);
  EXPECT_EQ(bone.w, 1.0f);
  EXPECT_EQ(Args("ActorGetBonePosition")[0].substr(0, 12), "[\"actor:0\",4");
  EXPECT_TRUE(host().Findings().empty()) << host().Findings().front();
}

int callback_calls = 0;
void SetPoint(ScreenZoom* z) {
  ++callback_calls;
  z->screenX = 64;
  z->screenY = 52;
}

TEST_F(FxTest, ScreenPointsByMode) {
  // The battle camera 300 in front of (0, -30, 0), looking along z with a
  // projection value of 1024.
  host::World w;
  const float eye[4] = {0, -30, -300, 1}, look[4] = {0, -30, 0, 1};
  std::copy(eye, eye + 4, w.camera.eye);
  std::copy(look, look + 4, w.camera.look);
  Bind(w);
  // The look-at point projects to the middle of the 512 x 416 screen.
  CameraTracks.tracks[0].target = Vec4{0.0f, -30.0f, 0.0f, 1.0f};
  ScreenZoom z{};
  z.pointMode = kZoomPointTrack;
  z.pointArg = -1;
  ScreenPointProject(&z);
  EXPECT_EQ(z.screenX, 256);
  EXPECT_EQ(z.screenY, 208);
  EXPECT_EQ(ScreenZoomCentre.y, -30.0f);
  EXPECT_EQ(ScreenZoomCentre.w, 1.0f);
  // 32 to the right: 1024 x 32 / 300 = 109.23 pixels right of the middle.
  CameraTracks.tracks[0].target.x = 32.0f;
  z.pointArg = 0;
  ScreenPointProject(&z);
  EXPECT_EQ(z.screenX, 256 + 109);
  EXPECT_EQ(z.screenY, 208);
  CameraTracks.tracks[0].target.x = 0.0f;
  // The current track is followed, with its matrix.
  CameraTracks.current = 2;
  CameraTracks.tracks[2].target = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  CameraTracks.tracks[2].useMatrix = 1;
  CameraTracks.tracks[2].matrix = Mat4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -30, 0, 1}};
  z.screenX = z.screenY = 0;
  ScreenPointProject(&z);
  EXPECT_EQ(z.screenX, 256);
  EXPECT_EQ(z.screenY, 208);
  EXPECT_EQ(ScreenZoomCentre.y, -30.0f);

  z.pointMode = kZoomPointScreen;
  z.screenX = 128;
  z.screenY = 104;
  ScreenPointProject(&z);
  EXPECT_EQ(ScreenZoomCentre.x, 0.25f);
  EXPECT_EQ(ScreenZoomCentre.y, 0.25f);
  EXPECT_EQ(ScreenZoomCentre.w, 0.0f);
  z.pointMode = kZoomPointCallback;
  z.pointCallback = &SetPoint;
  callback_calls = 0;
  ScreenPointProject(&z);
  EXPECT_EQ(callback_calls, 1);
  EXPECT_EQ(ScreenZoomCentre.x, 0.125f);
  EXPECT_EQ(ScreenZoomCentre.y, 0.125f);
}

TEST_F(FxTest, ScreenZoomDrawsItsFramesThenFadesAndEnds) {
  ScreenZoom z{};
  z.color[0] = z.color[1] = z.color[2] = 128;
  z.color[3] = 64;
  z.zoomWeights[1] = 0.2f;
  z.pointMode = kZoomPointScreen;
  z.screenX = 256;
  z.screenY = 208;
  TaskNode* node = ScreenZoomStart(&z);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->phase, 0);
  z.totalFrames = z.framesLeft = 2;
  z.fadeFrames = 1;
  z.delay = 3;
  for (int call = 0; call < 12; ++call) TaskRunPhase(0);
  EXPECT_EQ(z.zoomFlags, kZoomEnded);
  EXPECT_EQ(Tasks.freeCount, kTaskPoolSize);
  // Drawn from the fourth call on: three zoom frames (factor 0, 0.1, 0),
  // the alpha halved after the last, then one fade frame.
  EXPECT_EQ(host().CountCalls("ScreenPassBegin"), 4);
  EXPECT_EQ(host().CountCalls("DisplayGetBufferState"), 4);
  EXPECT_EQ(Args("ScreenPassSetColor"),
            (std::vector<std::string>{"[1,1,1,0.5]", "[1,1,1,0.5]", "[1,1,1,0.5]", "[1,1,1,0.25]"}));
  EXPECT_EQ(z.color[3], 16);
  const std::vector<float> scales = {1.0f, 1.25f, 1.0f};
  auto calls = host().CallsTo("ScreenPassSetScale");
  for (size_t i = 0; i < scales.size(); ++i)
    for (int k = 0; k < 2; ++k) {
      float f;
      std::memcpy(&f, &calls[i]->Words()[k], 4);
      EXPECT_NEAR(f, scales[i], 1e-5) << i << " " << k;
    }
  EXPECT_EQ(Args("ScreenPassSetOffset")[0], "[0.5,0.5,0,0]");
}

// A grey zoom's record as its start leaves it: grey at `alpha`, its weights,
// delay and frames (total and to go), 8 fade frames and no flags.
void ExpectGreyZoom(const ScreenZoom& z, uint8_t alpha, const float (&weights)[3], int32_t delay, int32_t frames) {
  const uint8_t grey[4] = {128, 128, 128, alpha};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(z.color[i], grey[i]) << i;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(z.zoomWeights[i], weights[i]) << i;
  EXPECT_EQ(z.delay, delay);
  EXPECT_EQ(z.totalFrames, frames);
  EXPECT_EQ(z.framesLeft, frames);
  EXPECT_EQ(z.fadeFrames, 8);
  EXPECT_EQ(z.zoomFlags, 0);
}

// The zoom toward camera track 0 starts from a cleared record: grey at the
// given alpha, the given weights and delay, then its frames and 8 fade
// frames: after the delay frames + 1 zoom draws and 8 fade draws.
TEST_F(FxTest, ScreenZoomTrackStartClearsTheRecordAndRunsItsFrames) {
  ScreenZoom z{};
  z.screenX = 99;
  z.pointArg = 3;
  z.fadeFrames = 1;
  z.zoomFlags = kZoomEnded;
  TaskNode* node = ScreenZoomTrackStart(&z, 48, {0.01f, 0.02f, 0.03f}, 2, 5);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->phase, 0);
  EXPECT_EQ(z.pointMode, kZoomPointTrack);
  EXPECT_EQ(z.pointArg, 0);
  EXPECT_EQ(z.screenX, 0);
  ExpectGreyZoom(z, 48, {0.01f, 0.02f, 0.03f}, 2, 5);
  int calls = 0;
  while (Tasks.freeCount != kTaskPoolSize && calls < 40) TaskRunPhase(0), ++calls;
  EXPECT_EQ(calls, 2 + 5 + 1 + 8);
  EXPECT_EQ(host().CountCalls("ScreenPassBegin"), 5 + 1 + 8);
  EXPECT_EQ(z.zoomFlags, kZoomEnded);
}

// The zoom toward a bone starts from a cleared record as the track's does
// (grey at the given alpha, its weights, delay and frames) and, once its
// delay has run, projects the bone of the actor at its position: the host
// puts bone b b units above the actor; a position without an actor zooms
// toward the origin.
struct BoneZoomCase {
  const char* what;
  int32_t position;
  int32_t bone;
  Vec4 centre;
  int bone_reads;  // ActorGetBonePosition calls on the first drawn frame
};
void PrintTo(const BoneZoomCase& c, std::ostream* os) { *os << c.what; }
class BoneZoom : public FxTest, public ::testing::WithParamInterface<BoneZoomCase> {};
TEST_P(BoneZoom, ClearsTheRecordAndFollowsTheBone) {
  const BoneZoomCase& c = GetParam();
  host::World w;
  w.battle.caster = 4;
  w.battle.targets = {7};
  w.characters.positions[4] = host::Place{12.0f, -3.0f, 40.0f};
  w.characters.positions[7] = host::Place{2.0f, 0.0f, 5.0f};
  Bind(w);
  BattleContextSetup(host().world().effect.handle);
  ScreenZoom z{};
  z.screenX = 99;
  z.pointMode = kZoomPointCallback;
  z.boneVector.x = 3.0f;
  z.zoomFlags = kZoomEnded;
  TaskNode* node = ScreenZoomBoneStart(&z, 80, c.position, c.bone, {0.01f, 0.04f, 0.02f}, 2, 6);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->phase, 0);
  EXPECT_EQ(z.pointMode, kZoomPointBone);
  EXPECT_EQ(z.targetPosition, c.position);
  EXPECT_EQ(z.pointArg, c.bone);
  EXPECT_EQ(z.screenX, 0);
  EXPECT_EQ(z.boneVector.x, 0.0f);
  ExpectGreyZoom(z, 80, {0.01f, 0.04f, 0.02f}, 2, 6);
  TaskRunPhase(0);
  TaskRunPhase(0);
  Mark();
  TaskRunPhase(0);
  EXPECT_EQ(CallsSinceMark("ActorGetBonePosition"), c.bone_reads);
  EXPECT_EQ(CallsSinceMark("ScreenPassBegin"), 1);
  EXPECT_EQ(ScreenZoomCentre.x, c.centre.x);
  EXPECT_EQ(ScreenZoomCentre.y, c.centre.y);
  EXPECT_EQ(ScreenZoomCentre.z, c.centre.z);
  EXPECT_EQ(ScreenZoomCentre.w, 1.0f);
}
INSTANTIATE_TEST_SUITE_P(
    Points, BoneZoom,
    ::testing::Values(BoneZoomCase{"caster bone 92", kCasterPosition, 92, {12.0f, -95.0f, 40.0f, 1.0f}, 1},
                      BoneZoomCase{"first target bone 128", 0, 0x80, {2.0f, -128.0f, 5.0f, 1.0f}, 1},
                      BoneZoomCase{"no target", 1, 5, {0.0f, 0.0f, 0.0f, 1.0f}, 0}));

}  // namespace
}  // namespace fxtest
