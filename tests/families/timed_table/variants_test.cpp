// 0661's fourteen variants: variant k runs while signal 2k holds and is
// flushed once signal 2k + 1 holds; signal 28 ends the effect. Variant
// table frames count from the frame that ran their frame 0 (the run signals
// here hold before the effect has loaded, so it is the first loaded frame).
#include <algorithm>
#include <array>

#include "tests/families/timed_table/members_fixture.h"

namespace timed {
namespace {

constexpr const char* kVariants = "spell_0661";
constexpr float kMarkScale = 0.127597f;

host::World VariantWorld(int targets, std::map<int, std::map<int, int32_t>> signals) {
  host::World w = WorldWithTargets(targets);
  w.signals.schedule = std::move(signals);
  w.characters.lookup_status[20] = 1;
  return w;
}

struct Mark {
  int frame, program;
  std::array<float, 3> at;
  std::array<int32_t, 3> rotation;
};

void ExpectMarks(const Played& p, const std::vector<Mark>& want) {
  const std::vector<Started> started = StartedInstances(p);
  ASSERT_EQ(started.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const Started& s = started[i];
    EXPECT_EQ(s.frame, want[i].frame) << i;
    EXPECT_EQ(s.program, want[i].program) << i;
    EXPECT_EQ(s.record->position.x, want[i].at[0]) << i;
    EXPECT_EQ(s.record->position.y, want[i].at[1]) << i;
    EXPECT_EQ(s.record->position.z, want[i].at[2]) << i;
    for (int a = 0; a < 3; ++a) EXPECT_EQ(s.record->rotation[a], want[i].rotation[a]) << i << " axis " << a;
    EXPECT_EQ(s.record->scale.x, kMarkScale) << i;
  }
}

// The marks still live at the end are released by the end routine, before
// it frees the work area.
void ExpectReleasedBeforeTheAreaIsFreed(const Played& p) {
  const auto frees = p.H().CallsTo("WorkAreaFree");
  ASSERT_EQ(frees.size(), 1u);
  const auto releases = p.H().CallsTo("PppInstanceRelease");
  ASSERT_FALSE(releases.empty());
  for (const host::Event* e : releases) {
    EXPECT_EQ(e->frame, frees[0]->frame);
    EXPECT_LT(e, frees[0]);
  }
}

class Variants : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Targets, Variants, ::testing::ValuesIn(kTargetCounts));

// Variant 2 under signal 4: the model off from frame 0, marks on 175 (P)
// and 275 (Q, and B turned by -16384 about z), the colour on 280; no mark 4
// and no shape. Signal 28 ends it while the marks live: the end routine
// releases them before it frees the work area.
TEST_P(Variants, Variant2UnderSignal4) {
  host::World w = VariantWorld(GetParam(), {{4, {{1, 1}}}, {28, {{400, 1}}}});
  w.particles.lifetime = 1000;
  Played p = Play(kVariants, {.world = w, .max_frames = 500});
  ExpectCleanEnd(p);
  ExpectMarks(p, {{175, 0, {-166.8996f, -249.8999f, -144.5996f}, {0, 0, 0}},
                  {275, 1, {-166.8996f, -249.8999f, -144.5996f}, {0, 0, 0}},
                  {275, 2, {-167.9991f, -250.3985f, -144.5996f}, {0, 0, -16384}}});
  ExpectReleasedBeforeTheAreaIsFreed(p);
  // Every frame from 0 to the end report (and on, until the end routine).
  const std::vector<int> off = TableFramesOf(p, "ModelSetEnabled");
  for (int f = 0; f <= 400 - p.loaded; ++f) EXPECT_TRUE(std::count(off.begin(), off.end(), f) == 1) << f;
  EXPECT_EQ(ArgsOf(p.H(), "ModelSetEnabled").front(), "[\"model:lookup:20\",0]");
  EXPECT_EQ(ArgsOf(p.H(), "ModelSetDrawHook").front(), "[\"model:lookup:20\",0]");
  EXPECT_EQ(TableFramesOf(p, "ModelFlagsReset").size(), off.size());
  // The actor's status byte is cleared.
  const auto lookups = p.H().CallsTo("ActorLookup");
  ASSERT_FALSE(lookups.empty());
  const auto* actor = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(lookups[0]->RetWord()));
  EXPECT_EQ(actor[0x180], 0);
  EXPECT_EQ(TableFramesOf(p, "EffectColorSet"), (std::vector<int>{280}));
  EXPECT_EQ(ArgsOf(p.H(), "EffectColorSet").front(), "[44,220,242,255]");
  EXPECT_TRUE(p.H().FramesOf("DrawTexturedShape").empty());
  EXPECT_TRUE(p.H().FramesOf("EffectReportFinished").front() == 400);
}

// Variant 0 with its shape, flushed by signal 1 on 350: every row's end
// runs then (the marks released, the lighting switched off) and the model
// is left alone afterwards.
TEST(Variants, Variant0DrawsItsShapeUntilItsFlush) {
  host::World w = VariantWorld(3, {{0, {{1, 1}}}, {1, {{350, 1}}}, {28, {{380, 1}}}});
  w.particles.lifetime = 1000;
  Played p = Play(kVariants, {.world = w});
  ExpectCleanEnd(p);
  ExpectMarks(p, {{175, 0, {-166.8996f, -246.8f, -144.5996f}, {0, 0, 0}},
                  {275, 1, {-166.8996f, -246.8f, -144.5996f}, {0, 0, 0}},
                  {275, 2, {-166.4995f, -242.8f, -144.5996f}, {0, 0, 0}},
                  {290, 2, {-166.5994f, -248.7996f, -144.5996f}, {0, 0, 0}}});
  for (const Started& s : StartedInstances(p)) EXPECT_EQ(s.released, 350);
  EXPECT_EQ(TableFramesOf(p, "EffectColorSet"), (std::vector<int>{280}));
  const auto shapes = p.H().CallsTo("DrawTexturedShape");
  ASSERT_EQ(shapes.size(), static_cast<size_t>(350 - p.loaded + 1));
  // u scrolls by 235,920 a draw over the 64 texels of the page (65536 units
  // a texel), in steps of 1/4096; v stays.
  for (size_t k = 0; k < shapes.size(); ++k) {
    const host::Event* e = shapes[k];
    EXPECT_EQ(e->ArgJson(0), "\"model:lookup:20\"");
    const int64_t rem = static_cast<int64_t>(235920 * k) % (64 * 65536);
    EXPECT_EQ(e->Float("u"), static_cast<float>((rem >> 4) / 64) / 4096.0f) << k;
    EXPECT_EQ(e->Float("v"), 0.0f);
    EXPECT_EQ(e->Float("k"), 1.0f);
  }
  EXPECT_EQ(ArgsOf(p.H(), "ModelSetLighting"), (std::vector<std::string>{"[\"lookup:20\",0]"}));
  EXPECT_EQ(p.H().FramesOf("ModelSetLighting"), (std::vector<int>{350}));
  EXPECT_EQ(p.H().FramesOf("ModelSetEnabled").back(), 350);
}

// Variants 12 and 13 start their marks on 120, 220 and 230, variant 12's
// last turned by 18200 about y and z; they set no colour.
TEST(Variants, Variant12PlacesItsMarksEarlier) {
  Played p = Play(kVariants, {.world = VariantWorld(3, {{24, {{1, 1}}}, {28, {{300, 1}}}})});
  ExpectCleanEnd(p);
  ExpectMarks(p, {{120, 0, {-164.7995f, -252.8f, -144.5996f}, {0, 0, 0}},
                  {220, 1, {-164.7995f, -252.8f, -144.5996f}, {0, 0, 0}},
                  {230, 2, {-163.0994f, -245.7996f, -143.5995f}, {0, 18200, 18200}}});
  EXPECT_TRUE(p.H().FramesOf("EffectColorSet").empty());
  EXPECT_TRUE(p.H().FramesOf("DrawTexturedShape").empty());
}

// A run signal of another value than 1 still places the marks at the
// points of the variant being stepped (variant 3: programs 3 to 5).
TEST(Variants, ARunSignalOf2PlacesTheSteppedVariantsMarks) {
  Played p = Play(kVariants, {.world = VariantWorld(3, {{6, {{1, 2}}}, {28, {{300, 1}}}})});
  ExpectCleanEnd(p);
  ExpectMarks(p, {{175, 3, {-166.8996f, -249.8999f, -144.5996f}, {0, 0, 0}},
                  {275, 4, {-166.8996f, -249.8999f, -144.5996f}, {0, 0, 0}},
                  {275, 5, {-167.9991f, -250.3985f, -144.5996f}, {0, 0, -16384}}});
}

// Flushed before it runs, a variant releases nothing, switches no lighting
// off and never runs afterwards.
TEST(Variants, AFlushBeforeTheRunEndsTheVariantForGood) {
  const std::pair<int, int> variants[] = {{4, 5}, {0, 1}};  // run and flush signals
  for (auto [run, flush] : variants) {
    Played p = Play(kVariants, {.world = VariantWorld(3, {{flush, {{1, 1}}}, {run, {{10, 1}}}, {28, {{300, 1}}}})});
    ExpectCleanEnd(p);
    for (const char* routine : {"PppInstanceStart", "PppInstanceRelease", "ModelSetEnabled", "ModelSetLighting",
                                "EffectColorSet", "DrawTexturedShape"})
      EXPECT_TRUE(p.H().FramesOf(routine).empty()) << routine << " in variant " << run / 2;
  }
}

TEST(Variants, TheDefaultScheduleRunsVariant0AndEnds) {
  Played p = Play(kVariants, {.world = WorldWithTargets(3)});
  ExpectCleanEnd(p);
  EXPECT_EQ(StartedInstances(p).size(), 4u);
}

TEST(Variants, BothBuildsTraceTheSame) {
  const host::World w = VariantWorld(3, {{0, {{1, 1}}}, {1, {{320, 1}}}, {8, {{330, 1}}}, {28, {{350, 1}}}});
  const host::TraceTape so = Play(kVariants, {.world = w}).Tape();
  Played dll = Play(kVariants, {.world = w, .dll = true});
  ExpectCleanEnd(dll);
  EXPECT_TRUE(fxtest::SameTrace(so, dll.Tape()));
}

// The members whose steps ran under the lock give the host's lock word back
// as they found it.
TEST(TimedMembersLock, StepsGiveTheLockBack) {
  host::World two = WorldWithTargets(3);
  two.signals.schedule = {{0, {{1, 1}}}, {1, {{1, 1}}}, {2, {{330, 1}}}};
  const std::pair<const char*, host::World> plays[] = {
      {"spell_0661", VariantWorld(3, {{0, {{1, 1}}}, {28, {{330, 1}}}})},
      {"spell_0539", two},
      {"spell_0487", two},
      {"spell_0711", SignalWorld(3, 330)},
      {"spell_0292", SignalWorld(3, 330)},
      {"spell_0293", SignalWorld(3, 330)}};
  for (const auto& [name, world] : plays) {
    Played p = Play(name, {.world = world, .models = [](host::HostCore& h) { h.data().lock_flag = 1; }});
    EXPECT_EQ(p.result.status, host::kEnded) << name;
    EXPECT_GT(p.H().FramesOf("PppInstanceStep").size(), 0u) << name;
    EXPECT_EQ(p.H().data().lock_flag, 1) << name;
  }
}

}  // namespace
}  // namespace timed
