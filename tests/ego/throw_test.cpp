// Throw classes: the point chain, the curve node's calls, the follower.
#include <cstring>

#include "host/host.h"
#include "tests/common/ego_fixture.h"

namespace egotest {
namespace {

struct Params {
  uint32_t words[20];
};
Params MakeParams(float per_key) {
  Params p = {};
  // Word 8 holds a float in an array of integers, so its bytes are copied; assigning 3.0f would
  // store the integer 3. It's the time one key lasts.
  std::memcpy(&p.words[8], &per_key, 4);
  return p;
}

class ThCstTest : public EgoSceneTest {
 protected:
  // Builds a chain of two points and a curve on its last one. `form` must be the Row0 or the Row1
  // object itself: the class is chosen by comparing addresses, so a copy or another form would get
  // the Row0 class.
  void Curve(const EgoThCstForm& form, EgoNodeHeader* direction) {
    EgoVecInit(&in_a_, &SceneRoot);
    EgoVecInit(&in_b_, &SceneRoot);
    EgoVecInit(&origin_, &SceneRoot);
    in_a_.value = Vec4{1.0f, 2.0f, 3.0f, 1.0f};
    in_b_.value = Vec4{4.0f, 5.0f, 6.0f, 1.0f};
    origin_.value = Vec4{-1.0f, -2.0f, -3.0f, 1.0f};
    EgoThTgtInit(&a_, &in_a_, nullptr);
    // Names a_ as the previous point. The curve is given just b_ and reaches a_ through it.
    EgoThTgtInit(&b_, &in_b_, &a_);
    // 128 is the size of the record. It's set up before the curve is initialised with it.
    Host::ThCstSetup(host_record_, 2, 128);
    curve_ = EgoThCst{};
    curve_.cls = &form == &kEgoThCstRow1 ? static_cast<const EgoClass*>(&EgoThCstReleasingClassOf<kEgoThCstRow1>)
                                         : static_cast<const EgoClass*>(&EgoThCstClassOf<kEgoThCstRow0>);
    EgoThCstInit({&curve_, &ScreenRoot, &b_, &origin_, host_record_, &params_, direction});
    EXPECT_EQ(curve_.colour.w, 1.0f);
  }
  EgoVec in_a_, in_b_, origin_;
  EgoThTgt a_, b_;
  EgoThCst curve_;
  uint8_t host_record_[128];
  Params params_ = MakeParams(3.0f);
};

TEST_F(ThCstTest, ChainPointsHandTheirPreviousPointToTheHost) {
  Curve(kEgoThCstRow0, &EgoRootMatrix);
  Frame();
  // The link is a host handle to the previous point's value, not a pointer to its node; 0 marks
  // the start of the chain.
  EXPECT_EQ(static_cast<uint32_t>(b_.point.prevHandle), host().Handle(&a_.point.value));
  EXPECT_EQ(a_.point.prevHandle, 0);
  EXPECT_EQ(Host::HandleResolve(b_.point.prevHandle), &a_.point.value);
  EXPECT_EQ(b_.point.value.x, 4.0f);
  EXPECT_EQ(a_.point.value.z, 3.0f);
  // The host walked the chain from its last point: A, then B.
  const auto& c =
      host().Get<host::Curves>().curves.at(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&curve_.curve)));
  ASSERT_EQ(c.points.size(), 2u);
  EXPECT_EQ(c.points[0][0], 1.0f);
  EXPECT_EQ(c.points[1][0], 4.0f);
}

TEST_F(ThCstTest, ReaimIsServedInExactlyOneEvaluation) {
  Curve(kEgoThCstRow0, &EgoRootMatrix);
  // Raised before the first frame, which serves it and clears it; the later evaluations then set
  // no points.
  curve_.flags |= kEgoThCstReaim;
  Frame();
  EgoEvalContext c = {&curve_, 0, EgoFrameStamp, {0, 0}};
  // Repeats the stamp of the frame just run, so the curve does no work and reports no change. The
  // three updates and draws counted below come from the three frames alone.
  EgoCallSlot(&curve_, 1, &c);
  EXPECT_EQ(c.changed, 0);
  Frames(2);
  EXPECT_EQ(host().CountCalls("ThCstSetPoints"), 1);
  EXPECT_EQ(host().CountCalls("ThCstUpdate"), 3);
  EXPECT_EQ(host().CountCalls("ThCstDraw"), 3);
  // The draw gets the cursor's address and the node; the set-points
  // direction is (0, 0, -1, 1), the update's the matrix's normalised row 0.
  const host::Event* draw = host().CallsTo("ThCstDraw").front();
  EXPECT_EQ(draw->Words()[4], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&ParticleCursor)));
  EXPECT_EQ(draw->Words()[5], 0x48u);
  EXPECT_EQ(draw->Words()[10], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&curve_)));
}

TEST_F(ThCstTest, PausedCurveDrawsWithoutUpdating) {
  Curve(kEgoThCstRow1, &EgoRootMatrix);
  EgoPauseFlag = 1;
  // The new stamp makes the evaluation count as a new pass, so the missing update can be put down
  // to the pause flag.
  EgoEvalContext c = {&curve_, 0, ++EgoFrameStamp, {0, 0}};
  EgoCallSlot(&curve_, 1, &c);
  EXPECT_EQ(host().CountCalls("ThCstUpdate"), 0);
  EXPECT_EQ(host().CountCalls("ThCstDraw"), 1);
  EgoPauseFlag = 0;
  Frame();
  EXPECT_EQ(host().CountCalls("ThCstUpdate"), 1);
  // The releasing form gives back the owner's primitive under the lock.
  EgoEvalContext r = {&curve_, 0, 0, {0, 0}};
  // Slot 0 is the release entry; the Row1 form was chosen above because its class gives the
  // primitive back.
  EgoCallSlot(&curve_, 0, &r);
  ASSERT_EQ(host().CountCalls("PrimCacheRelease"), 1);
  EXPECT_EQ(host().CallsTo("PrimCacheRelease").front()->lock, 1);
  EXPECT_EQ(*LockFlag, 0);
}

TEST_F(ThCstTest, FollowerSamplesKeysByTime) {
  Curve(kEgoThCstRow0, &EgoRootMatrix);
  Frame();
  // Ten keys of 3.0 each: entry i at x = i.
  uint8_t* table = static_cast<uint8_t*>(Host::HandleResolve(curve_.curve.keyTable));
  ASSERT_NE(table, nullptr);
  const float count = 10.0f;
  // The key count is stored as a float, so its bytes are written as one.
  std::memcpy(table + kEgoThKeyCountOffset, &count, 4);
  // Ten keys need eleven entries: entry 10 is the end point that is sampled once the time is up.
  for (int i = 0; i <= 10; ++i) {
    const float x = static_cast<float>(i);
    std::memcpy(table + kEgoThKeysOffset + kEgoThKeySize * i, &x, 4);
  }
  struct Case {
    float time;
    float x;
    uint32_t done;
  };
  // The entry is the time divided by 3, rounded down: 2.9 gives 0 and 29.9 gives 9. From 30 on it
  // stays at entry 10 and reports done; a negative time stays at entry 0.
  for (const Case& k : {Case{.time = 0.0f, .x = 0, .done = 0},
                        Case{.time = 2.9f, .x = 0, .done = 0},
                        Case{.time = 3.0f, .x = 1, .done = 0},
                        Case{.time = 29.9f, .x = 9, .done = 0},
                        Case{.time = 30.0f, .x = 10, .done = 1},
                        Case{.time = 300.0f, .x = 10, .done = 1}, Case{.time = -5.0f, .x = 0, .done = 0}}) {
    // done starts at 7 and the output at -1, values no case expects, so a sample that writes
    // nothing fails.
    EgoThLineSampleRecord r = {&curve_, nullptr, k.time, 7};
    Vec4 out = {-1, -1, -1, -1};
    r.out = &out;
    EgoThLineSample(&r);
    EXPECT_EQ(out.x, k.x) << "time " << k.time;
    EXPECT_EQ(r.done, k.done) << "time " << k.time;
  }
  EgoThLine line = {};
  EgoThLineInitWith(&line, &ScreenRoot, &curve_);
  EXPECT_EQ(line.parent, &ScreenRoot);
  EXPECT_EQ(line.value.w, 1.0f);
  // A bit unrelated to the done state. Time 31 is past the end at 30, so the evaluation adds bit 1
  // and gives 0x101.
  line.flags = 0x100;
  line.time = 31.0f;
  // The evaluation samples and keeps the other flag bits.
  EgoEvalContext c = {&line, 0, ++EgoFrameStamp, {0, 0}};
  EgoCallSlot(&line, 1, &c);
  EXPECT_EQ(line.value.x, 10.0f);
  EXPECT_EQ(line.flags, 0x101u);
  // The line is local and the screen root global, so it's unlinked before its storage goes.
  EgoNodeDetach(&line);

  // Without a key table nothing changes.
  curve_.curve.keyTable = 0;
  // done starts at 1 here, and both it and the output must come back untouched.
  EgoThLineSampleRecord r = {&curve_, nullptr, 3.0f, 1};
  Vec4 out = {-1, -1, -1, -1};
  r.out = &out;
  EgoThLineSample(&r);
  EXPECT_EQ(out.x, -1.0f);
  EXPECT_EQ(r.done, 1u);
}

TEST_F(ThCstTest, AngleFormsTurnTheirAxis) {
  EgoIVec angles;
  EgoIVecInit(&angles, &SceneRoot);
  angles.value = EgoIVec4{0, 0, 0, 0};
  EgoVecInit(&in_a_, &SceneRoot);
  EgoVecInit(&origin_, &SceneRoot);
  // The form without a previous point gives the node a different class from the chained points and
  // leaves its handle at 0.
  EgoThTgtInit(&a_, &in_a_);
  EXPECT_EQ(a_.cls, &EgoThTgtResolvingClass);
  EXPECT_EQ(a_.point.prevHandle, 0);
  std::vector<float> dirs;
  host().Override<host::Routine::ThCstSetPoints>([&dirs](const host::args::ThCstSetPoints& a) {
    // The direction arrives as an address, so its four floats are copied while the call runs.
    const float* d = fxtest::Ptr<const float>(a.direction);
    dirs.assign(d, d + 4);
  });
  curve_ = EgoThCst{};
  curve_.cls = &EgoThCstClassOf<kEgoThCstUp>;
  // These forms take an angle node as direction where the row forms take a matrix. Zero angles
  // leave the form's own axis unturned.
  EgoThCstInit({&curve_, &ScreenRoot, &a_, &origin_, host_record_, &params_, &angles});
  curve_.flags = kEgoThCstReaim;
  Frame();
  ASSERT_EQ(dirs.size(), 4u);
  EXPECT_EQ(dirs[1], 1.0f) << "(0, 1, 0, 1) turned by no angle";
  curve_.cls = &EgoThCstClassOf<kEgoThCstAhead>;
  // The first frame used up the request. Without raising it again, no points would be set and dirs
  // would still hold the upward axis.
  curve_.flags = kEgoThCstReaim;
  Frame();
  EXPECT_EQ(dirs[2], 1.0f);
  EXPECT_EQ(dirs[3], 1.0f);
}

}  // namespace
}  // namespace egotest
