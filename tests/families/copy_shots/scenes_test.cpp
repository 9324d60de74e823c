// The scenes' shared natives over a program table of the test's own: which
// glow each throw variant starts and which it gives up when the copies
// leave (the table decides whether variant 0 keeps its glow), which
// variants start the emitter and the trail, the launch of one shot per
// character, and the rain's start, launch point and end.
#include <vector>

#include "effects/families/copy_shots/copy_shots.h"
#include "tests/common/fx_fixture.h"

namespace {

constinit PppInstance Instances[kCopyShotsSlots] = {};
constinit Vec4 CasterPosition = {0.0f, 0.0f, 0.0f, 1.0f};
constinit float Facing = 0.0f;
constinit int32_t ThrowVariant = 0;
constinit PppInstance* ThrowGlow = nullptr;
constinit int32_t EmitCounter = 0;
constinit Vec4 LastEmitPoint = {};
constinit SpriteTrail EmitTrail = {};
constinit CopyShotsTally Tallies[3] = {};
constinit CopyShotsRain Rain = {};
constinit ShotRecord Shots[4] = {};
// Program numbers the fake program list holds (0 to 39), none used twice.
constexpr CopyShotsPrograms kPrograms = {
    .throwGlow = {1, 2, 3, 4},
    .throwSwirl = 5,
    .throwLaunchGlow = {6, 7, 8, 9},
    .throwKeepsGlow0 = false,
    .trailSprite = 2,
    .flightGlow = 10,
    .flightFollow = {15, 16, 17},
    .volleyAura = 11,
    .volleyFollow = 12,
    .volleyGlow = 13,
    .volleyShot = 18,
    .volleyFirstImpact = 19,
    .volleyImpact = 26,
    .rainGlow = 14,
    .rainImpacts = {20, 21, 22, 23, 24, 25},
};
// The table the binding reads: a test may change it, SetUp puts it back.
constinit CopyShotsPrograms Programs = kPrograms;

}  // namespace

constinit const CopyShotsBinding CopyShotsBound = {
    .instances = Instances,
    .programs = &Programs,
    .casterPosition = &CasterPosition,
    .facing = &Facing,
    .throwVariant = &ThrowVariant,
    .throwGlow = &ThrowGlow,
    .emitCounter = &EmitCounter,
    .lastEmitPoint = &LastEmitPoint,
    .emitTrail = &EmitTrail,
    .tallies = {&Tallies[0], &Tallies[1], &Tallies[2], &Rain.tally},
    .rain = &Rain,
};

namespace fxtest {
namespace {

class CopyShotsTest : public FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    UseFakePrograms();
    fake_->lifetimes.assign(kCopyShotsSlots, 0);
    fake_->programs.clear();
    for (uint32_t k = 0; k < kCopyShotsSlots; ++k) fake_->programs.push_back(0x7000 + k * 0x10);
    for (PppInstance& p : Instances) p = PppInstance{};
    Programs = kPrograms;
    ThrowGlow = nullptr;
    EmitTrail = SpriteTrail{};
    Rain = CopyShotsRain{};
  }
  static uintptr_t Record(int32_t slot) { return reinterpret_cast<uintptr_t>(&Instances[slot]); }
  bool Started(int32_t slot) const { return fake_->program.count(Record(slot)) != 0; }
  bool Released(int32_t slot) const { return fake_->released.count(Record(slot)) != 0; }
  int TasksRunning() const { return kTaskPoolSize - Tasks.freeCount; }
};

TEST_F(CopyShotsTest, ThrowGlowsByVariantAndTable) {
  struct Case {
    int32_t variant;
    bool keeps;             // the table keeps variant 0's glow
    int32_t following;      // the glow that follows the caster until the launch
    bool released;          // ... given up when the copies leave
  };
  const Case cases[] = {
      {0, false, 1, true}, {0, true, 1, false}, {1, true, 2, true}, {2, false, 5, true}, {2, true, 5, true},
      {3, true, 4, true},
  };
  for (const Case& c : cases) {
    SetUp();
    Programs.throwKeepsGlow0 = c.keeps;
    ScriptContext ctx{};
    ctx.registers[0] = c.variant;
    CopyShotsThrowGlowStart(&ctx);
    EXPECT_EQ(ThrowVariant, c.variant);
    EXPECT_TRUE(Started(Programs.throwGlow[c.variant])) << c.variant;
    EXPECT_EQ(Started(Programs.throwSwirl), c.variant == 2) << c.variant;
    ASSERT_EQ(ThrowGlow, &Instances[c.following]) << c.variant;
    EXPECT_EQ(ThrowGlow->updateCallback, c.variant == 2 ? &CopyShotsFollowCasterScaled : &CopyShotsFollowCaster);
    CopyShotsThrowLaunchGlow(&ctx);
    EXPECT_TRUE(Started(Programs.throwLaunchGlow[c.variant])) << c.variant;
    EXPECT_EQ(Released(c.following), c.released) << c.variant << " keeps " << c.keeps;
    EXPECT_EQ(Instances[Programs.throwLaunchGlow[c.variant]].offset.y, 3.0f);
  }
}

TEST_F(CopyShotsTest, EmitterAndTrailByVariant) {
  for (int32_t v = 0; v < 4; ++v) {
    SetUp();
    ThrowVariant = v;
    CopyShotsThrowTrailStart(nullptr);
    EXPECT_EQ(TasksRunning(), v == 1 ? 0 : 1) << v;
    EXPECT_EQ(EmitCounter, v == 1 ? 0 : 113) << v;
    // Only variant 0 has a trail: 16 sprites, head alpha 64.
    EXPECT_EQ(EmitTrail.spriteCount, v == 0 ? kCopyShotsTrailSprites : 0) << v;
    EXPECT_EQ(EmitTrail.headColor[3], v == 0 ? 64 : 0) << v;
    EmitCounter = 0;
  }
}

// The launch's rules as the test gives them: every flight 7 frames, each
// shot shown by a flight instance of program 30, in the order shown.
std::vector<ShotRecord*> Shown;
int32_t SevenFrames(float) { return 7; }
void ShowInstance(ShotRecord* s) {
  Shown.push_back(s);
  CopyShotsFlightInstanceStart(s, 30, 0.1f);
}
void IdleTask(TaskNode*) {}

// Shot k goes at slots[k] (slot k without a table) with shot index k, in
// order; a shot whose task the full pool refuses is counted as finished at
// once and its flight instance released.
TEST_F(CopyShotsTest, LaunchOneShotPerCharacter) {
  const uint8_t table[3] = {5, 2, 7};
  struct Case {
    int32_t n;
    const uint8_t* slots;
    int freeTasks;          // tasks the pool still gives
    int32_t wantSlots[3];
    int lost;
  };
  const Case cases[] = {
      {3, nullptr, kTaskPoolSize, {0, 1, 2}, 0},
      {3, table, kTaskPoolSize, {5, 2, 7}, 0},
      {3, table, 1, {5, 2, 7}, 2},
      {0, table, kTaskPoolSize, {}, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    for (ShotRecord& s : Shots) s = ShotRecord{};
    Shown.clear();
    while (Tasks.freeCount > c.freeTasks) ASSERT_NE(TaskStart(&IdleTask, 0, 0), nullptr);
    CopyShotsTally tally = {9, 9};
    CopyShotsLaunch(Shots, c.n, c.slots, &SevenFrames, &ShowInstance, &IdleTask, &tally);
    EXPECT_EQ(tally.launched, c.n);
    EXPECT_EQ(tally.finished, c.lost) << c.n << " shots, " << c.freeTasks << " free tasks";
    ASSERT_EQ(Shown.size(), static_cast<size_t>(c.n));
    for (int32_t k = 0; k < c.n; ++k) {
      const ShotRecord& s = Shots[k];
      EXPECT_EQ(Shown[k], &Shots[k]) << k;
      EXPECT_EQ(s.targetSlot, c.wantSlots[k]) << k;
      EXPECT_EQ(s.shotIndex, k);
      EXPECT_EQ(s.countdown, 7);
      EXPECT_EQ(s.total, 7);
      const bool lost = k >= c.freeTasks;
      EXPECT_EQ(fake_->released.count(reinterpret_cast<uintptr_t>(&s.shot)), lost ? 1u : 0u) << k;
    }
    EXPECT_EQ(TasksRunning(), kTaskPoolSize - (c.freeTasks > c.n ? c.freeTasks - c.n : 0));
  }
}

TEST_F(CopyShotsTest, RainBeginHidesOnlyTheSecondFormWhenAsked) {
  struct Case {
    int32_t secondForm;
    bool hide;
    int hides;
  };
  for (const Case c : {Case{0, true, 0}, Case{1, true, 1}, Case{1, false, 0}}) {
    SetUp();
    Rain = CopyShotsRain{.delay = 5, .next = 3, .secondForm = c.secondForm, .tally = {9, 9}};
    Mark();
    CopyShotsRainBegin(12, c.hide);
    EXPECT_EQ(CallsSinceMark("ActorSetHidden"), c.hides) << c.secondForm << c.hide;
    EXPECT_EQ(Rain.delay, 0);
    EXPECT_EQ(Rain.next, 0);
    EXPECT_EQ(Rain.tally.launched, 12);
    EXPECT_EQ(Rain.tally.finished, 0);
  }
}

// The first form leaves from 16 +- 2 off the caster on the axis the family
// names, a random +-5 across; the second from the caster's bone, with no
// random draw.
TEST_F(CopyShotsTest, RainLeavesBesideTheCasterOrFromItsBone) {
  for (bool raised : {true, false}) {
    SetUp();
    Mark();
    const Vec4 from = CopyShotsRainFrom(raised);
    EXPECT_EQ(CallsSinceMark("RandomFloatScaled"), 2);
    const float off = raised ? from.y : from.z, other = raised ? from.z : from.y;
    EXPECT_GE(off, -18.0f) << raised;
    EXPECT_LE(off, -14.0f) << raised;
    EXPECT_EQ(other, 0.0f) << raised;
    EXPECT_LE(from.x < 0 ? -from.x : from.x, 5.0f);
    EXPECT_EQ(from.w, 1.0f);
  }
  Rain.secondForm = 1;
  Mark();
  CopyShotsRainFrom(true);
  EXPECT_EQ(CallsSinceMark("RandomFloatScaled"), 0);
  EXPECT_EQ(CallsSinceMark("ActorGetBonePosition"), 1);
}

TEST_F(CopyShotsTest, RainOutFadesTheRainGlowAndEndsTheWait) {
  CopyShotsRainGlowStart(nullptr);
  ASSERT_TRUE(Started(Programs.rainGlow));
  ScriptContext ctx{};
  ctx.state = 2;
  CopyShotsRainOut(&ctx);
  EXPECT_EQ(Instances[Programs.rainGlow].updateCallback, &GlowFadeCountdown);
  EXPECT_EQ(Instances[Programs.rainGlow].userWord, 60);
  EXPECT_EQ(ctx.state, kScriptRunning);
  CopyShotsRainGlowRelease(nullptr);
  EXPECT_TRUE(Released(Programs.rainGlow));
}

}  // namespace
}  // namespace fxtest
