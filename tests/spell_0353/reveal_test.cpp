// Effect 0353's reveal sphere and light rig run in-process: the level of a
// vertex by its depth inside the sphere, the levels a part can get, the
// sphere's growth, and light angles that fade the shorter way round.
#include <cmath>
#include <cstring>

#include "effects/spell_0353/spell.h"
#include "frame/host_table.h"
#include "frame/prim_formats.h"
#include "fxlib/battle_context.h"
#include "fxlib/standard_frame.h"
#include "tests/common/fx_fixture.h"

namespace {

class RevealTest : public fxtest::FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    record_ = Spell0353WorkArea{};
    Work = &record_;
    Battle.casterObject = Host::CharacterGetActorAlt(20);
  }
  Spell0353WorkArea record_;
};

TEST_F(RevealTest, LevelFallsToZeroWithinFiveUnitsInsideTheSurface) {
  struct Case {
    float distance;
    float level;
  };
  const Case cases[] = {{12.0f, 128.0f}, {10.0f, 128.0f}, {9.0f, 102.4f}, {7.5f, 64.0f}, {5.0f, 0.0f}, {0.0f, 0.0f}};
  Spell0353RevealSphere sphere{};
  sphere.worldCentre = Vec4{1.0f, 2.0f, 3.0f, 1.0f};
  sphere.radius = 10.0f;
  Vec4 vertices[6];
  float levels[7];
  for (int k = 0; k < 6; ++k) vertices[k] = Vec4{1.0f, 2.0f - cases[k].distance, 3.0f, 1.0f};
  levels[6] = -1.0f;
  Spell0353SphereVertexLevels(levels, vertices, 6, &sphere);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(levels[k], cases[k].level, 1e-4) << "distance " << cases[k].distance;
  EXPECT_EQ(levels[6], -1.0f);  // nothing past the count
}

TEST_F(RevealTest, APartGetsLevelsOnlyForTheVerticesBelowTheLevels) {
  const int32_t below = (0xF0000 - 0x60000) / 16;
  const int32_t cases[][2] = {{8, 8}, {below, below}, {below + 1, below}, {65535, below}, {-3, 0}};
  for (const auto& [count, levels] : cases) EXPECT_EQ(Spell0353LevelCount(count), levels) << count;
}

// The model draw record the host filled names more parts than it holds,
// and parts whose mesh or matrix resolves to nothing: only the parts inside
// the record are read, and only those the host can name are levelled.
TEST_F(RevealTest, PassReadsOnlyThePartsTheRecordHoldsAndTheHostNames) {
  alignas(16) static uint8_t mesh[0x20] = {};
  mesh[0x12] = 1;  // one vertex
  alignas(16) static float part[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const uint32_t mesh_handle = host().Handle(mesh), part_handle = host().Handle(part);
  auto* head = reinterpret_cast<ModelPartListHead*>(ModelDrawRecord);
  head->partCount = 0xffff;
  const uint32_t room = (0x40000 - sizeof(ModelPartListHead)) / sizeof(ModelPartRecord);
  auto* parts = reinterpret_cast<ModelPartRecord*>(ModelDrawRecord + sizeof(ModelPartListHead));
  for (uint32_t k = 0; k < room; ++k) parts[k] = ModelPartRecord{k % 2 == 0 ? mesh_handle : 0, part_handle, {}};
  const Mat4 identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  Spell0353RevealSphere sphere{};
  Spell0353RevealPass(&identity, &sphere);
  EXPECT_EQ(host().CountCalls("MatMultiply"), static_cast<int>((room + 1) / 2));
  EXPECT_EQ(host().CountCalls("VecSub"), static_cast<int>((room + 1) / 2));
  std::memset(ModelDrawRecord, 0, 0x40000);
}

TEST_F(RevealTest, SphereGrowsFromZeroAndStopsAtItsFullRadius) {
  Work->reveal.counter = 1;
  EXPECT_EQ(Spell0353RevealSphereStep(), 0);
  EXPECT_EQ(Work->reveal.radius, 0.0f);
  EXPECT_EQ(Spell0353RevealSphereStep(), 0);
  EXPECT_NEAR(Work->reveal.radius, 0.35f, 1e-7);
  int calls = 2, ended = 0;
  while (ended == 0 && calls < 1000) {
    ended = Spell0353RevealSphereStep();
    ++calls;
  }
  EXPECT_EQ(Work->reveal.radius, 190.0f);
  EXPECT_EQ(calls, 1 + 543);  // the first call starts the growth; 543 steps of 0.35 pass 190
  // Every call sets the six sphere values, only the first with the sphere.
  EXPECT_EQ(host().CountCalls("ModelSetShaderValue"), 6 * calls);
}

TEST_F(RevealTest, AnglesFadeTheShorterWayRound) {
  struct Case {
    float from, to;
    float halfway;
  };
  const Case cases[] = {{3.0f, -3.0f, 3.14159f}, {-3.0f, 3.0f, -3.14159f}, {0.5f, -0.5f, 0.0f}, {-1.0f, 2.0f, 0.5f}};
  for (const Case& c : cases) {
    Spell0353LightFade f{};
    f.from = Vec4{c.from, c.from, 0.0f, 0.0f};
    f.to = Vec4{c.to, c.to, 0.0f, 0.0f};
    f.remaining = 1;
    f.frames = 2;
    const Vec4 v = Spell0353AngleFadeValue(f);
    // +pi and -pi are the same direction.
    const float d = std::fabs(v.x - c.halfway);
    EXPECT_TRUE(d < 1e-4 || std::fabs(d - 6.2831853f) < 1e-4) << c.from << " to " << c.to << ": " << v.x;
    EXPECT_EQ(v.x, v.y);
  }
}

TEST_F(RevealTest, RigReachesATargetOfOneFrameOnItsNextCallAndGivesTheLightsBack) {
  Spell0353LightRig& rig = Work->lightRig;
  Spell0353LightRigSetup(&rig);
  rig.colours[2].from = rig.colours[2].current;
  rig.colours[2].to = Vec4{1.0f, 0.5f, 0.25f, 1.0f};
  rig.colours[2].remaining = rig.colours[2].frames = 1;
  host().ClearEvents();
  PhaseCalc();
  const auto set = Args("SceneLightVectorSetB");
  ASSERT_EQ(set.size(), 4u);
  EXPECT_EQ(set[2], "[2,[1,0.5,0.25,1]]");
  Spell0353LightRigRestore(&rig);
  EXPECT_EQ(rig.task, nullptr);
  EXPECT_EQ(Tasks.freeCount, kTaskPoolSize);
}

}  // namespace
