// Effect 0424 played with 1, 3, 8 and 32 targets: the screen to dark, the
// particle at the centre of the targets stepped once per frame by the
// host's render pass and by nothing else, the bystanders of list 16 faded
// out at frame 50 and in at frame 216 (targets never), the sounds at frames
// 0 and 136, the hit on all targets at frame 216, the screen given back and
// the end reported with nothing left; with no live target the caster's home
// is the centre; both builds trace alike.
#include <cmath>
#include <map>
#include <tuple>

#include "tests/common/ego_member_fixture.h"

namespace {

using egofam::Playthrough;

constexpr int kCaster = 0;  // the default world's caster
constexpr int kBystanders[] = {40, 41, 42};

// Program frames (0 the main program's first call).
int F(const Playthrough& p, int frame) { return p.Call(frame) - 1; }

host::World World0424(int targets) {
  host::World w = fxtest::WorldWithTargets(targets);
  w.battle.list16 = {kCaster};
  for (int t : w.battle.targets) w.battle.list16.push_back(t);
  for (int b : kBystanders) w.battle.list16.push_back(b);
  for (int t : w.battle.targets) w.characters.positions[t] = host::Place{4.0f * t - 30.0f, 2.0f * t, 50.0f + t};
  return w;
}

Playthrough Play0424(host::World w, bool dll = false, std::function<void(host::HostCore&)> models = nullptr,
                     int max_frames = 1000) {
  egofam::PlaySetup s;
  s.world = std::move(w);
  s.models = std::move(models);
  s.max_frames = max_frames;
  return egofam::Play("spell_0424", std::move(s), dll);
}

// (frame, character, alpha, frames) of every CharacterFade.
std::vector<std::tuple<int, int, float, int>> Fades(const Playthrough& p) {
  std::vector<std::tuple<int, int, float, int>> out;
  for (const host::Event* e : p.Calls("CharacterFade"))
    out.push_back({F(p, e->frame), e->Int("character"), e->Float("alpha"), e->Int("frames")});
  return out;
}

std::vector<float> EffectParams(const Playthrough& p) {
  std::vector<float> out;
  for (const host::Event* e : p.Calls("EffectParamSet")) {
    EXPECT_EQ(e->Int("index"), static_cast<int>(out.size()));
    out.push_back(e->Float("value"));
  }
  return out;
}

class Spell0424Play : public ::testing::TestWithParam<int> {};

TEST_P(Spell0424Play, BystandersFadeAroundTheHitWhileThePassStepsTheParticle) {
  const int n = GetParam();
  const host::World w = World0424(n);
  const Playthrough p = Play0424(w);
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(p.H().Findings().empty()) << p.H().Findings().front();
  EXPECT_EQ(p.result.work_areas, p.result.work_areas_freed);

  // Every character of list 16 that is not a target (the caster and the
  // three bystanders) out at frame 50 over 25 frames, back at 216 over 15.
  std::vector<std::tuple<int, int, float, int>> want;
  std::vector<int> party = {kCaster};
  party.insert(party.end(), std::begin(kBystanders), std::end(kBystanders));
  for (int c : party) want.push_back({50, c, 0.0f, 25});
  for (int c : party) want.push_back({216, c, 1.0f, 15});
  EXPECT_EQ(Fades(p), want);
  EXPECT_TRUE(p.Calls("CharacterSetVisible").empty());

  // Sound 0 at frame 0 and sound 1 at frame 136, both at the centre.
  std::vector<std::pair<int, int>> sounds;
  for (const host::Event* e : p.Calls("SoundPlayAt")) sounds.emplace_back(F(p, e->frame), p.SoundIndex(*e));
  EXPECT_EQ(sounds, (std::vector<std::pair<int, int>>{{0, 0}, {136, 1}}));

  // The one hit on all targets at frame 216, after both sounds.
  std::vector<std::tuple<int, int, int, int>> hits;
  for (const host::Event* e : p.Calls("BattleHit"))
    hits.push_back({F(p, e->frame), e->Int("source"), e->Int("target"), e->Int("kind")});
  EXPECT_EQ(hits, (std::vector<std::tuple<int, int, int, int>>{{216, kCaster, -5, 0}}));
  for (int t : w.battle.targets) EXPECT_EQ(p.H().Get<host::Battle>().hits_per_target.at(t), 1) << t;

  // The centre: the mean home of the targets, 10 above, handed to the host.
  float cx = 0, cy = 0, cz = 0;
  for (int t : w.battle.targets) {
    const host::Place& h = w.characters.positions.at(t);
    cx += h.x, cy += h.y, cz += h.z;
  }
  const std::vector<float> params = EffectParams(p);
  ASSERT_EQ(params.size(), 3u);
  EXPECT_NEAR(params[0], cx / n, 1e-3f);
  EXPECT_NEAR(params[1], cy / n - 10.0f, 1e-3f);
  EXPECT_NEAR(params[2], cz / n, 1e-3f);
  const auto sound_at = p.Calls("SoundPlayAt")[0]->Floats("position");
  ASSERT_EQ(sound_at.size(), 4u);
  EXPECT_NEAR(sound_at[1], cy / n - 10.0f, 1e-3f);

  // The particle: program 0, stepped once in each frame from frame 0 in the
  // pass (each step right after its ViewReset(0)) until its 30th step ends
  // it; the pass is then removed. The passes are switched on at frame 0 and
  // off at 231, when the program ends.
  ASSERT_EQ(p.Instances().size(), 1u);
  EXPECT_EQ(p.InstancePrograms(), (std::vector<int>{0}));
  std::vector<int> steps, resets;
  for (const host::Event* e : p.Calls("PppInstanceStep")) steps.push_back(F(p, e->frame));
  for (const host::Event* e : p.Calls("ViewReset")) {
    EXPECT_EQ(e->Int("mode"), 0);
    resets.push_back(F(p, e->frame));
  }
  ASSERT_EQ(steps.size(), 30u);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(steps[i], i);
  EXPECT_EQ(resets, steps);
  const auto& events = p.H().Events();
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i].Is(host::Routine::PppInstanceStep)) {
      size_t j = i;
      while (j > 0 && !events[j].Is(host::Routine::ViewReset)) {
        --j;
        ASSERT_EQ(events[j].kind, host::Event::HostCall) << "a step outside the pass, frame " << events[i].frame;
      }
    }
  auto adds = p.Calls("RenderPassAdd");
  auto removes = p.Calls("RenderPassRemove");
  ASSERT_EQ(adds.size(), 1u);
  ASSERT_EQ(removes.size(), 1u);
  EXPECT_EQ(F(p, adds[0]->frame), 0);
  EXPECT_EQ(F(p, removes[0]->frame), 29);
  EXPECT_EQ(removes[0]->Int("handle"), adds[0]->RetInt());
  std::vector<std::pair<int, int>> enables;
  for (const host::Event* e : p.Calls("RenderPassEnable")) enables.emplace_back(F(p, e->frame), e->Int("on"));
  EXPECT_EQ(enables, (std::vector<std::pair<int, int>>{{0, 1}, {231, 0}}));
  EXPECT_EQ(p.CallsOf("SceneSetSpecial"), (std::vector<int>{1}));

  // The screen: linear to dark, dark from 76 evaluations on, back by the end.
  EXPECT_FALSE(egofam::FactorCalls(p, 0.0f, 0.0f, 0.0f, 1.0f).empty());
  egofam::ExpectSceneRestored(p, w);
  EXPECT_GT(F(p, p.result.end_frame), 231);
}

INSTANTIATE_TEST_SUITE_P(Targets, Spell0424Play, ::testing::Values(1, 3, 8, 32));

// Without the host's passes the particle is never stepped: the node's tree
// evaluation does nothing for it, and the effect does not end.
TEST(Spell0424Pass, TheTreeNeverStepsTheParticle) {
  const Playthrough p = Play0424(World0424(3), false, [](host::HostCore& h) {
    h.Override<host::Routine::RenderPassEnable>([](const host::args::RenderPassEnable&) {});
  }, 400);
  ASSERT_NE(p.host, nullptr);
  EXPECT_NE(p.result.status, host::kEnded);
  EXPECT_EQ(p.Instances().size(), 1u);
  EXPECT_TRUE(p.Calls("PppInstanceStep").empty());
  EXPECT_EQ(p.Calls("BattleHit").size(), 1u) << "the program itself ran to its end";
}

// With no live target (all dead, or none at all) the centre is the
// caster's home, 10 above; the program waits the same frames.
TEST(Spell0424Centre, NoLiveTargetCentresOnTheCaster) {
  for (int n : {0, 3}) {
    host::World w = World0424(n);
    for (int t : w.battle.targets) w.characters.dead.insert(t);
    w.characters.positions[kCaster] = host::Place{-7.0f, 3.0f, 11.0f};
    const Playthrough p = Play0424(w);
    egofam::ExpectCleanEnd(p);
    if (HasFatalFailure()) return;
    EXPECT_EQ(EffectParams(p), (std::vector<float>{-7.0f, -7.0f, 11.0f})) << n;
    EXPECT_EQ(p.CallsOf("BattleHit"), (std::vector<int>{217})) << n;
    EXPECT_EQ(Fades(p).size(), 8u) << n;
  }
}

// List 16 may name more bystanders than the effect keeps (32): the ones it
// has no room for are left alone, so that every character faded out is
// faded back in. Targets beyond the runtime's eight-record group are still
// targets.
TEST(Spell0424Bystanders, AsManyFadedOutAsFadedBackIn) {
  host::World w = World0424(32);
  w.battle.list16 = {kCaster};
  for (int t : w.battle.targets) w.battle.list16.push_back(t);
  for (int b = 100; b < 140; ++b) w.battle.list16.push_back(b);
  const Playthrough p = Play0424(w);
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  std::map<int, std::vector<float>> by_character;
  for (const auto& [frame, c, alpha, frames] : Fades(p)) by_character[c].push_back(alpha);
  ASSERT_EQ(by_character.size(), 32u);
  EXPECT_EQ(by_character.begin()->first, kCaster);
  EXPECT_EQ(by_character.rbegin()->first, 130);
  for (const auto& [c, alphas] : by_character) {
    EXPECT_EQ(alphas, (std::vector<float>{0.0f, 1.0f})) << c;
    EXPECT_TRUE(c == kCaster || c >= 100) << c << " is a target";
  }
}

TEST(Spell0424Trace, SharedObjectAndDllAgree) {
  for (int n : {3, 32}) {
    host::TraceTape so = Play0424(World0424(n), false).CloseWithTape();
    host::TraceTape dll = Play0424(World0424(n), true).CloseWithTape();
    EXPECT_TRUE(fxtest::SameTrace(so, dll)) << n;
  }
}

}  // namespace
