// Motion, follow-target and spin classes.
#include <cmath>

#include "tests/common/ego_fixture.h"

namespace egotest {
namespace {

class MotionTest : public EgoSceneTest {};

// Makes angles a whole turn apart compare equal: 49152 becomes -16384.
int32_t Low16(int32_t v) { return static_cast<int32_t>(static_cast<int16_t>(v)); }

TEST_F(MotionTest, LookAngEasesTheParentTheShortWay) {
  struct Case {
    const char* what;
    Vec4 target;        // origin at (0, 0, 0)
    int32_t offset_x;
    float factor;
    EgoIVec4 parent;
    EgoIVec4 expected;  // the parent after one frame (x and y compared by their low 16 bits)
  };
  // With factor 1 the parent arrives in one frame. In the second case x goes from 0x7000 to
  // -0x7000, which is 0x9000: the short way is 0x2000, half of it gives 0x8000, and the long way
  // would give 0. With no direction, y comes out as along +x, since -16384 and 49152 share their
  // low 16 bits.
  const Case cases[] = {
      {.what = "along +x", .target = {100, 0, 0, 1}, .offset_x = 0, .factor = 1.0f, .parent = {0, 0, 5, 9},
       .expected = {0, 49152, 0, 9}},
      {.what = "through half a turn", .target = {100, 0, 0, 1}, .offset_x = -0x7000, .factor = 0.5f,
       .parent = {0x7000, 49152, 0, 0}, .expected = {0x8000, 49152, 0, 0}},
      {.what = "no direction", .target = {0, 0, 0, 1}, .offset_x = 0, .factor = 1.0f, .parent = {0, 0, 0, 0},
       .expected = {0, -16384, 0, 0}},
  };
  for (const Case& k : cases) {
    EgoIVec parent;
    EgoIVecInit(&parent, &SceneRoot);
    parent.value = k.parent;
    EgoVec target, origin;
    EgoVecInit(&target, &SceneRoot);
    EgoVecInit(&origin, &SceneRoot);
    target.value = k.target;
    origin.value = Vec4{0, 0, 0, 1};
    EgoLookAng look = {};
    EgoLookAngInit({&look, &parent, &target, &origin});
    EXPECT_EQ(look.cls, &EgoLookAngClass);
    look.offset[0] = k.offset_x;
    look.factor[0] = look.factor[1] = look.factor[2] = k.factor;
    Frame();
    EXPECT_EQ(Low16(parent.value.x), Low16(k.expected.x)) << k.what;
    EXPECT_EQ(Low16(parent.value.y), Low16(k.expected.y)) << k.what;
    EXPECT_EQ(parent.value.z, k.expected.z) << k.what;
    EXPECT_EQ(parent.value.w, k.expected.w) << k.what;
    // These nodes live only for one pass of the loop; left linked under SceneRoot, they would be
    // walked by the next Frame after their storage is gone.
    EgoNodeDetach(&parent);
    EgoNodeDetach(&target);
    EgoNodeDetach(&origin);
  }
}

TEST_F(MotionTest, SpinsTurnAndDecay) {
  EgoSpinVec spin = {};
  spin.value.w = 77;
  EgoSpinVecInit(&spin);
  EXPECT_EQ(spin.value.w, 77) << "w is left alone";
  spin.velocity[1] = 0x1555;
  spin.velocity[2] = 10;
  // The acceleration is added before the turn, so the steps are 15, 20 and 25, not 10, 15 and 20.
  spin.acceleration[2] = 5;
  Frames(3);
  EXPECT_EQ(spin.value.y, 3 * 0x1555) << "a twelfth of a turn per frame";
  EXPECT_EQ(spin.value.z, 15 + 20 + 25);

  // Static because its address is a template argument; the assignment clears what an earlier run
  // of the test may have left.
  static EgoSpinAng ang;
  ang = EgoSpinAng{};
  EgoSpinAngInit<&ang>(0.95f);
  ang.base[0] = 1000;
  ang.swing[0] = 0x40000;
  std::vector<int32_t> seen;
  for (int f = 0; f < 400; ++f) {
    Frame();
    seen.push_back(ang.value.x);
  }
  // The swing decays before it is added to the base: 262144 x 0.95 = 249036.8, cut to 249036, then
  // 236584.2, cut to 236584. The cut takes at least 1 from a positive swing each frame, so it ends
  // at exactly 0 and not near it.
  EXPECT_EQ(seen[0], 1000 + 249036);
  EXPECT_EQ(seen[1], 1000 + 236584);
  EXPECT_EQ(seen.back(), 1000) << "the swing reaches exactly 0";
}

TEST_F(MotionTest, MoveVecBlendRisesByProgressSquaredAndClamps) {
  EgoVec input;
  EgoVecInit(&input, &SceneRoot);
  input.value = Vec4{100.0f, 50.0f, -20.0f, 1.0f};
  EgoMoveVec mv = {};
  mv.cls = &EgoMoveVecClass;
  EgoMoveVecInit({&mv, &SceneRoot, &input});
  EXPECT_EQ(mv.value.w, 1.0f);
  mv.start = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  // Each frame adds 0.35 squared, 0.1225, to blend: 0.98 after 8 frames, and 1.1025 after 9, which
  // is clamped to 1.
  mv.progress = 0.35f;
  for (int n = 1; n <= 10; ++n) {
    Frame();
    if (n <= 8) {
      EXPECT_NEAR(mv.blend, 0.1225f * n, 1e-5f) << n;
      EXPECT_NEAR(mv.value.x, 100.0f * 0.1225f * n, 1e-3f);
    } else {
      EXPECT_EQ(mv.blend, 1.0f) << n;
      EXPECT_EQ(mv.value.x, 100.0f);
      EXPECT_EQ(mv.value.z, -20.0f);
    }
  }
  input.value.x = 200.0f;
  Frame();
  EXPECT_EQ(mv.value.x, 200.0f) << "it follows a moving input";
  // Puts blend and frameCount back to 0 but leaves progress, so a caller who wants another rate
  // must set it after the reset.
  EgoMoveVecResetWith(&mv, &input);
  EXPECT_EQ(mv.blend, 0.0f);
  EXPECT_EQ(mv.frameCount, 0.0f);
  EXPECT_EQ(mv.progress, 0.35f) << "the rates are the caller's to set again";
}

// The point moves from start toward the character by a speed that grows each frame, and raises
// arrived once the distance covered reaches the target.
TEST_F(MotionTest, GoTgtSpeedsUpTowardTheTargetAndArrives) {
  host::World w;
  w.characters.positions[2] = {0.0f, 0.0f, 300.0f};
  Bind(w);
  Scene();
  EgoChr chr = {};
  EgoChrCreate(&chr, &SceneRoot, 2);
  EgoGoTgt go = {};
  go.cls = &EgoGoTgtClass;
  EgoGoTgtInit({&go, &SceneRoot, &chr, 10.0f, 0.5f});
  EXPECT_EQ(go.mode, kEgoGoTgtAlt);
  EXPECT_EQ(go.point, 6);
  go.start = Vec4{0.0f, -20.0f, 0.0f, 1.0f};  // the target (alt position) is (0, -20, 300)
  int arrived = -1;
  for (int n = 1; n <= 30; ++n) {
    Frame();
    // Sum of the steps 10 + 0.5 k for k = 1 to n: the speed of 10 gains its 0.5 before the first
    // step, which is therefore 10.5.
    const float d = 10.5f * n + 0.25f * n * (n - 1);
    EXPECT_NEAR(go.distance, d, 1e-3f) << n;
    EXPECT_NEAR(go.value.z, d, 1e-2f);
    EXPECT_EQ(go.value.y, -20.0f);
    EXPECT_EQ(go.value.w, 1.0f);
    if (arrived < 0 && go.arrived) arrived = n;
  }
  // 10.5 n + 0.25 n (n - 1) reaches 300 at n = 20 (285 at 19).
  EXPECT_EQ(arrived, 20);
  EXPECT_GT(go.value.z, 300.0f) << "it goes on past the target";

  // A target on the start: the point stays and has arrived.
  EgoGoTgt still = {};
  still.cls = &EgoGoTgtClass;
  EgoGoTgtInit({&still, &SceneRoot, &chr, 1.0f, 0.0f});
  // Start and target coincide, so there is no direction to normalise; the NaN check guards against
  // a division by the zero length.
  still.start = Vec4{0.0f, -20.0f, 300.0f, 1.0f};
  Frame();
  EXPECT_EQ(still.value.z, 300.0f);
  EXPECT_EQ(still.arrived, 1);
  EXPECT_FALSE(std::isnan(still.value.x));
}

TEST_F(MotionTest, ReparentRequestIsServedOnce) {
  EgoStdMat old_parent = {}, new_parent = {};
  EgoVec old_pos, new_pos;
  EgoVecInit(&old_pos, &SceneRoot);
  EgoVecInit(&new_pos, &SceneRoot);
  old_pos.value = Vec4{10.0f, 0.0f, 0.0f, 1.0f};
  new_pos.value = Vec4{0.0f, 0.0f, 40.0f, 1.0f};
  EgoStdMatCreate(&old_parent, &EgoRootMatrix, &old_pos, &EgoRootRotation, &EgoRootScale);
  EgoStdMatCreate(&new_parent, &EgoRootMatrix, &new_pos, &EgoRootRotation, &EgoRootScale);
  EgoMovMat mm = {};
  mm.cls = &EgoMovMatClass;
  // The null position falls back to EgoRootPosition, so the offset comes from localPosition alone:
  // 10 + 1 = 11.
  EgoMovMatInit({&mm, &SceneRoot, &old_parent, &EgoRootRotation, &EgoRootScale, nullptr});
  EXPECT_EQ(mm.position, &EgoRootPosition);
  EXPECT_EQ(mm.scaleFactor, 1.0f);
  ExpectNear(mm.carried, Identity(), 0.0f, "carried rotation");
  mm.localPosition = Vec4{1.0f, 2.0f, 3.0f, 1.0f};
  Frame();
  EXPECT_EQ(mm.world.m[12], 11.0f);
  mm.newParent = &new_parent;
  mm.nextScaleFactor = 2.0f;
  // The new parent and the factor have to be in place by the frame that finds request set, because
  // that frame takes both over and clears it.
  mm.request = 1;
  Frame();
  EXPECT_EQ(mm.request, 0);
  EXPECT_EQ(mm.parentMatrix, &new_parent);
  EXPECT_EQ(mm.scaleFactor, 2.0f);
  EXPECT_EQ(mm.world.m[12], 11.0f) << "this frame's world is still the old parent's";
  // The old parent's world x of 11 times the factor of 2.
  EXPECT_EQ(mm.localPosition.x, 22.0f) << "world position x scale factor (the parent's translation kept)";
  const Vec4 kept = mm.localPosition;
  // A second evaluation with the same stamp reports no change and must not scale localPosition
  // again.
  EgoEvalContext again = {&mm, 0, EgoFrameStamp, {0, 0}};
  EgoCallSlot(&mm, 1, &again);
  EXPECT_EQ(again.changed, 0);
  EXPECT_EQ(mm.localPosition.x, kept.x);
  Frame();
  EXPECT_EQ(mm.world.m[12], 22.0f);
  // The new parent's 40 plus the local z of 3 x 2.
  EXPECT_EQ(mm.world.m[14], 40.0f + 6.0f);
}

TEST_F(MotionTest, AimingFramePointsItsZAxisFromTheTarget) {
  EgoVec pos, target, scale;
  EgoVecInit(&pos, &SceneRoot);
  EgoVecInit(&target, &SceneRoot);
  EgoVecInit(&scale, &SceneRoot);
  pos.value = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  target.value = Vec4{100.0f, 0.0f, 0.0f, 1.0f};
  // Each axis is its component times w long: 2, 4 and 6.
  scale.value = Vec4{1.0f, 2.0f, 3.0f, 2.0f};
  EgoMovMatAim am = {};
  EgoMovMatInit({&am, &SceneRoot, &pos, &scale, &target});
  am.cls = &EgoMovMatAimClass;
  EXPECT_EQ(am.turnRate, 1.0f);
  EXPECT_EQ(am.parentMatrix, &EgoRootMatrix);
  Frame();
  // z: from the target toward the position, x (2 x 3) = 6 long; x = up x z.
  EXPECT_NEAR(am.world.m[8], -6.0f, 1e-5f);
  EXPECT_NEAR(am.world.m[9], 0.0f, 1e-5f);
  // Up (0, 1, 0) x z (-1, 0, 0) = (0, 0, 1), with length 2.
  EXPECT_NEAR(am.world.m[2], 2.0f, 1e-5f);
  EXPECT_NEAR(am.world.m[5], 4.0f, 1e-5f);
  EXPECT_EQ(am.world.m[12], 0.0f);
  EXPECT_EQ(am.worldScale.w, 2.0f);
}

}  // namespace
}  // namespace egotest
