// Camera and shake classes: keys, paths, turns, the matrix camera, shakes.
#include <cmath>

#include "host/host.h"
#include "tests/common/ego_fixture.h"

namespace egotest {
namespace {

// Holds one camera that each test sets up by form, then reads results either from its fields or
// from the pose the host recorded for the current frame.
class CameraTest : public EgoSceneTest {
 protected:
  // The forms are template arguments, so the reference is matched by address to an instantiation.
  // The camera is cleared first, because tests call this once per row and must not inherit turns
  // or paths from the row before.
  void Setup(const EgoCamForm& form) {
    cam_ = EgoCam{};
    if (&form == &kEgoCamRows) EgoCamSetup<kEgoCamRows>({&cam_, &SceneRoot, 900.0f});
    if (&form == &kEgoCamColumns) EgoCamSetup<kEgoCamColumns>({&cam_, &SceneRoot, 900.0f});
    if (&form == &kEgoCamPlain) EgoCamSetup<kEgoCamPlain>({&cam_, &SceneRoot, 900.0f});
  }
  const host::CameraRecord& Battle() { return host().Get<host::Cameras>().Battle(); }
  // The roll of the last frame in EgoAngle units.
  int32_t RollUnits() { return static_cast<int32_t>(std::lround(cam_.roll * 32768.0 / kPiDouble)); }
  EgoCam cam_;
};

// Rows and Columns take control of the camera and send the second parameter set once a frame;
// Plain does neither. All three reset two points during setup and set two points per frame.
TEST_F(CameraTest, SetupTakesTheCameraByForm) {
  struct Case {
    const EgoCamForm* form;
    float w;
    int take_control;
    int params2_per_frame;
  };
  for (const Case& k : {Case{.form = &kEgoCamRows, .w = 1.0f, .take_control = 1, .params2_per_frame = 1},
                        Case{.form = &kEgoCamColumns, .w = 0.0f, .take_control = 1, .params2_per_frame = 1},
                        Case{.form = &kEgoCamPlain, .w = 0.0f, .take_control = 0, .params2_per_frame = 0}}) {
    Bind(host::World{});
    Scene();
    Setup(*k.form);
    EXPECT_EQ(cam_.look.w, k.w);
    EXPECT_EQ(cam_.values.w, k.w);
    EXPECT_EQ(cam_.valueBase.w, 900.0f);
    EXPECT_EQ(cam_.valueFactor.w, 0.0f);
    EXPECT_EQ(cam_.projection, 900.0f);
    EXPECT_EQ(cam_.savedProjection, 1024.0f);
    EXPECT_EQ(host().CountCalls("CameraTakeControl"), k.take_control);
    // Counted before any frame has run, so both calls come from the setup.
    EXPECT_EQ(host().CountCalls("CameraResetPoint"), 2);
    Frames(2);
    EXPECT_EQ(host().CountCalls("CameraSetParams2"), 2 * k.params2_per_frame);
    // Two points a frame over two frames.
    EXPECT_EQ(host().CountCalls("CameraSetPoint"), 4);
    EXPECT_EQ(Battle().At(host().frame()).projection, 900.0f);
  }
}

// Each frame keeps the given share of the distance left to the goal. With 0.9 the distance goes
// 100, 90, 81, 72.9, so the look point passes through 10, 19 and 27.1; with 0 it arrives in the
// first frame.
TEST_F(CameraTest, LookEasesByItsKeepFactor) {
  struct Case {
    float keep;
    float after[3];
  };
  for (const Case& k : {Case{.keep = 0.0f, .after = {100.0f, 100.0f, 100.0f}},
                        Case{.keep = 0.9f, .after = {10.0f, 19.0f, 27.1f}}}) {
    Bind(host::World{});
    Scene();
    Setup(kEgoCamColumns);
    EgoVec goal;
    EgoVecInit(&goal, &SceneRoot);
    goal.value = Vec4{100.0f, 0.0f, 0.0f, 1.0f};
    // The camera holds the address of this local, so goal has to live until the frames below have
    // run.
    cam_.lookInput = &goal;
    cam_.lookKeep = k.keep;
    for (int f = 0; f < 3; ++f) {
      Frame();
      EXPECT_NEAR(Battle().At(host().frame()).look[0], k.after[f], 1e-3f) << "keep " << k.keep << " frame " << f + 1;
    }
    // Setup leaves w at 0 in this form, and easing it at keep 0.9 would give only 0.271 after
    // three frames. An exact 1 shows that w is not eased like the other components.
    EXPECT_EQ(cam_.look.w, 1.0f);
  }
}

TEST_F(CameraTest, LookPathLastsThirtyFramesPerSecondAndStaysOnItsEnd) {
  // The time left falls by the float 1/30 each frame and the path ends on
  // the first frame it is no longer above 0: after 30 frames for 1 s, but
  // after 16 for 0.5 s (15 steps leave 2e-8).
  struct Case {
    float seconds;
    int frames;
  };
  // In the 2 s row, 60 steps of the float 1/30 still leave a little time above 0, so the end falls
  // on frame 61.
  for (const Case& k : {Case{.seconds = 1.0f, .frames = 30},
                        Case{.seconds = 0.5f, .frames = 16},
                        Case{.seconds = 2.0f, .frames = 61}}) {
    const float seconds = k.seconds;
    Bind(host::World{});
    Scene();
    Setup(kEgoCamColumns);
    cam_.look = Vec4{0.0f, -30.0f, 0.0f, 1.0f};
    // Set to 0 first, so that the 1 checked below must come from starting the path.
    cam_.lookMode = 0;
    const float end[4] = {60.0f, -30.0f, 90.0f, 1.0f};
    EgoLerpStartFromWith(&cam_, end, seconds);
    EXPECT_EQ(cam_.lookMode, 1);
    const int frames = k.frames;
    Frames(frames - 1);
    // Only x and z can show progress here, since y starts and ends at -30.
    EXPECT_NE(cam_.look.z, 90.0f) << "not yet at the end after " << frames - 1 << " frames";
    Frame();
    EXPECT_EQ(cam_.look.x, 60.0f);
    EXPECT_EQ(cam_.look.z, 90.0f);
    // Further frames must neither run past the end nor take the time left below 0.
    Frames(5);
    EXPECT_EQ(cam_.look.z, 90.0f);
    EXPECT_EQ(cam_.pathTimeLeft, 0.0f);
  }
}

// In mode 1 the turn grows by step x angle each frame until the fraction is complete, then holds.
// 57344 is 0xE000, which read as a signed 16-bit value is 57344 - 65536 = -8192.
TEST_F(CameraTest, TurnGrowsToTheFullAngleAndUsesTheLowSixteenBits) {
  struct Case {
    int32_t angle;
    float step;
    int32_t full;
  };
  for (const Case& k : {Case{.angle = 0x2000, .step = 0.1f, .full = 0x2000},
                        Case{.angle = 57344, .step = 0.25f, .full = -8192},
                        Case{.angle = -0x1000, .step = 0.5f, .full = -0x1000}}) {
    Bind(host::World{});
    Scene();
    Setup(kEgoCamColumns);
    const int32_t angle[3] = {0, 0, k.angle};
    const float step[3] = {0.0f, 0.0f, k.step};
    EgoCamSetTurn({&cam_, angle, step, 1});
    EXPECT_EQ(cam_.flags & kEgoCamTurnEye, kEgoCamTurnEye);
    int32_t last = 0;
    bool clamped = false;
    // 20 frames outlast the slowest row, which needs about 10 at a step of 0.1.
    for (int f = 0; f < 20; ++f) {
      Frame();
      const int32_t now = RollUnits();
      if (k.angle == 0x2000 && !clamped) {
        const int32_t grew = now - last;
        // A tenth of 0x2000 is 819.2 units, so rounded readings grow by 819 or 820.
        EXPECT_TRUE(grew == 819 || grew == 820) << "frame " << f + 1 << " grew " << grew;
      }
      // The fraction returns to 0 once the full angle is reached. Because this is noted after the
      // growth check, the frame that completes the turn is still checked, while the later ones,
      // which add nothing, are not.
      if (cam_.turnFraction[kEgoCamRoll] == 0.0f) clamped = true;
      last = now;
    }
    EXPECT_TRUE(clamped);
    EXPECT_EQ(RollUnits(), k.full) << k.angle;
    EXPECT_EQ(cam_.turnFraction[kEgoCamRoll], 0.0f);
  }
}

// The stored angle comes out doubled: 4096 reads as 8192 and -12000 as -24000. Both results stay
// inside the signed 16-bit range, so no wrap hides the factor.
TEST_F(CameraTest, AngleStoreHoldsTwiceTheAngleInEveryTurnMode) {
  for (uint8_t mode : {0, 1}) {
    for (int32_t a : {4096, -12000}) {
      Bind(host::World{});
      Scene();
      Setup(kEgoCamRows);
      cam_.turnMode = mode;
      // A step that the store must not let slow the turn: growing at 0.3 a frame would reach only
      // 0.9 of the angle after three frames, yet the full value is expected.
      cam_.turnStep[kEgoCamRoll] = mode == 1 ? 0.3f : 0.5f;
      EgoAngleStoreWith(&cam_, a);
      Frames(3);
      EXPECT_EQ(cam_.turnFraction[kEgoCamRoll], 0.0f);
      EXPECT_EQ(RollUnits(), 2 * a) << "mode " << int(mode);
      EXPECT_FLOAT_EQ(Battle().At(host().frame()).roll, cam_.roll);
    }
  }
}

TEST_F(CameraTest, TurnedEyeFollowsTheLookPointThroughRowsOrColumns) {
  for (const EgoCamForm* form : {&kEgoCamRows, &kEgoCamColumns}) {
    Bind(host::World{});
    Scene();
    Setup(*form);
    cam_.look = Vec4{0.0f, 0.0f, 100.0f, 1.0f};
    cam_.eye = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
    // With nothing kept, the eye goes straight to its goal, so the position shows the turn alone
    // and no easing.
    cam_.eyeKeep = 0.0f;
    cam_.lookMode = 2;  // the look-at point stays
    const int32_t angle[3] = {0, 0x4000, 0};  // a quarter turn of yaw
    const float step[3] = {0.0f, 0.0f, 0.0f};
    // The quarter turn carries the offset (0, 0, 100) onto the x axis. The goal is then 100 to one
    // side of the look point with z still 100, and rows and columns differ in the sign of x.
    EgoCamSetTurn({&cam_, angle, step, 0});  // mode 0: fractions x 0, the full turn at once
    Frame();
    // The goal is look - M offset (offset (0, 0, 100)): M's rows turn it one
    // way, its columns the other.
    Frame();
    const float x = cam_.eye.x;
    EXPECT_NEAR(std::fabs(x), 100.0f, 0.1f);
    EXPECT_NEAR(cam_.eye.z, 100.0f, 0.1f);
    // Static so that the value survives from the Rows pass to the Columns pass, which means Rows
    // must come first in the list.
    static float first_x = 0.0f;
    if (form == &kEgoCamRows) first_x = x;
    if (form == &kEgoCamColumns) { EXPECT_NEAR(x, -first_x, 0.1f); }
  }
}

TEST_F(CameraTest, MatrixCameraPlacesItsPointsInOtherFrames) {
  static EgoCamMat cm;
  cm = EgoCamMat{};
  EgoVec eye_point, look_point;
  EgoVecInit(&eye_point, &SceneRoot);
  EgoVecInit(&look_point, &SceneRoot);
  eye_point.value = Vec4{0.0f, -10.0f, -100.0f, 1.0f};
  look_point.value = Vec4{40.0f, 0.0f, 0.0f, 1.0f};
  EgoCamMatSetup<kEgoCamMatControlAcquire>(
      {&cm, &SceneRoot, &EgoRootMatrix, nullptr, nullptr, nullptr, &look_point, &EgoRootMatrix, &eye_point, &EgoRootMatrix});
  EXPECT_EQ(cm.cls, &EgoCamMatClass);
  // With nulls passed for those inputs, the camera uses the position node it contains, which the
  // orbit part below writes to.
  EXPECT_EQ(cm.position, &cm.ownPosition);
  EXPECT_EQ(cm.first, &cm.ownPosition) << "its child pass evaluates position, scale, rotation";
  EXPECT_EQ(host().CountCalls("CameraTakeControl"), 1);
  // Half of the remaining distance is covered each frame: x goes from 0 to 20 and then 30 on the
  // way to 40. The eye is expected at its point after the first frame.
  cm.ease = 0.5f;
  Frame();
  auto pose = Battle().At(host().frame());
  EXPECT_EQ(pose.eye[2], -100.0f);
  EXPECT_EQ(pose.look[0], 20.0f) << "half of the way in one frame";
  Frame();
  EXPECT_EQ(Battle().At(host().frame()).look[0], 30.0f);

  cm.flags = kEgoCamMatOrbit;
  cm.distance = 50.0f;
  // With ease 1 the look point reaches the new target in a single frame, so the 30 left from
  // before does not show in the result.
  cm.ease = 1.0f;
  cm.ownPosition.value = Vec4{5.0f, 0.0f, 0.0f, 1.0f};
  Frame();
  pose = Battle().At(host().frame());
  // The orbit target: the node's own (0, 0, distance) + the eye.
  EXPECT_EQ(pose.look[0], 5.0f);
  // The own position adds 5 to x. In z the distance of 50 is added to the eye's -100, giving -50.
  EXPECT_EQ(pose.look[2], -50.0f);
}

// The counter falls by 1 per evaluation and the shake ends on the one that finds exactly 0. From 3
// that is the fourth, after three offsets, and it leaves -1. From 2.5 the values run 1.5, 0.5,
// -0.5 and miss 0, so all 8 frames shake.
TEST_F(CameraTest, ShakeRunsItsFramesAndEndsOnlyOnExactlyZero) {
  struct Case {
    const EgoShakeForm* form;
    uint8_t flags;
    float frames;
    int offsets;       // nonzero offsets set
    bool ends;
    // The Quiet form leaves the last offset on screen when it ends; it is cleared by the Clearing
    // form or by the Detach flag.
    bool cleared;      // the screen offset is (0, 0) at the end
  };
  const Case cases[] = {
      {.form = &kEgoShakeQuiet, .flags = kEgoShakeRunning, .frames = 3.0f, .offsets = 3, .ends = true,
       .cleared = false},
      {.form = &kEgoShakeClearing, .flags = kEgoShakeRunning, .frames = 3.0f, .offsets = 3, .ends = true,
       .cleared = true},
      {.form = &kEgoShakeQuiet, .flags = kEgoShakeRunning | kEgoShakeDetach, .frames = 3.0f, .offsets = 3, .ends = true,
       .cleared = true},
      {.form = &kEgoShakeQuiet, .flags = kEgoShakeRunning, .frames = 2.5f, .offsets = 8, .ends = false,
       .cleared = false},
  };
  for (const Case& k : cases) {
    Bind(host::World{});
    Scene();
    // Static storage is required, because the address is passed as a template argument.
    static EgoShake s;
    s = EgoShake{};
    if (k.form == &kEgoShakeQuiet) EgoShakeInit<&s, &ScreenRoot, kEgoShakeQuiet>();
    if (k.form == &kEgoShakeClearing) EgoShakeInit<&s, &ScreenRoot, kEgoShakeClearing>();
    // Each offset has the size base + amp x a factor in [0.01, 1.01), with either sign. So x lies
    // between 4.02 and 6.02 and y between 3.01 and 4.01, just inside the limits checked below.
    s.baseX = 4.0f, s.ampX = 2.0f, s.baseY = 3.0f, s.ampY = 1.0f;
    s.framesLeft = k.frames;
    s.flags = k.flags;
    Frames(8);
    int nonzero = 0;
    for (auto& [frame, xy] : host().Get<host::Cameras>().screen_shake)
      if (xy.first != 0.0f || xy.second != 0.0f) ++nonzero;
    EXPECT_EQ(nonzero, k.offsets);
    EXPECT_EQ((s.flags & kEgoShakeRunning) == 0, k.ends);
    const auto last = host().Get<host::Cameras>().ShakeAt(host().frame());
    EXPECT_EQ(last.first == 0.0f && last.second == 0.0f, k.cleared);
    EXPECT_EQ(s.parent == nullptr, (k.flags & kEgoShakeDetach) != 0);
    if (k.ends) { EXPECT_EQ(s.framesLeft, -1.0f) << "ended on the fourth evaluation"; }
    for (auto& [frame, xy] : host().Get<host::Cameras>().screen_shake) {
      // Frames on which the offset was cleared record 0 and would fail the lower limits.
      if (xy.first == 0.0f) continue;
      const float ax = std::fabs(xy.first), ay = std::fabs(xy.second);
      EXPECT_GE(ax, 4.0f);  // r - 0.99 lies in [0.01, 1.01)
      EXPECT_LT(ax, 6.1f);
      EXPECT_GE(ay, 3.0f);
      EXPECT_LT(ay, 4.1f);
    }
    // Slot 0 is the release, called directly here. It must clear the offset in every row,
    // including the Quiet ones that left it set and the one still running.
    EgoEvalContext c = {&s, 0, 0, {0, 0}};
    EgoCallSlot(&s, 0, &c);
    EXPECT_EQ(host().Get<host::Cameras>().ShakeAt(host().frame()).first, 0.0f) << "the release clears the offset";
  }
}

}  // namespace
}  // namespace egotest
