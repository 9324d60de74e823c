// The stage's node groups and the shake at the end of the orbit shot, run in
// process on a test host with a member's packages bound.
#include <cmath>
#include <cstring>

#include "effects/families/free_model_stage/members.h"
#include "frame/host_table.h"
#include "tests/common/ego_fixture.h"

FREE_MODEL_STAGE_RESOURCES(9999, 10);

namespace stagetest {
namespace {

// Tests call the group functions directly, with no play loop, then read the nodes they leave and
// the calls logged by the host. SetUp rebuilds the shared globals before each test.
class GroupsTest : public egotest::EgoSceneTest {
 protected:
  void SetUp() override {
    EgoSceneTest::SetUp();
    // Each test's host fills the packages' slots afresh.
    static const auto kPackage = Package;
    static const auto kSoundPackage = SoundPackage;
    // The two statics are initialised in the first SetUp only, before any prepare call, so copying
    // them back gives later tests the same unprepared packages.
    Package = kPackage;
    SoundPackage = kSoundPackage;
    FreeModelPackage = &Package;
    FreeModelSoundPackage = &SoundPackage;
    Host::ResourcePackagePrepare(&Package);
    Host::ResourcePackagePrepare(&SoundPackage);
    EgoProgramSet = PppBindProgramSet(&Package, 0, Programs.entry, &EgoPppManager, Work.work, kFreeModelWorkSize);
    ParticleCursorBase = ParticleCursor = Work.scratch;
    // Replaces the whole block, so no spawn counter, timer or node link carries over from the test
    // before.
    FreeModelMain = FreeModelMainBlock{};
    // The start nodes the groups read.
    for (EgoVec* v : {&HomePosNode, &CasterScaleNode}) {
      EgoVecInit(v, &SceneRoot);
      v->value = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
    }
    EgoIVecInit(&CasterAngleNode, &SceneRoot);
    // A non-zero start angle lets the model B test see that its own angles are added to this one.
    CasterAngleNode.value = EgoIVec4{0, 5000, 0, 0};
    EgoStdMatCreate(&ModelAMatNode, &EgoRootMatrix, &HomePosNode, &CasterAngleNode, &CasterScaleNode);
    // Differs from HomePosNode, which stays at 1, 1, 1; an x of 3 in the model B test therefore
    // comes from here.
    HomePosition = Vec4{3.0f, 4.0f, 5.0f, 1.0f};
  }
  FreeModelMainBlock& M() { return FreeModelMain; }
  // One call of a spawner that gets the main program's time.
  void Tick() { M().secondsB += EgoProgramTick; }
  // Counts the instances ever started: released ones stay in the list, so a respawn of eight
  // shards takes the count from 8 to 16.
  int Starts(int program) {
    int n = 0;
    for (const auto& i : host().Get<host::Particles>().Instances()) n += i.program_index == program ? 1 : 0;
    return n;
  }
  int Releases() { return host().CountCalls("PppInstanceRelease"); }
};

TEST_F(GroupsTest, OmdMembersSpawnOnePerCallAfterTheirPauseAndRemovingStopsOnlyTheDrawing) {
  std::vector<int> spawned_at;
  // The calls go on well past the fourth spawn at 24, to show that the group then stops.
  for (int call = 1; call <= 40; ++call) {
    Tick();
    const int before = M().spawnCounter;
    OmdGroupSpawnStep();
    if (M().spawnCounter != before) spawned_at.push_back(call);
  }
  // 0.17 s after each spawn: every sixth call, four in all.
  EXPECT_EQ(spawned_at, (std::vector<int>{6, 12, 18, 24}));
  auto randoms = host().CallsTo("RandomInt");
  // One draw per member, in spawn order, so draw k belongs to member k; the loop below indexes by
  // it and needs all four.
  ASSERT_EQ(randoms.size(), 4u);
  for (int k = 0; k < kOmdMembers; ++k) {
    const OmdMember& o = M().OmdGroup[k];
    const int32_t r = randoms[k]->RetInt();
    EXPECT_EQ(o.angle.value.x, 32768) << k;
    EXPECT_EQ(o.angle.value.y, r & 0xffff) << k;
    // Bit 10 of the same draw picks the spin: 512 when clear, 1024 + 512 = 1536 when set.
    EXPECT_EQ(o.spin.value.y, (r & 1024) + 512) << k;
    EXPECT_EQ(o.spin.parent, &o.angle) << k;
    EXPECT_EQ(o.growth.parent, &o.scale) << k;
    EXPECT_EQ(o.scale.value.w, 0.0f) << k;
    EXPECT_EQ(o.model.colour, 0x40808080u) << k;
    EXPECT_EQ(o.model.parent, &ScreenRoot) << k;
    EXPECT_FLOAT_EQ(o.position.value.y, ModelAMatNode.world.m[13] + 320.0f) << k;
  }
  // Taken before the removal: only the models leave ScreenRoot, while matrices and positions stay
  // under SceneRoot.
  const uint16_t scene_children = SceneRoot.childCount;
  OmdGroupRemove();
  EXPECT_EQ(ScreenRoot.childCount, 0);
  EXPECT_EQ(SceneRoot.childCount, scene_children);
  for (const OmdMember& o : M().OmdGroup) {
    EXPECT_EQ(o.model.parent, nullptr);
    EXPECT_EQ(o.matrix.parent, &SceneRoot);
    EXPECT_EQ(o.position.parent, &SceneRoot);
  }
  EXPECT_EQ(host().CountCalls("PrimCacheRelease"), 4);
}

TEST_F(GroupsTest, ModelBPairStandsAQuarterTurnApartWithItsParticles) {
  ModelBGroupBuild();
  const ModelBMember* b = M().ModelBGroup;
  // 65536 units make a full turn, so the pair stands at 45960 and, 16384 less, at 29576.
  EXPECT_EQ(b[0].angle.value.y, 5000 + 40960);
  EXPECT_EQ(b[1].angle.value.y, b[0].angle.value.y - 16384);
  auto attaches = host().CallsTo("ActorAttachMatrix");
  ASSERT_EQ(attaches.size(), 2u);
  for (int j = 0; j < 2; ++j) {
    // The host logs arguments as 32-bit words, so pointers are cut to their low 32 bits before
    // comparing.
    EXPECT_EQ(attaches[j]->Words().at(0), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ModelB[j])));
    EXPECT_EQ(attaches[j]->Words().at(1), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&ModelBObjectMatNode[j].local)));
    EXPECT_EQ(b[j].position.value.x, 3.0f);
    EXPECT_EQ(b[j].drift.parent, &b[j].position);
    EXPECT_EQ(ModelBObjectMatNode[j].order, 1);
    EXPECT_EQ(ModelBObjectMatNode[j].scale, &CasterScaleNode);
    EXPECT_EQ(b[j].particleMatrix.parentMatrix, &ModelBFrameNode[j]);
    EXPECT_EQ(b[j].particle.parent, &ScreenRoot);
  }
  EXPECT_EQ(Starts(3), 2);
  // The particles go; a particle whose program has ended is not released again.
  EgoNdPartRemove(&M().ModelBGroup[0].particle);
  ModelBGroupRemoveParticles();
  // One release is the direct removal of particle 0, the other the group's removal of particle 1;
  // a third would be a double release.
  EXPECT_EQ(Releases(), 2);
  EXPECT_EQ(ScreenRoot.childCount, 0);
  for (int j = 0; j < 2; ++j) EXPECT_EQ(b[j].particleMatrix.parent, nullptr);
}

TEST_F(GroupsTest, ShardsSpawnFromSevenDownToZeroAndRespawnOnTheOtherFrame) {
  ModelBGroupBuild();
  // The counter runs down and, after a spawn, holds the index of the shard just made, so it must
  // start one above the last index.
  M().spawnCounter = kShards;
  std::vector<int> order;
  for (int call = 1; call <= 30; ++call) {
    Tick();
    const int before = M().spawnCounter;
    ShardGroupSpawnStep(false);
    if (M().spawnCounter != before) order.push_back(M().spawnCounter);
  }
  EXPECT_EQ(order, (std::vector<int>{7, 6, 5, 4, 3, 2, 1, 0}));
  EXPECT_EQ(Starts(0), 8);
  struct Expect {
    int k;
    float z;
  };
  // The offsets fit 70 + 18 * k: 70 for shard 0, 124 for shard 3 and 196 for shard 7.
  for (const Expect& e : {Expect{7, 196.0f}, Expect{0, 70.0f}, Expect{3, 124.0f}}) {
    const Shard& s = M().ShardGroup[e.k];
    EXPECT_EQ(s.offset.value.z, e.z) << e.k;
    EXPECT_EQ(s.matrix.parentMatrix, &ModelBFrameNode[1]) << e.k;
    EXPECT_EQ(s.matrix.order, 1) << e.k;
    EXPECT_GE(s.scale.value.w, 0.05f) << e.k;
  }
  // Shard 7's program has ended; its respawn starts it again without a second release.
  EgoNdPartRemove(&M().ShardGroup[7].particle);
  // Read after shard 7's removal, so that release is already in the baseline.
  const int released = Releases();
  M().spawnCounter = kShards;
  for (int call = 1; call <= 30; ++call) {
    Tick();
    ShardGroupSpawnStep(true);
  }
  EXPECT_EQ(Starts(0), 16);
  // Shards 0 to 6 are released as they are replaced; the final removal adds all eight new ones,
  // giving 15.
  EXPECT_EQ(Releases(), released + 7);
  for (const Shard& s : M().ShardGroup) EXPECT_EQ(s.matrix.parentMatrix, &ModelBFrameNode[0]);
  EXPECT_EQ(M().ShardGroup[7].offset.value.z, 196.0f);
  ShardGroupRemove();
  EXPECT_EQ(Releases(), released + 15);
  for (const Shard& s : M().ShardGroup) {
    EXPECT_EQ(s.matrix.parent, nullptr);
    EXPECT_EQ(s.particle.parent, nullptr);
  }
}

// Camera step 101 entered with the blur alpha already low ends the shake in
// its first call; the spin's count to 128 then picks the held step.
TEST_F(GroupsTest, ShakeWithALowBlurEndsInItsFirstCall) {
  const FreeModelShots shots = {};
  struct Case {
    uint8_t alpha;
    int32_t spin;
    int32_t step;       // afterwards
    uint8_t alpha_after;
    int shakes;         // random screen offsets
  };
  // Alpha 3 drops to 2 and the shake goes on; 2, 1 and 0 all end it with alpha at 1. Spin 126
  // reaches 128 in that call and gives step 103, while 0 and 10 stop at 2 and 12 and give 102.
  const Case cases[] = {{2, 0, 102, 1, 0}, {1, 126, 103, 1, 0}, {0, 10, 102, 1, 0}, {3, 0, 101, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.alpha));
    // The host and camera block outlive each case, so the log is cleared and the inputs are set
    // again.
    host().ClearEvents();
    FreeModelCameraBlock& b = FreeModelCamera;
    b.CameraBlurNode.alpha = c.alpha;
    b.OrbitSpinNode.value.y = c.spin;
    b.springFactor = 1.0f;
    b.shakeAmplitude = 30.0f;
    CameraProgramStep = 101;
    FreeModelCameraProgram(nullptr, shots);
    EXPECT_EQ(CameraProgramStep, c.step);
    EXPECT_EQ(b.CameraBlurNode.alpha, c.alpha_after);
    EXPECT_EQ(host().CountCalls("RandomFloat"), c.shakes);
    auto shakes = host().CallsTo("ScreenShakeSet");
    // The screen offset is set once either way: a random one while shaking, zero when the shake
    // ends, so none is left behind.
    ASSERT_EQ(shakes.size(), 1u);
    const bool cleared = shakes[0]->Float("x") == 0.0f && shakes[0]->Float("y") == 0.0f;
    EXPECT_EQ(cleared, c.shakes == 0);
    // The call that ends the shake advances the spin twice, a call that goes on shaking once.
    EXPECT_EQ(b.OrbitSpinNode.value.y, c.spin + (c.shakes == 0 ? 2 : 1));
    // The spring moved the eye once, by factor 0.9.
    EXPECT_FLOAT_EQ(b.springFactor, 0.9f);
    // The offset isn't reset between cases, so 30 in all four shows that it does not build up from
    // call to call.
    EXPECT_FLOAT_EQ(b.EyeOffsetNode.value.z, 30.0f);
  }
}

}  // namespace
}  // namespace stagetest
