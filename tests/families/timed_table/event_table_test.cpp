// The event-table effects 0098 and 0188: the prop placed in front of the
// first target with its motions, the rows on their frames for either hit
// flag, the hit on the first target only, the screen dimmed and restored,
// the textured shape while the prop fades, and the prop and extra resource
// given back at the end.
#include "tests/families/timed_table/play_fixture.h"

#include <algorithm>
#include <cmath>

#include "host/host.h"
#include "tests/common/play.h"

namespace timed {
namespace {

constexpr int kLoaded = 2;  // table frame t runs in host frame t + 2

std::vector<int> Programs(host::HostCore& h) {
  std::vector<int> out;
  for (const host::PppInstanceInfo& in : h.Get<host::Particles>().Instances()) out.push_back(in.program_index);
  return out;
}

float ParamSet(host::HostCore& h, int index) {
  for (const host::Event* e : h.CallsTo("EffectParamSet"))
    if (static_cast<int32_t>(e->Words()[0]) == index) return e->Float(1);
  ADD_FAILURE() << "no EffectParamSet " << index;
  return 0.0f;
}

// The screen values after the play against those of a fresh world.
void ExpectScreenRestored(const Played& p) {
  const host::World fresh;
  const host::World& w = p.host->world();
  EXPECT_EQ(w.camera.screen_level, fresh.camera.screen_level);
  EXPECT_EQ(w.camera.screen_param_a, fresh.camera.screen_param_a);
  EXPECT_EQ(w.camera.screen_param_b, fresh.camera.screen_param_b);
  EXPECT_EQ(w.camera.screen_param_c, fresh.camera.screen_param_c);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(w.camera.screen_params3[i], fresh.camera.screen_params3[i]);
  EXPECT_NEAR(ScreenFactorProduct(*p.host), 1.0, 1e-5) << "the screen factors are back where they started";
  EXPECT_EQ(w.scene.flags & 4u, 0u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(w.scene.render_color[i], 128);
  // Never below 0.3 of the saved level, and down to it.
  float lowest = 1.0f;
  for (const host::Event* e : p.host->CallsTo("ScreenSetLevel")) lowest = std::min(lowest, e->Float(0));
  EXPECT_FLOAT_EQ(lowest, 0.3f);
}

// The prop: made once from resource 12309 with its model switched off, and
// restored with the part given back by the end routine.
void ExpectPropGivenBack(const Played& p, int end_frame) {
  host::HostCore& h = *p.host;
  ASSERT_EQ(h.CallsTo("ObjectCreate").size(), 1u);
  EXPECT_EQ(ArgsOf(h, "ObjectCreate")[0], "[12309]");
  EXPECT_EQ(ArgsOf(h, "ModelSetEnabled"), (std::vector<std::string>{"[\"model:object:12309.0\",0]"}));
  EXPECT_EQ(ArgsOf(h, "ActorRestore"), (std::vector<std::string>{"[\"object:12309.0\"]"}));
  EXPECT_EQ(h.FramesOf("ActorRestore"), (std::vector<int>{end_frame}));
  EXPECT_EQ(ArgsOf(h, "ExtraResourceReleasePart"), (std::vector<std::string>{"[12309,1]"}));
  EXPECT_TRUE(p.host->Get<host::Resources>().parts_held.empty());
}

// --- 0098 ---

host::World World0098(int targets, int32_t flag) {
  host::World w = WorldWithTargets(targets);
  w.battle.hit_flag_words[1] = flag;
  return w;
}

TEST(Spell0098Test, WithoutTheHitFlag) {
  for (int n : {1, 3, 8}) {
    SCOPED_TRACE(n);
    Played p = Play("spell_0098", {.world = World0098(n, 0)});
    ExpectCleanEnd(p);
    ASSERT_EQ(p.loaded, kLoaded);
    const int l = kLoaded;
    host::HostCore& h = p.H();
    EXPECT_EQ(HitFrames(h), (std::map<int, std::vector<int>>{{1, {l + 65}}})) << "the first target, once";
    EXPECT_EQ(Programs(h), (std::vector<int>{0, 1})) << "base, reaction";
    EXPECT_EQ(h.FramesOf("PppInstanceStart"), (std::vector<int>{l, l + 66}));
    EXPECT_EQ(SoundsPlayed(p), (std::vector<std::pair<int, int>>{{l + 4, 0}, {l + 66, 3}}));
    EXPECT_EQ(h.FramesOf("CharacterPlayHitReaction"), (std::vector<int>{l + 66}));
    EXPECT_EQ(h.FramesOf("SceneFlagsSet"), (std::vector<int>{l + 15}));
    EXPECT_EQ(h.FramesOf("ObjectCreate"), (std::vector<int>{l + 15}));
    EXPECT_EQ(PropMotions(h), (std::vector<int>{193, 194}));
    EXPECT_EQ(h.FramesOf("ActorSetLevel").front(), l + 80) << "the shape row";
    // The screen brightens from table frame 81 by 0.035 a frame from 0.3:
    // the 20th step would pass 1.0 and ends the dim row (nothing applied).
    EXPECT_EQ(h.FramesOf("SceneFlagsClear"), (std::vector<int>{l + 100}));
    ExpectScreenRestored(p);
    ExpectPropGivenBack(p, p.result.end_frame + 2);
    // The prop fades in 25 frames (0.04 a frame) with a shape on each.
    const auto fades = h.FramesOf("ActorFadeTo");
    ASSERT_FALSE(fades.empty());
    EXPECT_EQ(fades.front(), l + 80);
    EXPECT_GE(fades.size(), 25u);
    EXPECT_LE(fades.size(), 26u);
    EXPECT_EQ(h.CountCalls("DrawTexturedShape"), static_cast<int>(fades.size()));
    EXPECT_EQ(ArgsOf(h, "TexturePageResolve")[0].substr(0, 17), "[259,3,0,0,64,32,") << "the page word of item 3";
  }
}

TEST(Spell0098Test, WithTheHitFlag) {
  Played p = Play("spell_0098", {.world = World0098(3, 1)});
  ExpectCleanEnd(p);
  const int l = kLoaded;
  host::HostCore& h = p.H();
  EXPECT_EQ(HitFrames(h), (std::map<int, std::vector<int>>{{1, {l + 148}}}));
  EXPECT_EQ(Programs(h), (std::vector<int>{0, 1, 2, 3})) << "base, reaction, the two at bone 42";
  EXPECT_EQ(h.FramesOf("PppInstanceStart"), (std::vector<int>{l, l + 66, l + 96, l + 143}));
  // Pair 0 runs 65 frames; its row then releases it.
  const uint32_t pair0 = h.CallsTo("PppInstanceStart")[2]->Words()[0];
  EXPECT_EQ(FramesWithWord(h, "PppInstanceRelease", 0, pair0), (std::vector<int>{l + 96 + 64}));
  EXPECT_EQ(SoundsPlayed(p), (std::vector<std::pair<int, int>>{{l + 4, 0}, {l + 66, 1}, {l + 143, 2}}))
      << "pair 1's sound plays once";
  std::vector<int32_t> levels;
  for (const host::Event* e : h.CallsTo("DrawColorSet")) levels.push_back(static_cast<int32_t>(e->Words()[3]));
  ASSERT_GE(levels.size(), 12u);
  EXPECT_EQ(std::vector<int32_t>(levels.begin(), levels.begin() + 12),
            (std::vector<int32_t>{116, 104, 92, 80, 68, 56, 44, 32, 20, 8, 0, 0}));
  EXPECT_EQ(PropMotions(h), (std::vector<int>{193, 195, 196}));
  EXPECT_EQ(h.FramesOf("ActorSetLevel").front(), l + 175);
  EXPECT_EQ(h.FramesOf("SceneFlagsClear"), (std::vector<int>{l + 195}));
  ExpectScreenRestored(p);
  ExpectPropGivenBack(p, p.result.end_frame + 2);
}

TEST(Spell0098Test, PropPlacement) {
  // The target (character 1) stands at (10, 0, 20) facing +z, the caster at
  // (0, 0, 20); radius 8, so the prop stands 20 from the target's point.
  struct Case {
    float point_y;
    bool same_side;
    float x, y, z;
  };
  const Case cases[] = {
      // Toward the caster; near the base: 19.2 above it
      {.point_y = 16.0f, .same_side = false, .x = -10.0f, .y = -19.2f, .z = 20.0f},
      {.point_y = 19.9f, .same_side = false, .x = -10.0f, .y = -19.2f, .z = 20.0f},  // 19.9 counts as 19
      {.point_y = -19.9f, .same_side = false, .x = -10.0f, .y = -19.2f, .z = 20.0f},
      {.point_y = 20.0f, .same_side = false, .x = -10.0f, .y = 12.0f, .z = 20.0f},   // else 8 above the point
      // Same side: along the target's facing
      {.point_y = 16.0f, .same_side = true, .x = 10.0f, .y = -19.2f, .z = 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point_y << (c.same_side ? " same side" : ""));
    host::World w = World0098(1, 0);
    if (c.same_side) w.battle.list9 = {0, 1};
    Played p = Play("spell_0098", {.world = w, .models = [&c](host::HostCore& h) {
                                     h.Override<host::Routine::ActorGetPointPosition>(
                                         [&c](const host::args::ActorGetPointPosition& a) {
                                           a.out.Store({10.0f, c.point_y, 20.0f, 1.0f});
                                         });
                                   }});
    ExpectCleanEnd(p);
    EXPECT_FLOAT_EQ(ParamSet(p.H(), 0), c.x);
    EXPECT_FLOAT_EQ(ParamSet(p.H(), 1), c.y);
    EXPECT_FLOAT_EQ(ParamSet(p.H(), 2), c.z);
    EXPECT_FLOAT_EQ(ParamSet(p.H(), 4), c.point_y) << "the target's point";
    EXPECT_EQ(p.H().CountCalls("EffectParamSet"), 15);
    EXPECT_TRUE(std::isfinite(ParamSet(p.H(), 14))) << "the elevation";
  }
}

TEST(Spell0098Test, TheMotionListMovesOnWhenTheHostPassesTheEndFrame) {
  // Motion frames move by two per host frame, so the frame counter passes
  // the end frame of 30 without reading it.
  Played p = Play("spell_0098", {.world = World0098(1, 1), .models = FastMotionFrames});
  ExpectCleanEnd(p);
  EXPECT_EQ(PropMotions(p.H()), (std::vector<int>{193, 195, 196}));
}

TEST(Spell0098Test, NoTexturePageDrawsNoShapeAndTheFadeGoesOn) {
  host::World w = World0098(1, 0);
  w.draw.texture_found = 0;
  Played p = Play("spell_0098", {.world = w});
  ExpectCleanEnd(p);
  EXPECT_EQ(p.H().CountCalls("DrawTexturedShape"), 0);
  EXPECT_GE(p.H().CountCalls("ActorFadeTo"), 25);
  EXPECT_EQ(p.H().CountCalls("TexturePageResolve"), p.H().CountCalls("ActorFadeTo"));
}

TEST(Spell0098Test, BothBuildsTraceTheSame) {
  const host::TraceTape so = Play("spell_0098", {.world = World0098(3, 1)}).Tape();
  Played dll = Play("spell_0098", {.world = World0098(3, 1), .dll = true});
  ExpectCleanEnd(dll);
  EXPECT_TRUE(fxtest::SameTrace(so, dll.Tape()));
}

// --- 0188 ---

host::World World0188(int targets, bool flagged) {
  host::World w = WorldWithTargets(targets);
  if (flagged) w.battle.hit_flags[1] = 1 << 14;
  return w;
}

float ExpectedU(int k) {
  const int64_t scroll = 235920LL * k;
  const int64_t rem = scroll % (64LL * 65536);
  return static_cast<float>((rem >> 4) / 64) * (1.0f / 4096.0f);
}

TEST(Spell0188Test, WithoutTheHitFlag) {
  for (int n : {1, 3, 8}) {
    SCOPED_TRACE(n);
    Played p = Play("spell_0188", {.world = World0188(n, false)});
    ExpectCleanEnd(p);
    ASSERT_EQ(p.loaded, kLoaded);
    const int l = kLoaded;
    host::HostCore& h = p.H();
    EXPECT_EQ(HitFrames(h), (std::map<int, std::vector<int>>{{1, {l + 138}}}));
    EXPECT_EQ(Programs(h), (std::vector<int>{0, 2, 1})) << "facing, base, target";
    EXPECT_EQ(h.FramesOf("PppInstanceStart"), (std::vector<int>{l, l, l + 88}));
    const uint32_t target = h.CallsTo("PppInstanceStart")[2]->Words()[0];
    EXPECT_EQ(FramesWithWord(h, "PppInstanceRelease", 0, target), (std::vector<int>{l + 88}))
        << "started and released on its first frame";
    EXPECT_EQ(h.FramesOf("ResourceItemInstall"), (std::vector<int>{l}));
    EXPECT_EQ(SoundsPlayed(p), (std::vector<std::pair<int, int>>{{l, 0}}));
    EXPECT_EQ(PropMotions(h), (std::vector<int>{177, 187, 188}));
    EXPECT_EQ(h.FramesOf("ActorStartMotionInSet"), (std::vector<int>{l + 15, l + 44, l + 73}));
    EXPECT_EQ(h.FramesOf("ActorFadeTo").front(), l + 131);
    EXPECT_EQ(h.FramesOf("DrawRecordModel"), (std::vector<int>{l + 131}));
    // The texture scrolls by 235,920 per drawn frame from 0.
    const auto shapes = h.CallsTo("DrawTexturedShape");
    ASSERT_GE(shapes.size(), 5u);
    for (int k = 0; k < 5; ++k) EXPECT_FLOAT_EQ(shapes[k]->Float(2), ExpectedU(k)) << k;
    EXPECT_EQ(h.FramesOf("SceneFlagsClear"), (std::vector<int>{l + 195}));
    ExpectScreenRestored(p);
    ExpectPropGivenBack(p, p.result.end_frame + 2);
  }
}

TEST(Spell0188Test, AFlaggedTargetGetsNoHit) {
  Played p = Play("spell_0188", {.world = World0188(3, true)});
  ExpectCleanEnd(p);
  const int l = kLoaded;
  host::HostCore& h = p.H();
  EXPECT_TRUE(HitFrames(h).empty());
  const uint32_t target = h.CallsTo("PppInstanceStart")[2]->Words()[0];
  EXPECT_EQ(FramesWithWord(h, "PppInstanceStep", 0, target).size(), 30u) << "the target program runs";
  EXPECT_EQ(h.FramesOf("ActorFadeTo").front(), l + 153) << "the fade waits";
  ExpectScreenRestored(p);
}

TEST(Spell0188Test, TheMotionListMovesOnWhenTheHostPassesTheEndFrame) {
  Played p = Play("spell_0188", {.world = World0188(1, false), .models = FastMotionFrames});
  ExpectCleanEnd(p);
  EXPECT_EQ(PropMotions(p.H()), (std::vector<int>{177, 187, 188}));
}

}  // namespace
}  // namespace timed
