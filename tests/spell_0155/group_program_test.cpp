// Effect 0155's group program in process: the lowering and spin in the
// group frame, the wait of step 31, and the drop.
#include "effects/spell_0155/spell0155.h"
#include "tests/common/ego_fixture.h"

namespace {

class GroupProgramTest : public egotest::EgoSceneTest {
 protected:
  void SetUp() override {
    EgoSceneTest::SetUp();
    Bind(fxtest::WorldWithTargets(3));
    Scene();
    TargetGroupNode = EgoTgtsExt{};
    EgoTaskListInit(&EgoSecondTaskList);
    CurveTargetGroupBuild<kEgoTgtsExtAlt>();
    Spell0155GroupSpawn();
  }
  void Call(int n = 1) {
    Spell0155GroupData& t = Spell0155GroupTask;
    EgoTaskContext c = {&t, &t};
    for (int i = 0; i < n; ++i) Spell0155GroupProgram(&c);
  }
  Spell0155GroupData& T() { return Spell0155GroupTask; }
  EgoTgtsExt& G() { return TargetGroupNode; }
};

TEST_F(GroupProgramTest, WaitsLowersSpinsAndDrops) {
  ASSERT_EQ(G().count, 3);
  EXPECT_EQ(T().group, &G());
  Call(3);
  EXPECT_EQ(T().step, 0) << "the program waits for the main program";

  // Step 30: offsets mode, then 20 calls of waiting from its own call.
  G().flags = 0;
  T().step = 30;
  Call();
  EXPECT_EQ(G().flags & kEgoTgtsFollowOffsets, kEgoTgtsFollowOffsets);
  Call(19);
  EXPECT_EQ(T().step, 31);
  Call();
  EXPECT_EQ(T().step, 32);

  // Step 10: the centre sinks 0.5 a call for 41 calls (the last one finds
  // the counter at 40), then 1.0 a call with the spin until the counter is
  // 130; then the spin alone.
  const float y0 = G().centre.value.y;
  T().step = 10;
  Call(40);
  EXPECT_EQ(T().step, 11);
  Call();
  EXPECT_EQ(T().step, 12);
  EXPECT_FLOAT_EQ(G().centre.value.y, y0 - 41 * 0.5f);
  EXPECT_EQ(G().zero.value.x, 0);
  Call(90);
  EXPECT_EQ(T().step, 13);
  EXPECT_FLOAT_EQ(G().centre.value.y, y0 - 41 * 0.5f - 90.0f);
  EXPECT_EQ(G().zero.value.x, -512 * 90);
  EXPECT_EQ(G().zero.value.y, -512 * 90);
  EXPECT_EQ(G().zero.value.z, 0);
  Call(2);
  EXPECT_FLOAT_EQ(G().centre.value.y, y0 - 41 * 0.5f - 90.0f);
  EXPECT_EQ(G().zero.value.x, -512 * 92);

  // Step 20: the fall starts (no speed, gravity 0.5) with the first three
  // records to land; none has touched the ground yet.
  T().step = 20;
  Call();
  EXPECT_EQ(G().flags & (kEgoTgtsFollowOffsets | kEgoTgtsFalling), kEgoTgtsFalling);
  EXPECT_EQ(G().gravity, 0.5f);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(G().records[i].fallSpeed, 0.0f);
  EXPECT_EQ(T().step, 21);
  EXPECT_EQ(T().pending, 7);
  EXPECT_TRUE(host().CallsTo("PppInstanceStart").empty());
}

}  // namespace
