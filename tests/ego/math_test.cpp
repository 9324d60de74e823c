// Angles, rotation builders, matrix nodes, vector nodes and projectiles.
#include <climits>
#include <cmath>

#include "tests/common/ego_fixture.h"

namespace egotest {
namespace {

// --- EgoAngle look-ups.

TEST_F(EgoTest, AngleLookUpsAtTheQuadrantEdges) {
  // Expected values are entries of SineTable, not floats. A whole turn is 0x10000 units over 4096
  // entries, so bits 4 to 15 of the angle pick the entry: 0x4000 / 16 = 1024. The cosine entry
  // lies 1024 further on and wraps at 4096: 3072 + 1024 gives 0 for 0xc000.
  struct Case {
    int32_t angle;
    int sin_entry, cos_entry;
  };
  // Negative angles go by their low 16 bits: -16 is 0xfff0, entry 4095, and its cosine 4095 + 1024
  // - 4096 = 1023. 15 still falls in entry 0, and 16 is the first angle of entry 1. INT_MIN has 16
  // low zero bits and gives entry 0; INT_MAX ends in 0xffff and gives 4095.
  const Case cases[] = {
      {.angle = 0, .sin_entry = 0, .cos_entry = 1024},
      {.angle = 0x4000, .sin_entry = 1024, .cos_entry = 2048},
      {.angle = 0x8000, .sin_entry = 2048, .cos_entry = 3072},
      {.angle = 0xc000, .sin_entry = 3072, .cos_entry = 0},
      {.angle = -0x4000, .sin_entry = 3072, .cos_entry = 0},
      {.angle = -16, .sin_entry = 4095, .cos_entry = 1023},
      {.angle = 15, .sin_entry = 0, .cos_entry = 1024},
      {.angle = 16, .sin_entry = 1, .cos_entry = 1025},
      {.angle = 0x10000 + 16, .sin_entry = 1, .cos_entry = 1025},
      {.angle = INT_MIN, .sin_entry = 0, .cos_entry = 1024},
      {.angle = INT_MAX, .sin_entry = 4095, .cos_entry = 1023},
      {.angle = -0x8000, .sin_entry = 2048, .cos_entry = 3072},
  };
  for (const Case& c : cases) {
    // Compared exactly, because a look-up returns the entry itself and does not interpolate
    // between neighbours.
    EXPECT_EQ(EgoSin(c.angle), SineTable[c.sin_entry]) << "sin of " << c.angle;
    EXPECT_EQ(EgoCos(c.angle), SineTable[c.cos_entry]) << "cos of " << c.angle;
  }
  EXPECT_EQ(EgoSin(0x4000), 1.0f);
  EXPECT_EQ(EgoCos(0), 1.0f);
  EXPECT_NEAR(EgoAngleToRadians(0x8000), 3.14159265f, 1e-6f);
  EXPECT_EQ(EgoAngleFromRadians(EgoAngleToRadians(0x4000)), 0x4000);
}

// --- Rotation builders against products of the axis rotations.

// The axis rotations as rows, exactly as the builders define them.
Mat4 Axis(int axis, int32_t a) {
  // Taken from the table look-ups and not from std::cos and std::sin, so that the expected
  // products move in the same 16-unit steps as the table.
  const float c = EgoCos(a), s = EgoSin(a);
  // Vectors are rows, so row i is where axis i goes. After a quarter turn (c = 0, s = 1) about x,
  // y goes to z; about y, x goes to -z; about z, x goes to y.
  if (axis == 0) return Mat4{{1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}};
  if (axis == 1) return Mat4{{c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}};
  return Mat4{{c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
}
// Row-major product. With row vectors the left factor acts first: Mul(Mul(z, y), x) turns about z,
// then y, then x.
Mat4 Mul(const Mat4& a, const Mat4& b) {
  Mat4 r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      // Summed in double, which leaves one rounding to float per element and keeps the expected
      // matrices well inside the 1e-6 tolerance.
      for (int k = 0; k < 4; ++k) s += static_cast<double>(a.m[4 * i + k]) * b.m[4 * k + j];
      r.m[4 * i + j] = static_cast<float>(s);
    }
  return r;
}

TEST_F(EgoTest, FiveRotationOrdersMatchTheirProducts) {
  // All three angles are non-zero and differ, or some orders would coincide: with z at 0, Rx Ry Rz
  // and Rx Rz Ry both shrink to Rx Ry.
  const int32_t angles[3] = {0x1000, 0x2800, -0x3400};  // x, y, z
  const Mat4 x = Axis(0, angles[0]), y = Axis(1, angles[1]), z = Axis(2, angles[2]);
  struct Order {
    EgoRotBuilder builder;
    Mat4 expected;
    const char* name;
  };
  // The position in this list is the order number: entry i is compared with EgoRotBuilders[i], and
  // a matrix node with order = 1 uses EgoRotMatrixXYZ. Moving an entry breaks that match.
  const Order orders[] = {
      {.builder = &EgoRotMatrix, .expected = Mul(Mul(z, y), x), .name = "Rz Ry Rx"},
      {.builder = &EgoRotMatrixXYZ, .expected = Mul(Mul(x, y), z), .name = "Rx Ry Rz"},
      {.builder = &EgoRotMatrixZXY, .expected = Mul(Mul(z, x), y), .name = "Rz Rx Ry"},
      {.builder = &EgoRotMatrixXZY, .expected = Mul(Mul(x, z), y), .name = "Rx Rz Ry"},
      {.builder = &EgoRotMatrixYZX, .expected = Mul(Mul(y, z), x), .name = "Ry Rz Rx"},
  };
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(EgoRotBuilders[i], orders[i].builder) << "order " << i;
    Mat4 out;
    orders[i].builder(&out, angles);
    ExpectNear(out, orders[i].expected, 1e-6f, orders[i].name);
    // Each earlier order is built from the same angles, and its largest element difference must
    // exceed 0.01, far above the 1e-6 tolerance. Otherwise a builder could match two products and
    // the test could not tell a swapped table.
    for (int j = 0; j < i; ++j) {
      Mat4 other;
      orders[j].builder(&other, angles);
      float diff = 0;
      for (int k = 0; k < 16; ++k) diff = std::fmax(diff, std::fabs(other.m[k] - out.m[k]));
      EXPECT_GT(diff, 0.01f) << "orders " << j << " and " << i << " agree";
    }
  }
  Mat4 r;
  // Takes no order number; its result is that of entry 2, Rz Rx Ry.
  RotationFromAngles(&r, angles);
  ExpectNear(r, orders[2].expected, 1e-6f, "RotationFromAngles");

  // Order 0 written out: row 0 = (cy cz, cx sz + sx sy cz, sx sz - cx sy cz).
  const float cx = EgoCos(angles[0]), sx = EgoSin(angles[0]), cy = EgoCos(angles[1]), sy = EgoSin(angles[1]),
              cz = EgoCos(angles[2]), sz = EgoSin(angles[2]);
  // Checked against plain formulas as well, so that a mistake shared by Axis and Mul cannot hide
  // one in the builder.
  Mat4 o;
  EgoRotMatrix(&o, angles);
  EXPECT_NEAR(o.m[0], cy * cz, 1e-6f);
  EXPECT_NEAR(o.m[1], cx * sz + sx * sy * cz, 1e-6f);
  EXPECT_NEAR(o.m[2], sx * sz - cx * sy * cz, 1e-6f);
}

TEST_F(EgoTest, RotationEdgeCases) {
  const int32_t zero[3] = {0, 0, 0};
  for (EgoRotBuilder b : EgoRotBuilders) {
    Mat4 m;
    b(&m, zero);
    // Tolerance 0 holds because EgoCos(0) is exactly 1 and the sine terms vanish.
    ExpectNear(m, Identity(), 0.0f, "zero angles");
  }
  const int32_t quarter_z[3] = {0, 0, 0x4000};
  Mat4 m;
  EgoRotMatrix(&m, quarter_z);
  ExpectNear(m, Mat4{{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}, 1e-6f, "quarter turn about z");
  // Whole turns and sub-step differences change nothing.
  const int32_t a[3] = {0x1234, -0x777, 0x3456};
  // The first angle is one turn ahead, the second two turns back, and 0x3456 + 5 = 0x345b stays in
  // step 0x345, so the same entries are read.
  const int32_t b[3] = {0x1234 + 0x10000, -0x777 - 0x20000, 0x3456 + 5};
  // The same angles rounded down to multiples of 16. For the negative one, down means toward minus
  // infinity: -0x777 has the low bits 0xf889, whose step starts at 0xf880, or -0x780; rounding
  // toward zero would give -0x770.
  const int32_t c[3] = {0x1230, -0x780, 0x3450};
  Mat4 ma, mb, mc;
  EgoRotMatrixYZX(&ma, a);
  EgoRotMatrixYZX(&mb, b);
  EgoRotMatrixYZX(&mc, c);
  ExpectNear(ma, mb, 0.0f, "angles a whole turn apart");
  ExpectNear(ma, mc, 0.0f, "angles less than 16 apart in the same step");
}

// --- Matrix nodes.

class MatTest : public EgoTest {
 protected:
  // Sets up SceneRoot and the shared root matrix anew for each test. The root matrix is not part
  // of SceneRoot's tree: its parent is null, as RootMatrixIsIdentity checks.
  void SetUp() override {
    EgoTest::SetUp();
    EgoRootInit(&SceneRoot, 1);
    EgoRootMatrixInit();
  }
  // No parent is given, so a walk from SceneRoot does not reach v; its value is read through the
  // matrix or vector node that has it as an input.
  void Vec(EgoVec& v, Vec4 value) {
    EgoNodeInitLoose(&v, &EgoVecClass);
    v.value = value;
  }
  void IVec(EgoIVec& v, EgoIVec4 value) {
    EgoNodeInitLoose(&v, &EgoIVecClass);
    v.value = value;
  }
  // Runs slot 1 of the node's own class with a hand-made context, which evaluates one matrix
  // without walking the tree. Pass a new frame number after changing inputs, as the calls with 3
  // and then 4 do.
  void Evaluate(EgoMat& m, uint8_t frame) {
    EgoEvalContext c = {&m, 0, frame, {0, 0}};
    EgoCallSlot(&m, 1, &c);
  }
};

TEST_F(MatTest, RootMatrixIsIdentity) {
  EgoEvalContext c = {&EgoRootMatrix, 0, 1, {0, 0}};
  EgoStdMatEvaluate(&c);
  EXPECT_EQ(c.changed, 1);
  ExpectNear(EgoRootMatrix.local, Identity(), 0, "local");
  ExpectNear(EgoRootMatrix.rotation, Identity(), 0, "rotation");
  ExpectNear(EgoRootMatrix.world, Identity(), 0, "world");
  ExpectNear(EgoRootMatrix.worldRotation, Identity(), 0, "world rotation");
  EXPECT_EQ(EgoRootMatrix.cls, &EgoStdMatClass);
  EXPECT_EQ(EgoRootMatrix.parent, nullptr);
}

// Checks how a child combines with its parent matrix: scales multiply (3 x 2 = 6), angles add
// (0x4000 + 0), and the child's position is turned by the parent but not scaled.
TEST_F(MatTest, ChildIsTurnedAndMovedButNotScaledByItsParent) {
  EgoVec ppos, pscale, cpos, cscale;
  EgoIVec prot, crot;
  Vec(ppos, {10, 20, 30, 1});
  Vec(pscale, {3, 3, 3, 1});
  IVec(prot, {0, 0x4000, 0, 0});
  Vec(cpos, {1, 0, 0, 1});
  Vec(cscale, {2, 2, 2, 1});
  IVec(crot, {0, 0, 0, 77});  // the w of a rotation has no effect
  EgoStdMat parent, child;
  EgoStdMatCreate(&parent, nullptr, nullptr, &ppos, &prot, &pscale);
  EgoStdMatCreate(&child, &parent, &cpos, &crot, &cscale);
  // The matrix passed to EgoStdMatCreate is only what the child hangs on; in the node tree the
  // child sits under SceneRoot.
  EXPECT_EQ(child.parent, &SceneRoot);
  Evaluate(child, 3);
  EXPECT_EQ(parent.stamp, 3);  // pulled by the child
  EXPECT_FLOAT_EQ(child.worldScale.x, 6);
  EXPECT_FLOAT_EQ(child.worldScale.w, 1);
  EXPECT_EQ(child.worldAngles[1], 0x4000);
  // Row 3 is the translation. The child's (1, 0, 0) turns to (0, 0, -1) and is added to (10, 20,
  // 30), giving z = 29; if the parent's scale of 3 applied, z would be 27.
  const Vec4* t = EgoRow(&child.world, 3);
  EXPECT_NEAR(t->x, 10, 1e-5);
  EXPECT_NEAR(t->y, 20, 1e-5);
  EXPECT_NEAR(t->z, 29, 1e-5);  // parent's x axis is (0, 0, -1) after a quarter turn about y
  EXPECT_FLOAT_EQ(t->w, 1);
  // Axes: child scale 2 inside the parent's world (scaled by 3).
  EXPECT_NEAR(child.world.m[2], -6, 1e-5);
  // Rotation order 1 changes only the builder.
  child.order = 1;
  crot.value = EgoIVec4{0x1000, 0x2000, 0, 0};
  // Compared with the child's own turn alone: rotation leaves out the parent's quarter turn, which
  // enters only the world fields.
  Evaluate(child, 4);
  Mat4 expected;
  const int32_t ang[3] = {0x1000, 0x2000, 0};
  EgoRotMatrixXYZ(&expected, ang);
  ExpectNear(child.rotation, expected, 0, "order 1");
}

// A scale w of 1000 counts as 1 for the axes, so 2 x 1000 / 1000 = 2, while worldScale.w comes out
// as 1000 x 1000. Element 13 is the position's y and is not scaled.
TEST_F(MatTest, CharacterMatrixTakesScaleWInThousandths) {
  EgoVec pos, scale;
  EgoIVec rot;
  Vec(pos, {1, 2, 3, 1});
  Vec(scale, {2, 2, 2, 1000});
  IVec(rot, {0, 0, 0, 0});
  EgoChrMat m;
  EgoChrMatInit({&m, &SceneRoot, nullptr, &pos, &rot, &scale});
  EXPECT_EQ(m.cls, &EgoChrMatClass);
  Evaluate(m, 1);
  EXPECT_FLOAT_EQ(m.local.m[0], 2);
  EXPECT_FLOAT_EQ(m.local.m[5], 2);
  EXPECT_FLOAT_EQ(m.local.m[13], 2);
  EXPECT_FLOAT_EQ(m.worldScale.w, 1000.0f * 1000.0f);
}

TEST_F(MatTest, BoneMatrixHangsOnTheBoneAndUsesOnlyGenericPulls) {
  // Axes 2 long, turned a quarter about x, at (5, 6, 7). Static, so that the override, which
  // captures nothing, can return its address. The position (1, 0, 0) maps to (2 + 5, 6, 7); the
  // world rotation drops the length 2.
  static Mat4 bone = {{2, 0, 0, 0, 0, 0, 2, 0, 0, -2, 0, 0, 5, 6, 7, 1}};
  host().Override<host::Routine::ActorGetBoneMatrix>([](const host::args::ActorGetBoneMatrix&) { return &bone; });
  host().Override<host::Routine::ActorGetScale>([](const host::args::ActorGetScale&) { return 1000.0f; });
  EgoVec pos;
  Vec(pos, {1, 0, 0, 1});
  EgoBoneMat m;
  EgoBoneMatInit(&m, &pos);
  // A mere token: both overrides ignore their arguments, so no actor has to exist behind it.
  m.actor = reinterpret_cast<void*>(0x1234);
  m.bone = 3;
  EXPECT_EQ(m.cls, &EgoBoneMatClass);
  EXPECT_EQ(m.rotationInput, &EgoRootRotation);
  EXPECT_EQ(m.scale, &EgoRootScale);
  Evaluate(m, 1);
  // World rotation: the bone's axes normalised.
  ExpectNear(m.worldRotation, Mat4{{1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}}, 1e-6f, "world rotation");
  // Translation: the position through the bone matrix.
  EXPECT_FLOAT_EQ(m.world.m[12], 7);
  EXPECT_FLOAT_EQ(m.world.m[13], 6);
  EXPECT_FLOAT_EQ(m.world.m[14], 7);
  EXPECT_FLOAT_EQ(m.worldScale.w, 1000);
  EXPECT_FLOAT_EQ(m.local.m[0], 1000);  // scale w x 1000
  EXPECT_EQ(host().CountCalls("ActorGetBoneMatrix"), 1);
}

// --- Vector nodes.

TEST_F(MatTest, OperatorIntegratesOncePerFrameHoweverOftenTheParentIsPulled) {
  EgoVec pos;
  EgoAddVec vel;
  EgoG g;
  EgoVecInit(&pos, &SceneRoot);
  pos.value = {0, 0, 0, 1};
  EgoAddVecInit(&vel, &pos);
  vel.value = {1, 0, 0, 0};
  // The chain is g under vel under pos, and each operator changes its parent. Frame 1 makes vel.y
  // 0.5 and pos.y 0.5; frame 2 gives 1.0 and 1.5; frame 3 gives 1.5 and 3.0.
  EgoNodeLink(&g, &vel);
  g.cls = &EgoGClass;
  g.g = 0.5f;
  for (uint8_t frame = 1; frame <= 3; ++frame) {
    EgoFrameStamp = frame;
    EgoRootEvaluate(&SceneRoot);
    // Pulled with the stamp the walk has just used, so pos must not move again; a second
    // integration would show in x, which ends at 3 after three frames.
    EgoPull(&pos, frame);
    EgoPull(&pos, frame);
  }
  // The velocity gains 0.5 in y per frame before it moves the position.
  EXPECT_FLOAT_EQ(pos.value.x, 3);
  EXPECT_FLOAT_EQ(pos.value.y, 0.5f + 1.0f + 1.5f);
  EXPECT_FLOAT_EQ(pos.value.z, 0);
  EXPECT_FLOAT_EQ(pos.value.w, 1);
  EXPECT_FLOAT_EQ(vel.value.x, 1);  // EgoG changes only the y of its parent
}

TEST_F(MatTest, SourcesComputeFromTheirInputs) {
  // Zeroed as a plug-in's static nodes are: the set-ups fill only their own fields.
  EgoVec in = {};
  Vec(in, {1, 2, 3, 9});
  EgoOfsVec ofs = {};
  EgoOfsVecInit(&ofs, &in);
  ofs.offset[0] = 10;
  ofs.offset[1] = 20;
  ofs.offset[2] = 30;
  EgoMulVec mul = {};
  EgoMulVecInit(&mul, &in);
  mul.factor = {2, 2, 2, 0.5f};
  // Depends on another computed node: ofs must already hold 2 + 20 = 22 when the sum reads it, so
  // that y becomes 2 + 22 = 24.
  EgoSumVec sum = {};
  EgoSumVecInit(&sum, &SceneRoot, &in, &ofs);
  EgoRtPos2 rt = {};
  EgoRtPos2Init(&rt, &SceneRoot, &EgoRootMatrix);
  rt.offset.x = 4;
  EgoFrameStamp = 1;
  EgoRootEvaluate(&SceneRoot);
  EXPECT_FLOAT_EQ(ofs.value.x, 11);
  EXPECT_FLOAT_EQ(ofs.value.z, 33);
  EXPECT_FLOAT_EQ(ofs.value.w, 1);  // the constructor's w, not the input's
  EXPECT_FLOAT_EQ(mul.value.w, 4.5f);
  EXPECT_FLOAT_EQ(sum.value.y, 24);
  EXPECT_FLOAT_EQ(rt.value.x, 4);
  EXPECT_FLOAT_EQ(rt.value.w, 1);
}

TEST_F(MatTest, IntegerAnglesWrapAndOfsIVecUsesTheGenericPull) {
  EgoIVec spin;
  EgoAddIVec step;
  EgoIVecInit(&spin, &SceneRoot);
  // INT_MAX plus a step of 1 must wrap to INT_MIN and not saturate, since angles have no end; -5
  // plus 5 covers the crossing of zero.
  spin.value = {INT_MAX, 0, -5, 0};
  EgoAddIVecInit(&step, &spin);
  step.value = {1, 0x4000, 5, 0};
  EgoOfsIVec ofs;
  EgoOfsIVecInit(&ofs, &spin);
  ofs.offset[0] = 0;
  ofs.offset[1] = 16;
  ofs.offset[2] = 0;
  EgoFrameStamp = 1;
  EgoRootEvaluate(&SceneRoot);
  EXPECT_EQ(spin.value.x, INT_MIN);
  EXPECT_EQ(spin.value.y, 0x4000);
  EXPECT_EQ(spin.value.z, 0);
  // 0x4000 + 16: the offset node sees spin after this frame's step, not its starting value of 0.
  EXPECT_EQ(ofs.value.y, 0x4010);
}

// The heading is atan2(z, x) and ignores y. Without any x or z it is a whole turn, 6.2831855,
// instead of the 0 that atan2 gives, so callers cannot compare it with 0 to find that case.
TEST_F(EgoTest, HeadingAndPitch) {
  const float pi = kPi;
  struct Case {
    Vec4 v;
    float heading;
  };
  const Case cases[] = {
      {{0, 5, 0, 1}, 6.2831855f}, {{-1, 5, 0, 1}, pi},        {{2, 0, 0, 0}, 0},
      {{0, 0, 3, 0}, pi / 2},     {{0, 0, -3, 0}, -pi / 2},   {{1, 0, 1, 0}, pi / 4},
      {{-1, 0, -1, 0}, -3 * pi / 4}, {{-1, 0, 1, 0}, 3 * pi / 4}, {{1, 0, -1, 0}, -pi / 4},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(VecHeading(&c.v), c.heading, 1e-6f) << c.v.x << ", " << c.v.z;
    EXPECT_NEAR(VecHeading(&c.v), c.v.x == 0 && c.v.z == 0 ? 6.2831855f : std::atan2(c.v.z, c.v.x), 1e-6f);
  }
  const Vec4 flat = {3, 0, 4, 0};
  EXPECT_EQ(VecPitch(&flat), 6.2831855f);
  const Vec4 up = {0, -1, 0, 1};
  EXPECT_NEAR(VecPitch(&up), -pi / 4, 1e-6f);
}

// --- Projectiles.

class ThrowTest : public MatTest {
 protected:
  EgoVec pos;
  void SetUp() override {
    MatTest::SetUp();
    EgoVecInit(&pos, &SceneRoot);
    pos.value = {0, 0, 0, 1};
  }
  // The stamp has to advance before the walk: nodes already evaluated for the current stamp do not
  // integrate again.
  void Frame() {
    ++EgoFrameStamp;
    EgoRootEvaluate(&SceneRoot);
  }
};

TEST_F(ThrowTest, ThrowFollowsItsGravity) {
  EgoVecThrow t;
  EgoNodeLink(&t, &pos);
  t.cls = &EgoVecThrowClass;
  t.value = {1, -4, 0, 0};
  t.gravity = 1;
  // The position moves first and the speed gains gravity afterwards: steps of -4, -3, -2, -1, 0
  // and 1. EgoG under EgoAddVec does it the other way round.
  const float ys[] = {-4, -7, -9, -10, -10, -9};
  for (int i = 0; i < 6; ++i) {
    Frame();
    EXPECT_FLOAT_EQ(pos.value.x, i + 1.0f);
    EXPECT_FLOAT_EQ(pos.value.y, ys[i]) << "frame " << i + 1;
  }
}

TEST_F(ThrowTest, BouncingThrowCountsAndEndsOnTime) {
  EgoTrwGdHit t;
  EgoNodeLink(&t, &pos);
  t.cls = &EgoTrwGdHitClass;
  t.value = {0, 2, 0, 0};
  t.restitution = 0.5f;
  t.damping = 1;
  t.gravity = 0;
  t.ground = 4;
  t.frameLimit = 10;
  // Set by hand because t has no initialiser and no set-up routine runs here; the counts below
  // start from these zeros.
  t.bounces = t.frames = t.done = 0;
  Frame();
  Frame();  // ends exactly on the ground: no bounce
  EXPECT_FLOAT_EQ(pos.value.y, 4);
  EXPECT_EQ(t.bounces, 0);
  // y grows downward. From 4 the step of 2 would end at 6, 2 past the ground at 4; the speed turns
  // round and halves, 2 to -1.
  Frame();  // d = 2, f = 1: bounced back to the ground
  EXPECT_EQ(t.bounces, 1);
  EXPECT_FLOAT_EQ(t.value.y, -1);
  EXPECT_FLOAT_EQ(pos.value.y, 4);
  // With frameLimit 10 the flag comes up during evaluation 9, not 10. Gravity is 0 and the speed
  // is now -1, so no further bounce interferes.
  for (int i = 4; i <= 9; ++i) {
    EXPECT_EQ(t.done, 0) << "before evaluation " << i;
    Frame();
  }
  EXPECT_EQ(t.done, 1);
  EXPECT_EQ(t.frames, 9);
}

TEST_F(ThrowTest, GroundHitKeepsAQuarterOfItsStep) {
  EgoVecGdHit t;
  EgoNodeLink(&t, &pos);
  t.cls = &EgoVecGdHitClass;
  // The step from 0 to 4 passes the ground at 3 by 1, a quarter of the step. Three quarters give x
  // = 3; the rest is 4 x 0.5 / 4 = 0.5, so x = 3.5 and y = 3 - 0.5 = 2.5. The stored speed keeps
  // that quarter too: 0.5 and -0.5.
  t.value = {4, 4, 0, 0};
  t.restitution = 0.5f;
  t.damping = 0.5f;
  t.ground = 3;
  Frame();
  EXPECT_FLOAT_EQ(pos.value.x, 3.5f);
  EXPECT_FLOAT_EQ(pos.value.y, 2.5f);
  EXPECT_FLOAT_EQ(t.value.x, 0.5f);
  EXPECT_FLOAT_EQ(t.value.y, -0.5f);
  // Standing below the ground without vertical speed is no bounce.
  pos.value = {0, 5, 0, 1};
  // With y at 5, past the ground at 3, only the zero vertical speed prevents a bounce; the x step
  // is taken whole.
  t.value = {1, 0, 0, 0};
  Frame();
  EXPECT_FLOAT_EQ(pos.value.x, 1);
  EXPECT_FLOAT_EQ(pos.value.y, 5);
}

}  // namespace
}  // namespace egotest
