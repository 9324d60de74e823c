// The camera path controller: set-up and selection, linear and eased shots,
// the roll across the half turn, the shake, several active channels, paused
// frames, shot sequences and their end, and the controller's form of the
// path followers.
#include <cmath>
#include <string>
#include <vector>

#include "frame/fmath.h"
#include "fxlib/camera_path.h"
#include "host/host.h"
#include "tests/common/fx_fixture.h"

namespace fxtest {
namespace {

// Two keys 10 apart in x, y and z (eye) and a target that rises.
const float kEyeKeys[] = {0, 0, 0, 10, 20, 30};
// Keys are packed as x, y, z with no padding, so six floats make the two keys that Linear()
// announces with its counts of 2. The last keys, (10, 20, 30) for the eye and y = -50 for the
// target, are the values a finished shot must show.
const float kTargetKeys[] = {0, 0, 100, 0, -50, 100};
// PathEase takes these to turn a shot's progress into a key parameter. The eye channel keeps the
// pointer itself, as the eased test checks, so the array has to outlive the shots that use it.
const float kWeights[] = {0.0f, 0.2f, 0.5f, 1.0f, 1.9999f};

// The null pointer in the weights position is what makes the shot linear; passing kWeights there
// gives the eased mode. The end value is a frame of the whole sequence and not a length, which
// matters as soon as a second shot follows.
constexpr CameraShot Linear(int32_t end, float fov_from = 1024.0f, float fov_to = 1024.0f, float roll_from = 0.0f,
                            float roll_to = 0.0f) {
  return CameraShot{kEyeKeys, 2, kTargetKeys, 2, nullptr, fov_from, fov_to, roll_from, roll_to, end};
}

class CameraPathTest : public FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    // CameraPathSetup leaves some fields as they were, the shake range for one, and CameraPaths is
    // shared by the tests. Assigning a fresh set first keeps one test's leftovers out of the next.
    CameraPaths = CameraPathSet{};
    CameraPathSetup();
    // Setup leaves the channels inactive, and an inactive channel does not reach the camera, so
    // channel 0 is selected before a test looks at Pose().
    CameraPathSelect(0);
  }
  CameraPath& C(int k) { return CameraPaths.channels[k]; }
  // What the host's camera received, after the matrix and the roll wrap. It can differ from the
  // points kept in C(k).
  const host::CameraPose& Pose() { return host().Get<host::Cameras>().Battle().pose; }
  // One frame as the effects run it: the shot counters, then the channels.
  void Frame() {
    // The advance has to come before the step: a shot loaded here is already stepped once in the
    // same frame, which the sequence test counts on.
    CameraShotAdvance();
    CameraPathStep();
  }
};

TEST_F(CameraPathTest, SetupTakesTheCameraAndClearsTheChannels) {
  // Fields that setup must clear are spoiled on different channels, together with a shake range
  // that it must leave alone.
  C(1).active = 1;
  C(1).shakeOn = 1;
  C(2).useMatrix = 1;
  C(2).fov = 5.0f;
  C(2).eye = Vec4{1, 2, 3, 4};
  C(0).eyeMotion.mode = kChannelOrbit;
  C(0).fovMotion.mode = kFovRamp;
  C(1).shakeEyeRange = 7.0f;
  CameraPaths.current = 2;
  Mark();
  CameraPathSetup();
  EXPECT_EQ(CallsSinceMark(),
            (std::vector<std::string>{"CameraAcquire", "CameraTakeControl", "CameraResetPoint", "CameraResetPoint"}));
  // SetUp has already acquired the camera once, so the latest call is the one to look at.
  EXPECT_EQ(Args("CameraAcquire").back(), "[8,0,7]");
  for (int k = 0; k < kCameraPaths; ++k) {
    EXPECT_EQ(C(k).active, 0);
    EXPECT_EQ(C(k).shakeOn, 0);
    EXPECT_EQ(C(k).useMatrix, 0);
    EXPECT_EQ(C(k).fov, 1024.0f);
    EXPECT_EQ(C(k).eye.x, 0.0f);
    EXPECT_EQ(C(k).eye.w, 1.0f);
    EXPECT_EQ(C(k).target.w, 1.0f);
    EXPECT_EQ(C(k).eyeMotion.mode, 0);
    EXPECT_EQ(C(k).fovMotion.mode, 0);
  }
  EXPECT_EQ(C(1).shakeEyeRange, 7.0f) << "other words keep their values";
  EXPECT_EQ(CameraPaths.current, 0);
  CameraPathSelect(2);
  // Selecting moves the active flag: channel 2 became active one line earlier and must lose the
  // flag when channel 1 takes over.
  CameraPathSelect(1);
  EXPECT_EQ(C(2).active, 0);
  EXPECT_EQ(C(1).active, 1);
  EXPECT_EQ(CameraPaths.current, 1);
}

TEST_F(CameraPathTest, LinearShotOfTenFramesEndsOnItsLastKeyOnTheTenthFrame) {
  const CameraShot shot = Linear(10, 600.0f, 700.0f);
  CameraShotSequenceStart(&shot, 1);
  const CameraChannel& eye = C(0).eyeMotion;
  EXPECT_EQ(eye.step, 0.2f) << "1 / (10 / 2)";
  EXPECT_EQ(C(0).targetMotion.step, 0.2f);
  EXPECT_EQ(eye.frames, 10);
  EXPECT_EQ(eye.mode, kChannelPath);
  EXPECT_EQ(C(0).fovMotion.mode, kFovRamp);
  // The ramp covers 700 - 600 = 100 in ten frames, which is 10 per frame.
  EXPECT_EQ(C(0).fovMotion.b, 10.0f);
  for (int f = 1; f <= 9; ++f) {
    Frame();
    EXPECT_EQ(eye.mode, kChannelPath) << f;
    EXPECT_FLOAT_EQ(eye.t, 0.2f * static_cast<float>(f)) << f;
    // Frame 1 therefore still shows 600 and frame 9 shows 680.
    EXPECT_EQ(Pose().projection, 600.0f + 10.0f * static_cast<float>(f - 1)) << "the ramp writes, then steps";
  }
  // t 0.4: the first segment, with no key before it, runs straight.
  Frame();
  // The tenth frame ends the motion by its frame count and writes the last key itself, so the
  // results can be compared exactly, with no rounding left over from adding 0.2 ten times.
  EXPECT_EQ(eye.mode, kChannelIdle);
  EXPECT_EQ(C(0).targetMotion.mode, kChannelIdle);
  EXPECT_EQ(Pose().eye[0], 10.0f);
  EXPECT_EQ(Pose().eye[1], 20.0f);
  EXPECT_EQ(Pose().eye[2], 30.0f);
  EXPECT_EQ(Pose().look[1], -50.0f);
  // Start again from a clean set, because the shot above has already run to its end.
  CameraPaths = CameraPathSet{};
  CameraPathSetup();
  CameraPathSelect(0);
  CameraShotSequenceStart(&shot, 1);
  Frame();
  Frame();
  // Two steps of 0.2 cover 0.4 of the way from x = 0 to x = 10, which is 4.
  EXPECT_FLOAT_EQ(Pose().eye[0], 4.0f);
}

TEST_F(CameraPathTest, FewerFramesThanKeysStepOneKeyPerFrame) {
  const float keys[] = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0};
  const CameraShot shot{keys, 4, keys, 4, nullptr, 1024.0f, 1024.0f, 0.0f, 0.0f, 2};
  CameraShotSequenceStart(&shot, 1);
  // Four keys in two frames would need 4 / 2 = 2 keys per frame, but the step is held at 1. In
  // whole numbers 2 / 4 is 0, and a step of 1 over that would not be finite, hence the check after
  // the first frame.
  EXPECT_EQ(C(0).eyeMotion.step, 1.0f);
  Frame();
  EXPECT_TRUE(std::isfinite(Pose().eye[0]));
  Frame();
  // Two steps of 1 only come as far as the third key, x = 2. The value 3 shows that the end of the
  // frame count writes the last key wherever the path has got to.
  EXPECT_EQ(Pose().eye[0], 3.0f);
  EXPECT_EQ(C(0).eyeMotion.mode, kChannelIdle);
}

TEST_F(CameraPathTest, EasedShotRunsItsFieldOfViewTwiceTheShotFrames) {
  const CameraShot shot{kEyeKeys, 2, kTargetKeys, 2, kWeights, 1214.0f, 1444.0f, 0.0f, 0.0f, 10};
  CameraShotSequenceStart(&shot, 1);
  const CameraFovMotion& fov = C(0).fovMotion;
  EXPECT_EQ(C(0).eyeMotion.mode, kChannelPathEased);
  // An eased shot steps by 1 / 10, not by keys over frames, because the weights turn progress from
  // 0 to 1 into the key parameter.
  EXPECT_EQ(C(0).eyeMotion.step, 0.1f);
  EXPECT_EQ(C(0).eyeMotion.weights, kWeights);
  EXPECT_EQ(fov.mode, kFovEased);
  // Twice the ten frames of the shot at the same step of 0.1, so the second half runs with
  // progress beyond 1.
  EXPECT_EQ(fov.framesLeft, 20);
  EXPECT_EQ(fov.b, 0.1f);
  EXPECT_EQ(fov.keyCount, 2);
  // The motion reads fovFrom and fovTo as an array of two keys inside the shot. The two fields
  // must stay next to each other, and the shot must live as long as the motion.
  EXPECT_EQ(fov.keys, &shot.fovFrom);
  bool past_the_keys = false;
  for (int f = 1; f <= 19; ++f) {
    Frame();
    const float s = PathEase(kWeights, fov.a);
    past_the_keys = past_the_keys || s >= 2.0f;
    EXPECT_EQ(fov.mode, kFovEased) << f;
    // The expected value is worked out from the state after the frame, so the motion has to step
    // before it samples. Without the clamp a parameter of 2 or more would read past the second
    // key.
    EXPECT_FLOAT_EQ(Pose().projection, CurveSample(&shot.fovFrom, 2, ClampBelowCount(s, 2), 1)) << f;
    EXPECT_GE(Pose().projection, 1214.0f) << f;
    EXPECT_LE(Pose().projection, 1444.0f) << f;
  }
  // Makes sure the loop really reached the clamp; with tamer weights the range checks above would
  // pass without testing it.
  EXPECT_TRUE(past_the_keys) << "beyond t = 1 the polynomial leaves the keys";
  EXPECT_EQ(C(0).eyeMotion.mode, kChannelIdle) << "the eye ended after 10 frames";
  Frame();
  EXPECT_EQ(fov.mode, kFovIdle);
  EXPECT_EQ(Pose().projection, 1444.0f);
}

TEST_F(CameraPathTest, KeyParametersAreKeptBelowTheKeyCountFromAboveOnly) {
  struct Case {
    float s;
    int32_t count;
    float want;
  };
  // Staying just under the count keeps the whole part a valid key index: 2.0 of 2 becomes
  // 1.999999, so index 1. Larger values such as 7.5 are held there too and do not wrap. Negative
  // values come through unchanged, so a caller must not rely on the clamp for them.
  const Case cases[] = {{2.0f, 2, 1.999999f}, {7.5f, 2, 1.999999f}, {1.5f, 2, 1.5f},
                        {-3.0f, 2, -3.0f},    {4.0f, 4, 3.999999f}, {3.999f, 4, 3.999f}};
  for (const Case& c : cases) EXPECT_EQ(ClampBelowCount(c.s, c.count), c.want) << c.s << " of " << c.count;
}

// The keyed field of view (mode 2, which no shot loads): t steps before each
// sample, and the frame on which its frames run out writes the last key.
TEST_F(CameraPathTest, KeyedFieldOfViewFollowsItsKeysAndEndsOnTheLast) {
  const float keys[] = {600.0f, 800.0f, 1400.0f};
  CameraFovMotion& fov = C(1).fovMotion;
  // Five frames at 0.5 per frame over three keys: the first four sample at 0.5, 1, 1.5 and 2, and
  // the fifth ends the motion. Channel 1 is not selected, so the test also shows that motions run
  // on inactive channels.
  fov = CameraFovMotion{keys, nullptr, 0.0f, 0.5f, 5, 3, kFovKeyed};
  for (int f = 1; f <= 4; ++f) {
    CameraPathStep();
    EXPECT_EQ(C(1).fov, CurveSample(keys, 3, 0.5f * static_cast<float>(f), 1)) << f;
  }
  CameraPathStep();
  EXPECT_EQ(C(1).fov, 1400.0f);
  EXPECT_EQ(fov.mode, kFovIdle);
  CameraPathStep();
  EXPECT_EQ(C(1).fov, 1400.0f);
}

TEST_F(CameraPathTest, OrbitsOfTheControllerLeaveTheWordWAlone) {
  // Both keys are equal, with zero angles and a distance of 10, so the point is the same wherever
  // the motion stands: z is 3 + 10 = 13.
  const float orbit[] = {0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 10.0f};
  // A w of 0.5 differs from the point's own 1, so a copied w shows: the track form takes it over,
  // the controller form does not.
  const Vec4 centre{1, 2, 3, 0.5f};
  for (PathFollowForm form : {kPathFormTrack, kPathFormController}) {
    CameraChannel ch{};
    ch.keys = orbit;
    ch.keyCount = 2;
    ch.reference = &centre;
    ch.frames = 3;
    ch.step = 0.5f;
    Vec4 p{0, 0, 0, 1};
    PathFollowOrbit(&ch, &p, form);
    EXPECT_NEAR(p.z, 13.0f, 1e-5);
    EXPECT_EQ(p.w, form == kPathFormTrack ? 0.5f : 1.0f);
  }
}

TEST_F(CameraPathTest, RollAcrossTheHalfTurnGoesThroughPi) {
  const CameraShot shot = Linear(10, 1024.0f, 1024.0f, 3.0f, -3.0f);
  CameraShotSequenceStart(&shot, 1);
  // From 3 to -3 directly is a way of 6, more than half a turn. The end is raised by a full turn
  // to 3.2832, which leaves a way of 0.2832 through pi.
  EXPECT_FLOAT_EQ(C(0).rollMotion.t, -3.0f + 2.0f * kPi);
  // For a roll blend, step holds the start angle and not an increment.
  EXPECT_EQ(C(0).rollMotion.step, 3.0f);
  std::vector<float> rolls;
  for (int f = 1; f <= 10; ++f) {
    Frame();
    rolls.push_back(Pose().roll);
    EXPECT_LE(std::fabs(Pose().roll), kPi) << f;
  }
  for (int f = 1; f <= 4; ++f) EXPECT_GT(rolls[f - 1], 3.0f) << "rising toward pi " << f;
  // Frame 5 is in neither loop: halfway between 3 and 3.2832 lies pi itself, where rounding
  // decides the sign. Frame 6 is near 3.17 before wrapping and -3.113 after it.
  for (int f = 6; f <= 9; ++f) EXPECT_LT(rolls[f - 1], -3.0f) << "past pi, wrapped " << f;
  // The exact -3 is the shot's own end angle, not the raised one.
  EXPECT_EQ(rolls[9], -3.0f);
  EXPECT_EQ(C(0).rollMotion.mode, 0);
  // The same angles the other way take the short way too.
  const CameraShot back = Linear(10, 1024.0f, 1024.0f, -3.0f, 3.0f);
  CameraShotSequenceStart(&back, 1);
  EXPECT_FLOAT_EQ(C(0).rollMotion.t, 3.0f - 2.0f * kPi);
  const CameraShot near = Linear(10, 1024.0f, 1024.0f, -0.5f, 0.5f);
  CameraShotSequenceStart(&near, 1);
  // A way of 1 is shorter than half a turn, so the end angle stays as given.
  EXPECT_EQ(C(0).rollMotion.t, 0.5f);
}

TEST_F(CameraPathTest, ShakeDrawsItsOwnTermsForEachComponent) {
  // Twelve draws, six for each of the two shaken steps. The values add up exactly in float, so the
  // sums can be compared without a tolerance.
  std::vector<float> draws = {0.5f, -0.25f, 2.0f, 1.0f, -1.0f, 0.125f, 4.0f, 8.0f, 16.0f, 32.0f, 64.0f, 128.0f};
  size_t next = 0;
  host().Override<host::Routine::RandomFloatScaled>([&](const auto&) { return draws[next++]; });
  CameraPathShakeSet(&C(1), 2.0f, 3.0f);
  EXPECT_EQ(C(1).shakeOn, 1);
  EXPECT_EQ(C(1).shakeEyeTerms, 1);
  EXPECT_EQ(C(1).shakeTargetTerms, 1);
  CameraPathStep();
  // The draws go to eye x, y, z with range 2 and then to target x, y, z with range 3; the sums
  // below depend on that order.
  EXPECT_EQ(Args("RandomFloatScaled"), (std::vector<std::string>{"[2]", "[2]", "[2]", "[3]", "[3]", "[3]"}));
  EXPECT_EQ(C(1).eye.x, 0.5f);
  EXPECT_EQ(C(1).eye.y, -0.25f);
  EXPECT_EQ(C(1).eye.z, 2.0f);
  EXPECT_EQ(C(1).target.x, 1.0f);
  EXPECT_EQ(C(1).target.z, 0.125f);
  // Two terms: each component sums two draws of its own.
  C(1).shakeEyeTerms = 2;
  // Zero terms draw nothing, so the target stays where the first step left it.
  C(1).shakeTargetTerms = 0;
  CameraPathStep();
  // The shake adds to the point that is already there and is not taken back: 0.5 + 4 + 8 = 12.5.
  EXPECT_EQ(C(1).eye.x, 0.5f + 4.0f + 8.0f);
  EXPECT_EQ(C(1).eye.y, -0.25f + 16.0f + 32.0f);
  EXPECT_EQ(C(1).eye.z, 2.0f + 64.0f + 128.0f);
  EXPECT_EQ(C(1).target.x, 1.0f);
  C(1).shakeOn = 0;
  CameraPathStep();
  // The third step must not draw, since the list is used up by then.
  EXPECT_EQ(next, draws.size());
}

TEST_F(CameraPathTest, SeveralActiveChannelsAllWriteAndTheLastWins) {
  // The flags are set by hand, because CameraPathSelect would clear the flag of the channel
  // selected before.
  C(0).active = 0;
  C(1).active = 1;
  C(2).active = 1;
  C(1).eye = Vec4{1, 1, 1, 1};
  C(2).eye = Vec4{2, 2, 2, 1};
  C(1).fov = 700.0f;
  C(2).fov = 900.0f;
  Mark();
  CameraPathStep();
  // Two channels with an eye and a target point each.
  EXPECT_EQ(host().CountCalls("CameraSetPoint"), 4);
  EXPECT_EQ(host().CountCalls("CameraSetProjection"), 2);
  EXPECT_EQ(Pose().eye[0], 2.0f);
  EXPECT_EQ(Pose().projection, 900.0f);
  // The matrix turns what the camera receives, not the channel's points.
  C(2).useMatrix = 1;
  // The translation sits in the last four floats, so the eye's x of 2 arrives as 2 + 100 = 102.
  C(2).matrix = Mat4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, 0, 0, 1}};
  CameraPathStep();
  EXPECT_EQ(Pose().eye[0], 102.0f);
  EXPECT_EQ(C(2).eye.x, 2.0f);
}

TEST_F(CameraPathTest, PausedFrameWritesTheCameraAndMovesNothing) {
  const CameraShot shot = Linear(10, 600.0f, 700.0f, 0.0f, 1.0f);
  CameraShotSequenceStart(&shot, 1);
  CameraPathShakeSet(&C(0), 1.0f, 1.0f);
  host().SetFrame(1);
  CameraPathStep();
  // A copy and not a reference, so it keeps the state after frame 1 while the channel goes on.
  const CameraPath before = C(0);
  host().world().scene.paused = {{2, 2}};
  host().SetFrame(2);
  Mark();
  CameraPathStep();
  // The camera is still written while the scene stands, with the held values; what drops out is
  // the movement and the shake.
  EXPECT_EQ(CallsSinceMark(),
            (std::vector<std::string>{"SceneIsRunning", "CameraSetPoint", "CameraSetPoint", "CameraSetRoll",
                                      "CameraSetProjection", "SceneIsRunning", "SceneIsRunning"}));
  EXPECT_EQ(C(0).eyeMotion.frames, before.eyeMotion.frames);
  EXPECT_EQ(C(0).eyeMotion.t, before.eyeMotion.t);
  EXPECT_EQ(C(0).rollMotion.frames, before.rollMotion.frames);
  EXPECT_EQ(C(0).fovMotion.a, before.fovMotion.a);
  EXPECT_EQ(C(0).eye.x, before.eye.x);
  // CountCalls is not limited by Mark: the six draws are those of frame 1, three for the eye and
  // three for the target.
  EXPECT_EQ(host().CountCalls("RandomFloatScaled"), 6) << "no shake in the paused frame";
  host().SetFrame(3);
  CameraPathStep();
  // The motion picks up where it stopped, with one frame less to go and none lost to the pause.
  EXPECT_EQ(C(0).eyeMotion.frames, before.eyeMotion.frames - 1);
}

TEST_F(CameraPathTest, SequenceLoadsEachShotAtItsEndFrameAndHoldsTheLast) {
  // Two shots and, after them, data that is no shot of the sequence.
  const float far_keys[] = {999, 999, 999, 999, 999, 999};
  const CameraShot shots[] = {Linear(4), Linear(10, 800.0f, 800.0f),
                              {far_keys, 2, far_keys, 2, nullptr, 1.0f, 1.0f, 0.0f, 0.0f, 12}};
  // The count of 2 is the only thing that keeps the sequence off the third entry, whose end frame
  // 12 is passed in the long loop below.
  CameraShotSequenceStart(shots, 2);
  EXPECT_EQ(CameraPaths.shot, &shots[0]);
  EXPECT_EQ(C(0).eyeMotion.frames, 4);
  for (int f = 1; f <= 4; ++f) Frame();
  EXPECT_EQ(CameraPaths.shotIndex, 0);
  EXPECT_EQ(CameraPaths.shotLocalFrame, 4);
  Frame();  // shot frame 4 is shot 0's end: shot 1 is loaded for 10 - 5 frames
  EXPECT_EQ(CameraPaths.shot, &shots[1]);
  EXPECT_EQ(CameraPaths.shotIndex, 1);
  EXPECT_EQ(CameraPaths.shotLocalFrame, 0);
  EXPECT_EQ(C(0).shotFrame, 5);
  EXPECT_EQ(C(0).eyeMotion.frames, 5 - 1) << "loaded, then stepped once";
  for (int f = 6; f <= 40; ++f) Frame();
  EXPECT_EQ(CameraPaths.shot, &shots[1]) << "the last shot is held";
  EXPECT_EQ(CameraPaths.shotIndex, 1);
  // The local frame was set to 0 in frame 5 and goes on counting while the last shot is held: 40 -
  // 5 = 35.
  EXPECT_EQ(CameraPaths.shotLocalFrame, 35);
  EXPECT_EQ(C(0).shotFrame, 40);
  EXPECT_EQ(Pose().eye[0], 10.0f);
  EXPECT_EQ(Pose().projection, 800.0f);
  CameraShotSequenceClear();
  EXPECT_EQ(CameraPaths.shot, nullptr);
}

}  // namespace
}  // namespace fxtest
