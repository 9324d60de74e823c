// Camera tracks: the reset, each channel mode of the points, the roll and
// the projection value, the order of the target and eye channels, the
// matrix, several and no active tracks, and the shake.
#include <cstring>
#include <string>
#include <vector>

#include "fxlib/camera_track.h"
#include "host/host.h"
#include "tests/common/fx_fixture.h"

namespace fxtest {
namespace {

class TrackTest : public FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    // The context has to be set up before the reset, which takes control of the camera or not
    // depending on the actor mode. After the reset no track is active, so a test that looks at the
    // camera has to set the flag itself.
    BattleContextSetup(host().world().effect.handle);
    CameraTrackReset();
  }
  CameraTrack& T(int k) { return CameraTracks.tracks[k]; }
  const host::CameraPose& Pose() { return host().Get<host::Cameras>().Battle().pose; }
};

TEST_F(TrackTest, ResetTakesTheCameraAndClearsTheTracks) {
  Bind(host::World{});
  // The context takes the effect handle from the current world, so it is set up again after Bind.
  BattleContextSetup(host().world().effect.handle);
  // The matrix, shake count and key count must survive the reset; the track 2 fields and the
  // current index must not.
  CameraTracks.tracks[1].matrix.m[5] = 3.0f;
  CameraTracks.tracks[1].shakeEyeCount = 4;
  CameraTracks.tracks[1].eyeChannel.keyCount = 9;
  CameraTracks.tracks[2].active = 1;
  CameraTracks.tracks[2].fov = 5.0f;
  CameraTracks.current = 2;
  Mark();
  CameraTrackReset();
  EXPECT_EQ(CallsSinceMark(), (std::vector<std::string>{"CameraAcquire", "CameraResetPoint", "CameraResetPoint",
                                                         "CameraTakeControl"}));
  EXPECT_EQ(Args("CameraAcquire")[0], "[0,0,7]");
  EXPECT_EQ(Args("CameraTakeControl")[0], "[1]");
  EXPECT_EQ(CameraTracks.current, 0);
  EXPECT_EQ(CameraTracks.cameraTask, nullptr);
  for (int k = 0; k < kCameraTracks; ++k) {
    EXPECT_EQ(T(k).active, 0);
    EXPECT_EQ(T(k).fov, 1024.0f);
    EXPECT_EQ(T(k).eye.w, 1.0f);
    EXPECT_EQ(T(k).target.w, 1.0f);
    EXPECT_EQ(T(k).eyeChannel.mode, 0);
  }
  EXPECT_EQ(T(1).matrix.m[5], 3.0f) << "the matrix stays";
  EXPECT_EQ(T(1).shakeEyeCount, 4);
  // Since key counts and shake counts stay, whoever starts a channel or a shake after a reset has
  // to set them again.
  EXPECT_EQ(T(1).eyeChannel.keyCount, 9);
  // In the alternate actor mode the camera is not taken over.
  BattleContextSetupAlt();
  Mark();
  CameraTrackReset();
  // The camera is acquired and its points are reset as before, but CameraTakeControl is missing.
  EXPECT_EQ(CallsSinceMark(), (std::vector<std::string>{"CameraAcquire", "CameraResetPoint", "CameraResetPoint"}));
}

TEST_F(TrackTest, BlendReachesItsEndOnTheFourthStep) {
  T(0).active = 1;
  CameraChannel& ch = T(0).eyeChannel;
  ch.vecA = Vec4{0, 0, 0, 1};
  ch.vecB = Vec4{8, 16, 32, 1};
  // A quarter per step is exact in float, so x is exactly 2, 4 and 6 on the first three steps.
  ch.step = 0.25f;
  ch.mode = kChannelBlend;
  for (int k = 1; k <= 3; ++k) {
    CameraTrackStep();
    EXPECT_EQ(T(0).eye.x, 2.0f * static_cast<float>(k));
    EXPECT_EQ(Pose().eye[2], 8.0f * static_cast<float>(k));
  }
  CameraTrackStep();
  // The fourth step reaches the end and writes vecB itself without a blend, which is why three
  // lerps are counted and not four.
  EXPECT_EQ(host().CountCalls("VecLerp"), 3);
  EXPECT_EQ(ch.mode, kChannelIdle);
  EXPECT_EQ(T(0).eye.y, 16.0f);
  EXPECT_EQ(Pose().eye[2], 32.0f);
}

TEST_F(TrackTest, VelocityAccelerates) {
  CameraChannel& ch = T(1).targetChannel;
  // vecA is the velocity and vecB is added to it each frame.
  ch.vecA = Vec4{1, 0, 0, 0};
  ch.vecB = Vec4{1, 2, 0, 0};
  ch.frames = 3;
  ch.mode = kChannelVelocity;
  T(1).target = Vec4{0, 0, 0, 1};
  // The velocity grows before the point moves: x moves by 2, 3 and 4 to reach 2, 5 and 9, and y by
  // 2, 4 and 6 to reach 2, 6 and 12. Moving first would give x = 1 after one step.
  const float xs[] = {2, 5, 9}, ys[] = {2, 6, 12};
  for (int k = 0; k < 3; ++k) {
    CameraTrackStep();
    EXPECT_EQ(T(1).target.x, xs[k]);
    EXPECT_EQ(T(1).target.y, ys[k]);
  }
  EXPECT_EQ(ch.mode, kChannelIdle);
  CameraTrackStep();
  EXPECT_EQ(T(1).target.x, 9.0f) << "stopped";
  // One frame: one move.
  ch.frames = 1;
  ch.mode = kChannelVelocity;
  CameraTrackStep();
  EXPECT_EQ(ch.mode, kChannelIdle);
  // The velocity is kept in vecA when the motion stops. It was 4, so a restart without new values
  // moves by 4 + 1 = 5.
  EXPECT_EQ(T(1).target.x, 9.0f + 5.0f);
}

TEST_F(TrackTest, RollBlendWritesNineBlendsThenTheEndValue) {
  CameraScalarChannel& ch = T(0).rollChannel;
  ch.t = 1.0f;     // blend end
  ch.step = 0.0f;  // blend start
  // Set apart from the blend end of 1.0 on purpose, so the last step shows which of the two it
  // writes.
  ch.endValue = 1.5f;
  ch.frames = 10;
  // The frame count runs down while keyCount keeps the full length; the blend needs both to find
  // its position, k / 10 here.
  ch.keyCount = 10;
  ch.mode = 1;
  for (int k = 1; k <= 9; ++k) {
    CameraTrackStep();
    EXPECT_NEAR(T(0).roll, 0.1f * static_cast<float>(k), 1e-6) << k;
  }
  CameraTrackStep();
  EXPECT_EQ(T(0).roll, 1.5f);
  EXPECT_EQ(ch.mode, 0);
  // A blend across the half turn is wrapped back into -pi..pi.
  ch.t = 4.0f;
  // Start and end are both 4, so the blend gives 4 at whatever position. That is above pi, and one
  // full turn less makes it -2.2832.
  ch.step = 4.0f;
  ch.frames = 3;
  ch.keyCount = 3;
  ch.mode = 1;
  CameraTrackStep();
  EXPECT_NEAR(T(0).roll, 4.0f - 6.2831855f, 1e-6);
}

TEST_F(TrackTest, RollAndProjectionCurvesEndOnTheirLastKeys) {
  const float rolls[] = {0.0f, 0.5f, 1.0f};
  const float fovs[] = {1024.0f, 512.0f};
  CameraScalarChannel& r = T(0).rollChannel;
  // Mode 2 is the key curve for the roll, where mode 1 is the blend of the test above. Six frames
  // at 0.5 cover 3, the number of keys.
  r = CameraScalarChannel{rolls, 0.0f, 0.5f, 0.0f, 6, 3, 2};
  CameraScalarChannel& f = T(0).fovChannel;
  // The projection channel numbers its modes differently: its key curve is mode 1. Eight frames at
  // 0.25 cover its 2 keys.
  f = CameraScalarChannel{fovs, 0.0f, 0.25f, 0.0f, 8, 2, 1};
  for (int k = 1; k <= 5; ++k) {
    CameraTrackStep();
    // The channel steps before it samples, so the first value belongs to 0.5 and not to 0. The
    // roll is sampled as an angle, the projection value as a plain number.
    EXPECT_FLOAT_EQ(T(0).roll, CurveSampleAngle(rolls, 3, 0.5f * static_cast<float>(k), 1)) << k;
    EXPECT_FLOAT_EQ(T(0).fov, CurveSample(fovs, 2, 0.25f * static_cast<float>(k), 1)) << k;
  }
  CameraTrackStep();
  EXPECT_EQ(T(0).roll, 1.0f);
  EXPECT_EQ(r.mode, 0);
  // The roll ended on step 6; two more steps bring the projection to its eighth and last frame.
  CameraTrackStep();
  CameraTrackStep();
  EXPECT_EQ(T(0).fov, 512.0f);
  EXPECT_EQ(f.mode, 0);
}

TEST_F(TrackTest, TheEyeOrbitsThisFramesTarget) {
  T(0).active = 1;
  // The target moves by 10 in x each frame; the eye orbits it 100 behind.
  CameraChannel& target = T(0).targetChannel;
  target.vecA = Vec4{10, 0, 0, 0};
  target.frames = 5;
  target.mode = kChannelVelocity;
  // Two equal keys keep the orbit itself still, so what moves the eye in x is its reference point.
  const float orbit[] = {0.0f, 0.0f, -100.0f, 0.0f, 0.0f, -100.0f};
  CameraChannel& eye = T(0).eyeChannel;
  eye.keys = orbit;
  eye.keyCount = 2;
  eye.frames = 4;
  eye.step = 0.5f;
  // A pointer to the live target of the same track, not a copy of it. The eye follows without
  // delay because the target channel is stepped first.
  eye.reference = &T(0).target;
  eye.mode = kChannelOrbit;
  for (int k = 1; k <= 4; ++k) {
    CameraTrackStep();
    EXPECT_EQ(Pose().look[0], 10.0f * static_cast<float>(k));
    // With the eye stepped first it would trail by one frame and stand at 0 instead of 10 after
    // the first step.
    EXPECT_NEAR(Pose().eye[0], 10.0f * static_cast<float>(k), 1e-4);
    EXPECT_NEAR(Pose().eye[2], -100.0f, 1e-4);
  }
}

TEST_F(TrackTest, TheMatrixMovesWhatTheHostReceivesOnly) {
  CameraTrack& t = T(2);
  t.active = 1;
  t.useMatrix = 1;
  // A quarter turn about y, then 100 along x: (x, y, z) -> (100 + z, y, -x).
  t.matrix = Mat4{{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 100, 0, 0, 1}};
  t.eye = Vec4{0, -50, -200, 1};
  t.target = Vec4{10, -20, 0, 1};
  t.roll = 0.25f;
  t.fov = 800.0f;
  Mark();
  CameraTrackStep();
  // Both points are transformed before the first write, and the results go to the host without
  // being stored back in the track.
  EXPECT_EQ(CallsSinceMark(), (std::vector<std::string>{"VecTransform", "VecTransform", "CameraSetPoint",
                                                         "CameraSetPoint", "CameraSetRoll", "CameraSetProjection"}));
  const host::CameraPose& p = Pose();
  // The eye (0, -50, -200) becomes (100 - 200, -50, 0), and the target (10, -20, 0) becomes (100 +
  // 0, -20, -10).
  EXPECT_EQ(p.eye[0], -100.0f);
  EXPECT_EQ(p.eye[1], -50.0f);
  EXPECT_EQ(p.eye[2], 0.0f);
  EXPECT_EQ(p.look[0], 100.0f);
  EXPECT_EQ(p.look[1], -20.0f);
  EXPECT_EQ(p.look[2], -10.0f);
  // Roll and projection pass by the matrix unchanged.
  EXPECT_EQ(p.roll, 0.25f);
  EXPECT_EQ(p.projection, 800.0f);
  EXPECT_EQ(t.eye.z, -200.0f) << "the track keeps its own points";
}

TEST_F(TrackTest, NoActiveTrackAdvancesWithoutWritingAndTheLastActiveWins) {
  CameraChannel& ch = T(0).eyeChannel;
  ch.vecA = Vec4{1, 1, 1, 0};
  ch.frames = 10;
  ch.mode = kChannelVelocity;
  Mark();
  CameraTrackStep();
  EXPECT_EQ(host().CountCalls("CameraSetPoint"), 0);
  // The point has moved although nothing was written, so a track that is switched on later starts
  // from where its channels have got to.
  EXPECT_EQ(T(0).eye.x, 1.0f);
  T(0).active = 1;
  T(1).active = 1;
  T(1).eye = Vec4{5, 5, 5, 1};
  CameraTrackStep();
  EXPECT_EQ(host().CountCalls("CameraSetPoint"), 4);
  // Both tracks write in index order, so the camera keeps the values of track 1.
  EXPECT_EQ(Pose().eye[0], 5.0f);
}

TEST_F(TrackTest, ShakeAddsOneSumPerPoint) {
  CameraTrack& t = T(0);
  t.shakeOn = 1;
  Mark();
  CameraTrackStep();
  EXPECT_EQ(host().CountCalls("RandomFloatScaled"), 0) << "counts of 0 draw nothing";
  EXPECT_EQ(t.eye.x, 0.0f);
  std::vector<float> draws = {0.5f, -0.25f, 2.0f};
  size_t next = 0;
  // The index wraps at 3, so an extra draw would not run past the list but would show up in the
  // count checked at the end.
  host().Override<host::Routine::RandomFloatScaled>([&](const auto&) { return draws[next++ % 3]; });
  t.shakeEyeCount = 2;
  t.shakeEyeRange = 3.0f;
  t.shakeTargetCount = 1;
  t.shakeTargetRange = 1.5f;
  CameraTrackStep();
  EXPECT_EQ(Args("RandomFloatScaled"), (std::vector<std::string>{"[3]", "[3]", "[1.5]"}));
  // One sum, 0.5 - 0.25 = 0.25, goes to x, y and z alike, so the point moves along the diagonal.
  // The path controller's shake draws separately for each component.
  EXPECT_EQ(t.eye.x, 0.25f);
  EXPECT_EQ(t.eye.y, 0.25f);
  EXPECT_EQ(t.eye.z, 0.25f);
  EXPECT_EQ(t.target.z, 2.0f);
  t.shakeOn = 0;
  CameraTrackStep();
  EXPECT_EQ(next, 3u);
}

// The staged effects' set-up: the reset, then track 0 (and only it) based at
// a point with a facing; the matrix written before the reset keeps no part.
TEST_F(TrackTest, ResetAtBasesTrackZeroAtThePoint) {
  // A rest of this 7 would show in the last element, which must come out as 1.
  T(0).matrix.m[15] = 7.0f;
  T(1).useMatrix = 1;
  Mark();
  CameraTrackResetAt(0.0f, Vec4{3.0f, -4.0f, 5.0f, 1.0f});
  EXPECT_EQ(CallsSinceMark(), (std::vector<std::string>{"CameraAcquire", "CameraResetPoint", "CameraResetPoint",
                                                         "CameraTakeControl", "MatIdentity", "MatRotateY"}));
  EXPECT_EQ(T(0).useMatrix, 1);
  EXPECT_EQ(T(1).useMatrix, 0);
  // A facing of 0 leaves the rotation part as the identity, and the point goes into elements 12 to
  // 14.
  const float expect[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, -4, 5, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(T(0).matrix.m[i], expect[i]) << i;
}

}  // namespace
}  // namespace fxtest
