// Effect 0577 played in the test host with 0, 1, 3, 8 and 32 targets. Frames
// are counted from the programs' first call (the first draw past the gate);
// the loads keep their group busy for one frame, so every wait on them is as
// short as it can be.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include <set>

#include "host/domains/characters/characters.h"
#include "tests/common/ego_member_fixture.h"

namespace {

using egofam::Playthrough;

constexpr int32_t kModel = 12318;
constexpr int kBones[20] = {57, 54, 60, 51, 63, 48, 45, 42, 39, 36, 33, 30, 27, 24, 21, 18, 15, 12, 9, 6};

// Programs of the set that carry commands the effect edits: 0 a marker
// 'H' for MarkD, 1 two entries for MarkB, 2 a shifted key for HalveKeys.
void WithCommands(host::World& w) {
  w.particles.program_commands[{0, 0}] = {.commands = {{.type = 0x3580, .markers = {'H'}}}};
  w.particles.program_commands[{0, 1}] = {
      .commands = {{.type = 0x3700, .count = 2, .markers = {'H', 'H'}, .entries = true}}};
  w.particles.program_commands[{0, 2}] = {.commands = {{.type = 0x3cc0, .count = 1, .keys = {{-2, 8}}}}};
}

// The bytes each edit changes: the MarkD marker, the second MarkB entry and
// the first field of the key.
struct Patched {
  uint8_t d = 0, b = 0;
  int16_t key = 0;
  bool operator==(const Patched&) const = default;
};
Patched ReadPatched(uint32_t set) {
  auto at = [](uint32_t a) { return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(a)); };
  auto word = [](const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  };
  const uint8_t* list = at(word(at(set) + 0x18));
  auto command = [&](int p) {
    uint8_t* prog = at(word(list + 4 * p));
    int16_t off;
    std::memcpy(&off, prog + 0x10, 2);
    return prog + off;
  };
  Patched out;
  uint8_t* d = command(0);
  out.d = d[word(d + 4) + 4];
  uint8_t* b = command(1);
  out.b = b[word(b + 4) + 8 + 4];
  std::memcpy(&out.key, command(2) + 0x2a, 2);
  return out;
}

struct Played577 : Playthrough {
  std::map<int, Patched> patched;  // by frame, read before the frame's calls
  int F(int frame) const { return frame - load_frame; }
  int F(const host::Event* e) const { return F(e->frame); }
  std::vector<int> FramesOf(const char* routine) const {
    std::vector<int> out;
    for (const host::Event* e : Calls(routine)) out.push_back(F(e));
    return out;
  }
  std::vector<int> StartsOf(int program) const {
    std::vector<int> out;
    for (const auto& i : Instances())
      if (i.program_index == program) out.push_back(F(i.start_frame));
    return out;
  }
  std::vector<int> FramesWith(const char* routine, int32_t first) const {
    std::vector<int> out;
    for (const host::Event* e : CallsWith(routine, first)) out.push_back(F(e));
    return out;
  }
  std::vector<const host::Event*> CallsWith(const char* routine, int32_t first) const {
    std::vector<const host::Event*> out;
    for (const host::Event* e : Calls(routine))
      if (e->Int(0) == first) out.push_back(e);
    return out;
  }
  // The calls of a routine on the free model.
  std::vector<const host::Event*> OnModel(const char* routine) const {
    std::vector<const host::Event*> out;
    for (const host::Event* e : Calls(routine))
      if (host->PlainName(reinterpret_cast<const void*>(static_cast<uintptr_t>(e->Word(0)))).rfind("object:", 0) == 0)
        out.push_back(e);
    return out;
  }
  const host::PppInstanceInfo* Instance(int program, int n = 0) const {
    for (const auto& i : Instances())
      if (i.program_index == program && n-- == 0) return &i;
    return nullptr;
  }
  // (frame, index) of every sound started, by the kind-6 item it plays.
  std::vector<std::pair<int, int>> Sounds() const {
    std::map<uint32_t, int> items;
    for (const host::Event* e : Calls("ResourceGetItem"))
      if (e->Int("kind") == 6) items[e->RetWord()] = e->Int("index");
    std::vector<std::pair<int, int>> out;
    for (const host::Event& e : host->Events())
      if (e.Is(host::Routine::SoundPlay) || e.Is(host::Routine::SoundPlayAt))
        out.push_back({F(e.frame), items.count(e.Words()[0]) ? items.at(e.Words()[0]) : -1});
    return out;
  }
  // The first frame whose edit reads `want` (the edit ran in the frame before).
  template <class Pick>
  int ChangedAt(Pick pick) const {
    auto first = patched.begin()->second;
    for (const auto& [frame, p] : patched)
      if (pick(p) != pick(first)) return F(frame) - 1;
    return -1;
  }
};

Played577 Play(int targets, bool dll = false, std::function<void(host::World&)> more = {}) {
  Played577 run;
  egofam::PlaySetup s;
  s.world = fxtest::WorldWithTargets(targets);
  s.world.resources.load_busy_frames = 1;
  WithCommands(s.world);
  if (more) more(s.world);
  s.max_frames = 3000;
  auto plugin = egofam::Open("spell_0577", dll);
  if (plugin == nullptr) return run;
  host::HostCore* live = nullptr;
  s.models = [&live](host::HostCore& h) { live = &h; };
  std::map<int, Patched>* patched = &run.patched;
  s.before_frame = [&live, patched](int frame) {
    for (const host::Event* e : live->CallsTo("ResourceGetItem"))
      if (e->Int("kind") == 8 && e->RetWord() != 0) (*patched)[frame] = ReadPatched(e->RetWord());
  };
  static_cast<Playthrough&>(run) = egofam::PlayWith(*plugin, std::move(s));
  run.plugin = std::move(plugin);
  return run;
}

// The centre of the live targets, as the host answers their home positions.
Vec4 LiveCentre(const Played577& r, int targets) {
  Vec4 c = {0, 0, 0, 1};
  int n = 0;
  for (const host::Event* e : r.Calls("CharacterGetHomePosition")) {
    if (n == targets) break;
    const std::vector<float> h = e->Floats("out");
    c.x += h.at(0), c.y += h.at(1), c.z += h.at(2);
    ++n;
  }
  if (n > 0) c.x /= n, c.y /= n, c.z /= n;
  return c;
}

// The model's approach as the model program computes it: the frame (from
// the step-20 frame) at which its flight parameter reaches 1 and it stops.
int ApproachCalls() {
  float t = 0, ts = 0, tj = 0, s = 0, ss = 0, sj = 0;
  int calls = 1;
  for (;; ++calls) {
    tj += 0.00001f;
    ts += tj;
    t += ts;
    sj += 0.00004f;
    ss += sj;
    s += ss;
    if (s >= 1.0f) break;
  }
  for (;;) {
    ++calls;
    t += ts;
    if (t >= 1.0f) return calls - 1;
  }
}
// Calls of the spin slow-down from -2048 until it is at rest.
int SpinCalls() {
  int32_t z = -2048;
  int calls = 0;
  do {
    z = static_cast<int32_t>(static_cast<float>(z) * 0.93f);
    ++calls;
  } while (z < -32);
  return calls;
}

// Where the model was left: the translation of the matrix it is drawn with.
Vec4 ModelPosition(const Played577& r) {
  for (const host::Event* e : r.Calls("ActorAttachMatrix"))
    if (r.host->PlainName(reinterpret_cast<const void*>(static_cast<uintptr_t>(e->Word(0)))).find("object:") == 0) {
      const float* m = reinterpret_cast<const float*>(static_cast<uintptr_t>(e->Word(1)));
      return Vec4{m[12], m[13], m[14], m[15]};
    }
  return Vec4{-1, -1, -1, -1};
}

// The look-at point the camera was given in a frame.
std::vector<float> LookAt(const Played577& r, int frame) {
  for (const host::Event* e : r.Calls("CameraSetPoint"))
    if (r.F(e) == frame && e->Int("point") == 0) return e->Floats("position");
  return {};
}

void ExpectNearCentre(const std::vector<float>& p, const Vec4& c, float eps, const char* what) {
  ASSERT_GE(p.size(), 3u) << what;
  EXPECT_NEAR(p[0], c.x, eps) << what;
  EXPECT_NEAR(p[1], c.y, eps) << what;
  EXPECT_NEAR(p[2], c.z, eps) << what;
}

class Spell0577Play : public ::testing::TestWithParam<int> {};

TEST_P(Spell0577Play, PlaysItsTimelineToTheEnd) {
  const int targets = GetParam();
  Played577 r = Play(targets);
  egofam::ExpectCleanEnd(r);
  if (HasFatalFailure()) return;
  const host::World start = fxtest::WorldWithTargets(targets);

  // The main program's steps at their shortest waits: the caster's points
  // (6), the glow (7), the particle sub-program (5, then 4 once its load is
  // done), the glow again (3, 8) and the caster's point (12, then 0).
  EXPECT_EQ(r.StartsOf(6), (std::vector<int>{1, 1}));
  EXPECT_EQ(r.StartsOf(7), (std::vector<int>{111}));
  EXPECT_EQ(r.StartsOf(5), (std::vector<int>{171}));
  EXPECT_EQ(r.StartsOf(4), (std::vector<int>{354}));
  EXPECT_EQ(r.StartsOf(3), (std::vector<int>{352, 419}));  // the glow and the camera's spark
  EXPECT_EQ(r.StartsOf(8), (std::vector<int>{665}));
  EXPECT_EQ(r.StartsOf(12), (std::vector<int>{755}));
  EXPECT_EQ(r.StartsOf(0), (std::vector<int>{818}));
  // The later loads, each waited on through the group's second busy word.
  std::vector<std::array<int, 3>> loads;
  for (const host::Event* e : r.Calls("ResourceLoadRange"))
    if (r.F(e) >= 0) loads.push_back({{r.F(e), e->Int("first"), e->Int("last")}});
  EXPECT_EQ(loads, (std::vector<std::array<int, 3>>{{353, 11, 20}, {665, 21, 25}, {817, 0, 1}}));

  // The flash of main step 31 and the two characters hidden at step 32.
  EXPECT_EQ(r.FramesOf("ScreenFadeRect").front(), 348);
  EXPECT_EQ(r.FramesWith("CharacterSetVisible", 21), (std::vector<int>{352}));
  EXPECT_EQ(r.FramesWith("CharacterSetVisible", 22), (std::vector<int>{352}));

  // The gate asks once with mode 0 and does not wait for the load state.
  ASSERT_EQ(r.Calls("EffectLoadRequest").size(), 1u);
  EXPECT_EQ(r.Calls("EffectLoadRequest")[0]->Int("mode"), 0);
  EXPECT_TRUE(r.Calls("EffectLoadState").empty());

  // Sounds: item 0 at the start, the model's 1, the camera's 2, the main 3.
  EXPECT_EQ(r.Sounds(), (std::vector<std::pair<int, int>>{{0, 0}, {420, 1}, {539, 2}, {755, 3}}));

  // The camera program's steps at their starting frames.
  std::vector<std::pair<int, int>> flagC, special;
  for (const host::Event* e : r.Calls("SceneSetFlagC")) flagC.push_back({r.F(e), e->Int("on")});
  for (const host::Event* e : r.Calls("SceneSetSpecial")) special.push_back({r.F(e), e->Int("on")});
  EXPECT_EQ(special, (std::vector<std::pair<int, int>>{{29, 1}, {169, 0}}));
  EXPECT_EQ(r.FramesOf("SceneSetDistance"), (std::vector<int>{29, 29}));
  std::map<float, int> projection;  // the first frame of each projection set directly
  for (const host::Event* e : r.Calls("CameraSetProjection"))
    if (!projection.count(e->Float("projection"))) projection[e->Float("projection")] = r.F(e);
  EXPECT_EQ(projection.at(300.0f), 419);
  EXPECT_EQ(projection.at(380.0f), 539);
  EXPECT_EQ(r.F(r.Instance(3, 1)->release_frame), 540);  // the spark, the call after step 410
  EXPECT_EQ(r.FramesOf("CameraSetPoint").back(), 1029);
  const int32_t caster = start.battle.caster;
  std::vector<std::pair<int, int>> shown;
  for (const host::Event* e : r.CallsWith("CharacterSetVisible", caster)) shown.push_back({r.F(e), e->Int("visible")});
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), (std::pair<int, int>{939, 1}));  // shown again by the camera

  // The two waits on the camera's step word: the glow's program stands from
  // the camera's step 170 until its step 410.
  const host::PppInstanceInfo* glow = r.Instance(3, 0);
  ASSERT_NE(glow, nullptr);
  std::set<int> glow_steps;
  for (const host::Event* e : r.Calls("PppInstanceStep"))
    if (e->Word(0) == static_cast<uint32_t>(reinterpret_cast<uintptr_t>(glow->record)) && r.F(e) < 665)
      glow_steps.insert(r.F(e));
  EXPECT_TRUE(glow_steps.count(419));
  EXPECT_TRUE(glow_steps.count(540));
  for (int f = 420; f < 540; ++f) EXPECT_FALSE(glow_steps.count(f)) << f;

  // The edits of the loaded programs, at the particle sub-program's spawn and
  // main steps 63 and 65.
  EXPECT_EQ(r.ChangedAt([](const Patched& p) { return p.d; }), 171);
  EXPECT_EQ(r.ChangedAt([](const Patched& p) { return p.b; }), 755);
  EXPECT_EQ(r.ChangedAt([](const Patched& p) { return p.key; }), 818);
  EXPECT_EQ(r.patched.rbegin()->second, (Patched{'D', 'B', 2047}));

  // The model: made at main step 32, its ember (2) and exhaust (1) after 67
  // and 30 calls, its trail (10) when the approach stops at the bone, the
  // exhaust gone and the ember changed (11) 20 calls on, the second trail
  // (9) when the spin has stopped and the ember faded; then the break-up.
  EXPECT_EQ(r.FramesOf("ObjectCreate"), (std::vector<int>{352}));
  EXPECT_EQ(r.Calls("ObjectCreate")[0]->Int("resourceId"), kModel);
  EXPECT_EQ(r.StartsOf(2), (std::vector<int>{420}));
  EXPECT_EQ(r.StartsOf(1), (std::vector<int>{450}));
  const int stop = 450 + ApproachCalls();
  EXPECT_EQ(r.StartsOf(10), (std::vector<int>{stop}));
  EXPECT_EQ(r.StartsOf(11), (std::vector<int>{stop + 20}));
  EXPECT_EQ(r.F(r.Instance(1)->release_frame), stop + 20);
  const int trail = stop + SpinCalls() + 31;
  EXPECT_EQ(r.StartsOf(9), (std::vector<int>{trail}));
  EXPECT_EQ(r.F(r.Instance(11)->release_frame), trail);
  const int breakup = trail + 9;
  std::vector<int> bones;
  for (const host::Event* e : r.OnModel("ActorGetBoneMatrix")) {
    EXPECT_EQ(r.F(e), breakup);
    bones.push_back(e->Int("bone"));
  }
  EXPECT_EQ(bones, std::vector<int>(std::begin(kBones), std::end(kBones)));
  // Each piece fades its part out after its counter of 21 to 59 calls.
  const auto& ch = r.host->Get<host::Characters>();
  std::map<int, std::vector<std::pair<int, float>>> parts;
  for (const host::Event* e : r.OnModel("ActorSetPartValue")) parts[e->Int("part")].push_back({r.F(e), e->Float("value")});
  ASSERT_EQ(parts.size(), 20u);
  const auto restores = r.OnModel("ActorRestore");
  ASSERT_EQ(restores.size(), 1u);
  for (const auto& [part, values] : parts) {
    ASSERT_GE(values.size(), 3u) << part;
    const int counter = values.front().first - breakup - 2;
    EXPECT_GE(counter, 21) << part;
    EXPECT_LE(counter, 59) << part;
    EXPECT_FLOAT_EQ(values.front().second, 0.95f) << part;
    EXPECT_EQ(values[values.size() - 2].second, 0.0f) << part;
    EXPECT_EQ(values.back(), (std::pair<int, float>{r.F(restores[0]), 1.0f})) << part;
  }
  // Every piece sets its bone's node matrix (a piece's last one may come
  // after the model was given back; the host keeps it).
  const std::string model =
      r.host->PlainName(reinterpret_cast<const void*>(static_cast<uintptr_t>(r.Calls("ObjectCreate")[0]->RetWord())));
  for (int bone : kBones) {
    auto it = ch.node_matrices.find(model + "/" + std::to_string(bone));
    EXPECT_TRUE(it != ch.node_matrices.end() && it->second > 0) << bone;
  }

  // The hits: one per target, with the effect handle first, at the call
  // after main step 65 (the reaction tasks run ahead of the main program).
  std::set<int32_t> hit;
  for (const host::Event* e : r.Calls("BattleHit")) {
    EXPECT_EQ(r.F(e), 819);
    EXPECT_EQ(e->Word(0), start.effect.handle);
    EXPECT_EQ(e->Int("kind"), 2);
    hit.insert(e->Int("target"));
  }
  EXPECT_EQ(hit, std::set<int32_t>(start.battle.targets.begin(), start.battle.targets.end()));
  EXPECT_EQ(r.Calls("BattleHit").size(), static_cast<size_t>(targets));
  for (int t : start.battle.targets)
    EXPECT_EQ(ch.hit_reactions.at(t), (std::vector<std::array<int32_t, 2>>{{15, 1}})) << t;

  // The model went to the targets' centre (the origin with none) and the
  // camera looked at it through its steps 501 and 502.
  const Vec4 centre = LiveCentre(r, targets);
  const Vec4 at = ModelPosition(r);
  EXPECT_NEAR(at.x, centre.x, 0.01f);
  EXPECT_NEAR(at.y, centre.y, 0.01f);
  EXPECT_NEAR(at.z, centre.z, 0.01f);
  ExpectNearCentre(LookAt(r, 900), centre, 0.01f, "look-at point");

  // The dim at main step 32 and everything back at the end; the caster's
  // motions ran, the blur left ScreenRoot at main step 10001 and the effect
  // ended there.
  EXPECT_EQ(egofam::FactorCalls(r, 0, 0, 0, 1).front(), r.Call(r.load_frame + 352));
  egofam::ExpectSceneRestored(r, start);
  EXPECT_EQ(r.host->world().scene.flag_c, 1);
  EXPECT_EQ(r.host->world().scene.special, 0);
  std::vector<int32_t> motions;
  for (const host::Event* e : r.CallsWith("CharacterStartMotion", caster)) motions.push_back(e->Int("motion"));
  EXPECT_EQ(motions, (std::vector<int32_t>{226, 227, 228, 229, 230}));
  // The main program ends at its first call of step 10001 (the caster's
  // motions and the model are done by then); the effect when the camera
  // program has ended too.
  EXPECT_EQ(flagC, (std::vector<std::pair<int, int>>{{0, 0}, {909, 1}}));
  EXPECT_EQ(r.FramesOf("EffectReportFinished").front(), 1029);
}

INSTANTIATE_TEST_SUITE_P(Targets, Spell0577Play, ::testing::Values(0, 1, 3, 8, 32));

// With no live target the targets' centre is the origin: the camera's step
// 500 and the model's step 10 take it, the hits still land and the effect
// ends.
TEST(Spell0577, NoLiveTargetFliesToTheOrigin) {
  Played577 r = Play(3, false, [](host::World& w) { w.characters.dead = {1, 2, 3}; });
  egofam::ExpectCleanEnd(r);
  if (::testing::Test::HasFatalFailure()) return;
  const Vec4 origin = {0, 0, 0, 1};
  const Vec4 at = ModelPosition(r);
  EXPECT_NEAR(at.x, 0.0f, 0.01f);
  EXPECT_NEAR(at.y, 0.0f, 0.01f);
  EXPECT_NEAR(at.z, 0.0f, 0.01f);
  ExpectNearCentre(LookAt(r, 900), origin, 0.01f, "look-at point");
  EXPECT_EQ(r.Calls("BattleHit").size(), 3u);
  // Only the start asked for the homes: the centre found no live target.
  EXPECT_EQ(r.Calls("CharacterGetHomePosition").size(), 3u);
  EXPECT_EQ(r.FramesOf("EffectReportFinished").front(), 1029);
}

// While the scene stands still no program runs: the timeline moves on by the
// paused frames, and an effect that has ended is still reported while paused.
TEST(Spell0577, APauseHoldsThePrograms) {
  Played577 first = Play(1);
  const int load = first.load_frame;
  first = {};
  Played577 r = Play(1, false, [load](host::World& w) {
    w.scene.paused = {{load + 100, load + 109}, {load + 1040, 100000}};
  });
  egofam::ExpectCleanEnd(r);
  if (::testing::Test::HasFatalFailure()) return;
  EXPECT_EQ(r.StartsOf(7), (std::vector<int>{121}));
  EXPECT_EQ(r.FramesOf("BattleHit"), (std::vector<int>{829}));
  EXPECT_EQ(r.FramesOf("EffectReportFinished").front(), 1039);
}

// The shared object and the DLL make the same calls.
TEST(Spell0577, TracesOfBothBuildsAgree) {
  for (int targets : {3, 32}) {
    const host::TraceTape so = Play(targets).CloseWithTape();
    const host::TraceTape dll = Play(targets, true).CloseWithTape();
    EXPECT_TRUE(fxtest::SameTrace(so, dll)) << targets << " targets";
  }
}

}  // namespace
