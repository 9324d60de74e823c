// Effect 0610 played through the test host with its targets' actor models
// drawn by the host: the cut at 60 and one hit per target on the last frame
// of the 55-frame delay, both passes through the draw hooks every frame, the
// second half's alpha through the hold and the fade, the host's extra count,
// the end after the timeline and the last instance; the struck-only ending
// when one target is exempt or busy; no target; the dust, point particles and
// trail; the trail ended with the timeline at a frame step of 3; two plays in
// one load; and the traces of both builds agreeing.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "host/domains/draw/draw.h"
#include "host/host.h"
#include "tests/common/play.h"

namespace {

// The scripts first run in the frame after the set-up on load.
int ScriptStart(const host::HostCore& h) {
  const auto init = h.CallsTo("PppManagerInit");
  return init.empty() ? -1 : init.front()->frame + 1;
}

std::vector<int> ScriptFrames(const host::HostCore& h, const char* routine) {
  std::vector<int> out;
  const int s = ScriptStart(h);
  for (int f : h.FramesOf(routine)) out.push_back(f - s);
  return out;
}

fxtest::PlayRequest Request(int targets, bool dll = false) {
  fxtest::PlayRequest rq{.plugin = "spell_0610", .dll = dll, .world = fxtest::WorldWithTargets(targets)};
  rq.world.characters.actor_models = true;
  rq.extra_frames = 2;
  return rq;
}

void ExpectClean(const fxtest::Played& p) {
  EXPECT_TRUE(p.result.failures.empty()) << p.result.failures.front();
  EXPECT_EQ(p.result.status, host::kEnded) << p.result.message;
  EXPECT_EQ(p.result.instances_started, p.result.instances_released);
}

// The characters BattleHit struck, by script frame.
std::map<int, std::multiset<int>> Hits(const host::HostCore& h) {
  std::map<int, std::multiset<int>> out;
  const int s = ScriptStart(h);
  for (const host::Event* e : h.CallsTo("BattleHit")) out[e->frame - s].insert(e->Int("target"));
  return out;
}

std::multiset<int> Characters(int n) {
  std::multiset<int> out;
  for (int t = 1; t <= n; ++t) out.insert(t);
  return out;
}

class Sliced0610 : public ::testing::TestWithParam<int> {};

TEST_P(Sliced0610, CutHitsPassesAlphaAndEnd) {
  const int n = GetParam();
  fxtest::PlayRequest rq = Request(n);
  std::map<int, int32_t> extra;  // frame -> the host's extra count, element 0
  rq.before_frame = [&extra](host::HostCore& h, int frame) { extra[frame] = h.data().extra_count[0]; };
  fxtest::Played p = fxtest::PlayPlugin(rq);
  ExpectClean(p);
  const host::HostCore& h = p.H();
  const int s = ScriptStart(h);
  ASSERT_GT(s, 0);
  EXPECT_EQ(h.CallsTo("EffectNumberSet").front()->Int("value"), 0);
  // Every target is cut at 60 and hit once, on the last of the delay's 55
  // frames (60 to 114).
  EXPECT_EQ(ScriptFrames(h, "ActorLock"), std::vector<int>(n, 60));
  const auto hits = Hits(h);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits.begin()->first, 114);
  EXPECT_EQ(hits.begin()->second, Characters(n));
  // The host's extra count holds the real targets from the cut until the
  // timeline's end.
  EXPECT_EQ(extra.at(s + 61), n);
  EXPECT_EQ(extra.at(s + 199), n);
  EXPECT_EQ(extra.at(s + 201), 0);
  // Both passes of every target's model in every frame from the cut to the
  // end of its fade (163); the second pass removes the hook.
  std::map<int, std::map<uint32_t, int>> passes;  // frame -> model -> passes
  for (const host::ModelHookCall& c : h.Get<host::Draw>().hook_calls) ++passes[c.frame - s][c.model];
  ASSERT_FALSE(passes.empty());
  EXPECT_EQ(passes.begin()->first, 60);
  EXPECT_EQ(passes.rbegin()->first, 163);
  EXPECT_EQ(passes.size(), 104u);
  for (const auto& [frame, models] : passes) {
    EXPECT_EQ(models.size(), static_cast<size_t>(n)) << "frame " << frame;
    for (const auto& [model, count] : models) EXPECT_EQ(count, 2) << "frame " << frame;
  }
  EXPECT_EQ(ScriptFrames(h, "ModelSetClipPlane").size(), 2u * 104u * n);
  // The alpha of the halves: 128 through the delay and the 20-frame hold
  // (to 134), then 128 x fade / 30 with integer division: 123, 119, ... 4.
  std::map<int, float> alpha;  // the first model's, by frame
  for (const host::Event* e : h.CallsTo("ModelSetPartAlpha"))
    if (e->frame - s >= 60) alpha.emplace(e->frame - s, e->Float("alpha"));
  EXPECT_EQ(alpha.at(60), 1.0f);
  EXPECT_EQ(alpha.at(134), 1.0f);
  EXPECT_EQ(alpha.at(135), 123.0f / 128.0f);
  EXPECT_EQ(alpha.at(136), 119.0f / 128.0f);
  EXPECT_EQ(alpha.at(163), 4.0f / 128.0f);
  EXPECT_EQ(alpha.count(164), 0u);
  // Debris from the first tumbling frame (115) to the last of the fade, two
  // particles per target and frame; with 32 targets the 512 particles run
  // out and the debris of a frame stops at the first that finds none.
  std::vector<int> debris;
  for (const host::Event* e : h.CallsTo("ResourceGetItem"))
    if (e->frame - s >= 60 && e->Int(1) == 9 && e->Int(2) == 1) debris.push_back(e->frame - s);
  ASSERT_FALSE(debris.empty());
  EXPECT_EQ(debris.front(), 115);
  if (n <= 8) {
    EXPECT_EQ(debris.back(), 163);
    EXPECT_EQ(debris.size(), 49u * n);
  } else {
    EXPECT_LT(debris.size(), 49u * n);
  }
  // The timeline ends at 200; no instance is live then, so the end follows.
  EXPECT_EQ(ScriptFrames(h, "ActorRestore"), (std::vector<int>{200}));
  EXPECT_EQ(p.result.end_frame - s, 200);
  // The slicer's draw settings are given back at the end.
  for (const auto& [name, ab] : h.Get<host::Draw>().draw_params) EXPECT_EQ(ab[0], -1) << name;
}

INSTANTIATE_TEST_SUITE_P(Targets, Sliced0610, ::testing::Values(1, 3, 8, 32));

// One exempt kind or one busy target disables the cut: no target is cut,
// every one is shown at the cut and hit 55 frames later, and the actions
// script ends at 156 after the early restore at 125.
struct DisabledCase {
  const char* name;
  bool exempt;
};

class Disabled0610 : public ::testing::TestWithParam<DisabledCase> {};

TEST_P(Disabled0610, StruckOnlyAndTheShortEnding) {
  fxtest::PlayRequest rq = Request(3);
  if (GetParam().exempt)
    rq.world.characters.model_kinds = {{2, 4309}};
  else
    rq.world.characters.busy = {2};
  fxtest::Played p = fxtest::PlayPlugin(rq);
  ExpectClean(p);
  const host::HostCore& h = p.H();
  const int s = ScriptStart(h);
  EXPECT_EQ(h.CallsTo("EffectNumberSet").front()->Int("value"), 1);
  EXPECT_TRUE(h.CallsTo("ActorLock").empty());
  EXPECT_TRUE(h.Get<host::Draw>().hook_calls.empty());
  std::multiset<int> shown;
  for (const host::Event* e : h.CallsTo("CharacterSetVisible"))
    if (e->frame - s == 60 && e->Int("visible") == 1) shown.insert(e->Int("character"));
  EXPECT_EQ(shown, Characters(3));
  const auto hits = Hits(h);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits.begin()->first, 114);
  EXPECT_EQ(hits.begin()->second, Characters(3));
  EXPECT_EQ(ScriptFrames(h, "SceneModeReset"), (std::vector<int>{125}));
  EXPECT_EQ(ScriptFrames(h, "ActorRestore"), (std::vector<int>{156}));
  // The caster's matrix is given back once, in the early restore.
  int detached = 0;
  for (const host::Event* e : h.CallsTo("ActorAttachMatrix")) detached += e->Words()[1] == 0;
  EXPECT_EQ(detached, 1);
  EXPECT_GE(p.result.end_frame - s, 156);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Disabled0610,
                         ::testing::Values(DisabledCase{"exempt", true}, DisabledCase{"busy", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// With no target the check asks nothing and cutting stays enabled; the dash
// ends 20 units ahead of the caster's start, where the caster stands 100
// further on.
TEST(Empty0610, NoTargetNoCheckAndAShortDash) {
  fxtest::Played p = fxtest::PlayPlugin(Request(0));
  ExpectClean(p);
  const host::HostCore& h = p.H();
  EXPECT_EQ(h.CallsTo("EffectNumberSet").front()->Int("value"), 0);
  EXPECT_TRUE(h.CallsTo("ActorIsBusy").empty());
  EXPECT_TRUE(h.CallsTo("BattleHit").empty());
  EXPECT_EQ(p.result.end_frame - ScriptStart(h), 200);
  // The object stands at the caster's new place: 120 from the start.
  const auto adds = h.CallsTo("VecAdd");
  ASSERT_GE(adds.size(), 2u);
  const std::vector<float> a = adds[adds.size() - 2]->Floats("b");
  const std::vector<float> b = adds.back()->Floats("b");
  EXPECT_NEAR(std::hypot(a[0], a[2]), 20.0f, 1e-3f);
  EXPECT_NEAR(std::hypot(b[0], b[2]), 100.0f, 1e-3f);
}

// The object's dust on hook calls 1, 3, 5, ... of frames 0 to 24, the
// caster's point sparks for points 0 and 1 only, every frame to 24, and the
// trail: 30 frames at full alpha, then 2 less per frame to 0, ended in the
// frame after.
TEST(Particles0610, DustPointSparksAndTrail) {
  fxtest::PlayRequest rq = Request(3);
  rq.world.characters.point_callback_points = {0, 1, 2, 5};
  fxtest::Played p = fxtest::PlayPlugin(rq);
  ExpectClean(p);
  const host::HostCore& h = p.H();
  const int s = ScriptStart(h);
  std::vector<int> dust;
  for (int f : fxtest::ProgramStarts(h, 3)) dust.push_back(f - s);
  EXPECT_EQ(dust, (std::vector<int>{0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24}));
  std::map<int, int> sparks;
  for (int f : fxtest::ProgramStarts(h, 4)) ++sparks[f - s];
  ASSERT_EQ(sparks.size(), 25u);
  EXPECT_EQ(sparks.begin()->first, 0);
  EXPECT_EQ(sparks.rbegin()->first, 24);
  for (auto [frame, count] : sparks) EXPECT_EQ(count, 2) << "frame " << frame;
  std::vector<int> bones;
  for (const host::Event* e : h.CallsTo("ActorGetBonePosition")) bones.push_back(e->Int("bone"));
  EXPECT_EQ(std::set<int>(bones.begin(), bones.end()), (std::set<int>{16, 23}));
  std::vector<int> trail_end;
  for (const host::Event* e : h.CallsTo("PrimOwnerBegin"))
    if (e->Int("count") == 0 && e->Int("fresh") == 0) trail_end.push_back(e->frame - s);
  EXPECT_EQ(trail_end, (std::vector<int>{94}));
}

// At a frame step of 3 the timeline outlasts nothing: the trail, which
// counts its calls, is ended with the timeline before the object is given
// back.
TEST(FrameStep0610, TrailEndsWithTheTimeline) {
  fxtest::PlayRequest rq = Request(3);
  rq.world.effect.frame_step = 3;
  fxtest::Played p = fxtest::PlayPlugin(rq);
  ExpectClean(p);
  const host::HostCore& h = p.H();
  const auto restore = h.CallsTo("ActorRestore");
  std::vector<const host::Event*> trail_end;
  for (const host::Event* e : h.CallsTo("PrimOwnerBegin"))
    if (e->Int("count") == 0 && e->Int("fresh") == 0) trail_end.push_back(e);
  ASSERT_EQ(restore.size(), 1u);
  ASSERT_EQ(trail_end.size(), 1u);
  EXPECT_EQ(trail_end.front()->frame, restore.front()->frame);
  EXPECT_LT(trail_end.front(), restore.front());  // events are kept in call order
}

// Two plays in one load in the scene whose first eye key stands 6 further
// along z: both plays start the camera from the same key, 6 from where the
// other scenes start it (three plays on one host, as one load).
TEST(Reload0610, TwoPlaysInOneLoadKeepTheEyeKey) {
  auto plugin = fxtest::OpenPlugin("spell_0610", false);
  ASSERT_NE(plugin, nullptr);
  host::World w = fxtest::WorldWithTargets(2);
  w.characters.actor_models = true;
  host::HostCore h(w);
  int32_t scene = 0x1AD0001;
  h.Override<host::Routine::BattleGetSceneId>([&scene](const auto&) { return scene; });
  // The eye the camera is given 30 frames into one play.
  auto play_eye = [&]() {
    host::Lifecycle& life = h.Get<host::Lifecycle>();
    life.load_request_frame = life.first_finished_frame = life.end_called_frame = -1;
    life.finished_reports = 0;
    h.Get<host::Resources>().group_busy_until.clear();
    const size_t first = h.Events().size();
    host::PlayOptions options;
    options.extra_frames = 2;
    const host::PlayResult r = host::Play(*plugin, h, options);
    EXPECT_EQ(r.status, host::kEnded) << r.message;
    int start = -1;
    std::vector<float> eye;
    for (size_t i = first; i < h.Events().size(); ++i) {
      const host::Event& e = h.Events()[i];
      if (e.kind != host::Event::HostCall) continue;
      if (e.Name() == "PppManagerInit" && start < 0) start = e.frame + 1;
      if (e.Name() == "CameraSetPoint" && start >= 0 && e.frame == start + 30 && e.Int("point") == 1)
        eye = e.Floats("position");
    }
    return eye;
  };
  const std::vector<float> a = play_eye();
  const std::vector<float> b = play_eye();
  scene = 0;
  const std::vector<float> c = play_eye();
  ASSERT_EQ(a.size(), 4u);
  ASSERT_EQ(b.size(), 4u);
  ASSERT_EQ(c.size(), 4u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(a[k], b[k]) << k;
  EXPECT_NEAR(std::hypot(a[0] - c[0], a[1] - c[1], a[2] - c[2]), 6.0f, 1e-3f);
}

// A model the host asks about that belongs to no target: the hook does
// nothing to it and removes itself, so that the host stops calling it.
TEST(Hooks0610, AModelOfNoTargetLosesTheHook) {
  fxtest::PlayRequest rq = Request(3);
  uintptr_t first_pass = 0;
  static uint8_t stranger[0x100];
  rq.setup = [&first_pass](host::HostCore& h) {
    h.Observe<host::Routine::ModelSetDrawHook>([&first_pass](const host::args::ModelSetDrawHook& a) {
      if (first_pass == 0 && a.hook != 0) first_pass = a.hook;
    });
  };
  int called_at = -1;
  rq.before_frame = [&](host::HostCore& h, int frame) {
    if (first_pass == 0 || called_at >= 0) return;
    called_at = frame;
    reinterpret_cast<void (*)(void*)>(first_pass)(stranger);
  };
  fxtest::Played p = fxtest::PlayPlugin(rq);
  ExpectClean(p);
  ASSERT_GE(called_at, 0);
  int removed = 0, planes = 0;
  for (const host::Event* e : p.H().CallsTo("ModelSetDrawHook"))
    if (e->Words()[0] == host::Addr(stranger)) removed += e->Words()[1] == 0 ? 1 : 100;
  for (const host::Event* e : p.H().CallsTo("ModelSetClipPlane")) planes += e->Words()[0] == host::Addr(stranger);
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(planes, 0);
}

// The box of a target: from the host's bounds (the other form for kinds
// 4134, 4180 and 4395), with the model's matrices set first: the whole model
// when its header names every part, else part by part, the unnamed parts on
// their bones.
TEST(Bounds0610, BoundsFormAndPartMatrices) {
  fxtest::PlayRequest rq = Request(2);
  rq.world.characters.model_kinds = {{1, 4180}};
  rq.world.characters.model_entry_parts = {0};
  fxtest::Played p = fxtest::PlayPlugin(rq);
  ExpectClean(p);
  const host::HostCore& h = p.H();
  ASSERT_EQ(h.CallsTo("ModelGetBoundsAlt").size(), 1u);
  ASSERT_EQ(h.CallsTo("ModelGetBounds").size(), 1u);
  EXPECT_EQ(h.Describe(h.CallsTo("ModelGetBoundsAlt").front()->Words()[0]), "\"actor:1\"");
  EXPECT_EQ(h.Describe(h.CallsTo("ModelGetBounds").front()->Words()[0]), "\"actor:2\"");
  // Two parts, one named: each pass sets both parts' matrices, none whole.
  EXPECT_TRUE(h.CallsTo("ModelSetMatrix").empty());
  std::map<int32_t, int> parts;
  for (const host::Event* e : h.CallsTo("ModelSetPartMatrix")) ++parts[e->Int("part")];
  EXPECT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0], parts[1]);
}

// A kind whose box comes from its meshes (4347): the head of its draw record
// is copied (as many bytes as the host's query says), the box is taken from
// the meshes' vertices under the cut matrix, and each pass sets every mesh's
// part matrix and hides the part; the bounds are not asked for.
TEST(Meshes0610, BoxAndPartsFromTheDrawRecord) {
  fxtest::PlayRequest rq = Request(2);
  rq.world.characters.model_kinds = {{1, 4347}};
  rq.world.draw.model_query_value = 0x10 + 16 * 2;  // the head and both mesh entries
  fxtest::Played p = fxtest::PlayPlugin(rq);
  ExpectClean(p);
  const host::HostCore& h = p.H();
  const int s = ScriptStart(h);
  ASSERT_EQ(h.CallsTo("ModelQueryValue").size(), 1u);
  ASSERT_EQ(h.CallsTo("ModelGetBounds").size(), 1u);  // target 2's only
  EXPECT_EQ(h.Describe(h.CallsTo("ModelGetBounds").front()->Words()[0]), "\"actor:2\"");
  // Eight vertices of two meshes under the cut matrix at the cut.
  int transformed = 0;
  for (const host::Event* e : h.CallsTo("VecTransform")) transformed += e->frame - s == 60;
  EXPECT_GE(transformed, 16);
  // Per pass: both meshes' part matrices (parts 0 and 1), both parts hidden.
  std::map<int32_t, int> parts, hidden;
  for (const host::Event* e : h.CallsTo("ModelSetPartMatrixAlt")) ++parts[e->Int("part")];
  for (const host::Event* e : h.CallsTo("ActorSetPartVisible"))
    if (e->Int("visible") == 0) ++hidden[e->Int("part")];
  EXPECT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0], 2 * 104);
  EXPECT_EQ(parts[1], 2 * 104);
  EXPECT_EQ(hidden, parts);
  // The hit still lands on both targets at the end of the delay.
  const auto hits = Hits(h);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits.begin()->second, Characters(2));
}

TEST(Traces0610, SharedObjectAndDllAgree) {
  for (int n : {1, 3, 32}) {
    host::TraceTape so = fxtest::PlayPlugin(Request(n, false)).CloseWithTape();
    host::TraceTape dll = fxtest::PlayPlugin(Request(n, true)).CloseWithTape();
    EXPECT_TRUE(fxtest::SameTrace(so, dll)) << n << " targets";
  }
}

}  // namespace
