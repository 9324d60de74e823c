// spell_0585 played with 0, 1, 3, 8 and 32 targets: the eight option tasks,
// the sound task, the overlay with its alpha ramp and its model draw, the
// light pulses and fade, group 9 hidden and motion 218, sound 2, particle
// program 0, the edit of the loaded programs and the sparks; the end once
// motion 218 has ended, with the lights, the options, group 9 and the
// lighting given back. Calls count from the main program's first call
// (call 1).
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include "host/domains/draw/draw.h"
#include "host/domains/prim/prim.h"
#include "tests/common/ego_member_fixture.h"

namespace {

using Pairs = std::vector<std::pair<int, int>>;

struct Setup0585 {
  int targets = 1;
  bool dll = false;
  int motion_frames = 0;     // of motion 218 (0: the host's default of 30)
  int sprite_frames = 0;     // frames of the kind-9 item (0: none, nothing drawn)
  int32_t query_value = -1;  // ModelQueryValue's answer (-1: the default)
  uint32_t seed = 1;
  std::function<void(host::World&)> world;  // more of the world
  std::function<void(host::HostCore&, int)> before_frame;
};

egofam::Playthrough Play0585(const Setup0585& c) {
  egofam::PlaySetup s;
  s.world = fxtest::WorldWithTargets(c.targets);
  s.world.effect.seed = c.seed;
  if (c.motion_frames > 0) s.world.characters.motion_frames_by_motion[218] = c.motion_frames;
  s.world.resources.item_sprite_frames = c.sprite_frames;
  if (c.query_value >= 0) s.world.draw.model_query_value = c.query_value;
  s.max_frames = 4000;
  if (c.world) c.world(s.world);
  if (c.before_frame) {
    auto hook = c.before_frame;
    auto core = std::make_shared<host::HostCore*>(nullptr);
    s.models = [core](host::HostCore& h) { *core = &h; };
    s.before_frame = [core, hook](int frame) { hook(**core, frame); };
  }
  return egofam::Play("spell_0585", std::move(s), c.dll);
}

Pairs Options(const egofam::Playthrough& p) {
  Pairs out;
  for (const host::Event* e : p.Calls("SceneDisableOption")) out.push_back({e->Int("option"), p.Call(e->frame)});
  return out;
}

// The alpha byte the overlay was drawn with, per drawn call.
std::vector<int> OverlayAlphas(const egofam::Playthrough& p) {
  std::vector<int> out;
  for (const host::Event* e : p.Calls("DrawTexturedShape")) out.push_back(static_cast<int>(e->Float("k") * 128.0f + 0.5f));
  return out;
}

// The share of light `light`'s way to its target in every SceneLightVectorSetB of it.
std::vector<float> LightShares(const egofam::Playthrough& p, int light, float saved, float target) {
  std::vector<float> out;
  for (const host::Event* e : p.Calls("SceneLightVectorSetB"))
    if (e->Int("light") == light) out.push_back((e->Floats("colour").at(0) - saved) / (target - saved));
  return out;
}

// The runs of a sequence as (direction, steps): +1 rising, 0 holding, -1
// falling, each with the number of steps from one value to the next.
Pairs Runs(const std::vector<float>& v) {
  Pairs out;
  for (size_t i = 1; i < v.size(); ++i) {
    const int d = v[i] > v[i - 1] + 1e-6f ? 1 : (v[i] < v[i - 1] - 1e-6f ? -1 : 0);
    if (!out.empty() && out.back().first == d)
      ++out.back().second;
    else
      out.push_back({d, 1});
  }
  return out;
}

class Spell0585Play : public ::testing::TestWithParam<int> {};

TEST_P(Spell0585Play, PlaysItsTasksToTheEnd) {
  const int targets = GetParam();
  const egofam::Playthrough p = Play0585({.targets = targets});
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(p.Calls("BattleHit").empty());

  // The start switches options 21, 22 and 31 to 38 on, in that order.
  std::vector<int> on;
  for (const host::Event* e : p.Calls("SceneEnableOption")) on.push_back(e->Int("option"));
  EXPECT_EQ(on, (std::vector<int>{21, 22, 31, 32, 33, 34, 35, 36, 37, 38}));

  // Option tasks at 1, 31, ..., 211: the first option at the spawn, the
  // second 120 calls later; the sound task at 261, options 21 and 22 in its
  // 21st call.
  Pairs want;
  for (int row = 0; row < 8; ++row) want.push_back({51 + row, 1 + 30 * row});
  Pairs got = Options(p);
  Pairs firsts, seconds, rest;
  for (auto& [option, call] : got) (option >= 51 ? firsts : option >= 31 && option <= 38 ? seconds : rest).push_back({option, call});
  EXPECT_EQ(firsts, want);
  want.clear();
  for (int row = 0; row < 8; ++row) want.push_back({31 + row, 121 + 30 * row});
  EXPECT_EQ(seconds, want);
  EXPECT_EQ(rest, (Pairs{{50, 261}, {21, 282}, {22, 282}}));
  EXPECT_TRUE(p.host->world().scene.options.empty());

  // Sound 0 at the start and sound 1 with the sound task, not positional;
  // sound 2 positional with particle program 0 at 431.
  Pairs sounds;
  for (const host::Event* e : p.Calls("SoundPlay")) sounds.push_back({p.SoundIndex(*e), p.Call(e->frame)});
  for (const host::Event* e : p.Calls("SoundPlayAt")) sounds.push_back({p.SoundIndex(*e), p.Call(e->frame)});
  EXPECT_EQ(sounds, (Pairs{{0, 1}, {1, 261}, {2, 431}}));
  EXPECT_EQ(p.InstancePrograms(), (std::vector<int>{0}));
  EXPECT_EQ(p.InstanceStarts(), (std::vector<int>{431}));

  // Group 9 (the caster's side) hidden with motion 218 at 331 and shown
  // again at the end, in call 551 (motion 218 has long ended then).
  const int caster = p.host->world().battle.caster;
  EXPECT_EQ(p.CallsOf("CharacterStartMotion"), (std::vector<int>{331}));
  EXPECT_EQ(p.Calls("CharacterStartMotion")[0]->Int("motion"), 218);
  Pairs visible;
  for (const host::Event* e : p.Calls("CharacterSetVisible"))
    visible.push_back({e->Int("character") * 2 + e->Int("visible"), p.Call(e->frame)});
  EXPECT_EQ(visible, (Pairs{{caster * 2, 331}, {caster * 2 + 1, 551}}));

  // Lighting on for every target (group 11) at the start, off at the end.
  std::map<int, int> lit_on, lit_off;
  for (const host::Event* e : p.Calls("ModelSetLighting")) (e->Int("on") ? lit_on : lit_off)[p.Call(e->frame)]++;
  if (targets == 0) {
    EXPECT_TRUE(lit_on.empty() && lit_off.empty());
  } else {
    EXPECT_EQ(lit_on, (std::map<int, int>{{1, targets}}));
    EXPECT_EQ(lit_off, (std::map<int, int>{{551, targets}}));
  }
  for (const auto& [name, on] : p.host->Get<host::Draw>().lighting) EXPECT_EQ(on, 0) << name;

  // The overlay's model draw at 331: texture item 10's page, then reset.
  const auto records = p.Calls("DrawRecordModel");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(p.Call(records[0]->frame), 331);
  EXPECT_EQ(records[0]->Int("mode"), 2);
  EXPECT_EQ(records[0]->Word(1), p.Calls("CharacterGetActor").at(0)->RetWord());
  std::vector<int> a;
  for (const host::Event* e : p.Calls("ModelDrawParamA")) a.push_back(e->Int("value"));
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[1], -1);
  EXPECT_EQ(p.Calls("ModelDrawParamB").front()->Int("value"), 0);

  // The overlay is drawn while its alpha is above 0: 4, 8, ..., 80, held,
  // then down by 4 to 4; it leaves the second root after it.
  const std::vector<int> alphas = OverlayAlphas(p);
  std::vector<int> ramp;
  for (int v : alphas)
    if (ramp.empty() || ramp.back() != v) ramp.push_back(v);
  std::vector<int> want_ramp;
  for (int v = 4; v <= 80; v += 4) want_ramp.push_back(v);
  for (int v = 76; v >= 4; v -= 4) want_ramp.push_back(v);
  EXPECT_EQ(ramp, want_ramp);
  EXPECT_EQ(p.CallsOf("DrawTexturedShape").front(), 332);

  // Its scroll: speeds (200000, 0) growing by (20000, 2000) a call, by
  // (-5000, -500) from the call in which alpha reaches 80, by (10000, 1000)
  // 60 calls later and by nothing 30 calls after that. Offsets drawn as
  // ((offset mod (size << 16)) >> 4) / size / 4096 with the texture item's size.
  uint32_t item = 0;
  for (const host::Event* e : p.Calls("ResourceGetItem"))
    if (e->Int("kind") == 2) item = e->RetWord();
  ASSERT_NE(item, 0u);
  uint64_t word = 0;
  std::memcpy(&word, reinterpret_cast<const void*>(static_cast<uintptr_t>(item)), 8);
  const int64_t w = int64_t{1} << ((word >> 26) & 15), h = int64_t{1} << ((word >> 30) & 15);
  int32_t scroll[2] = {0, 0}, speed[2] = {200000, 0}, accel[2] = {20000, 2000};
  const std::map<int, std::array<int32_t, 2>> changes = {{20, {-5000, -500}}, {80, {10000, 1000}}, {110, {0, 0}}};
  const auto shapes = p.Calls("DrawTexturedShape");
  for (size_t j = 1; j <= shapes.size(); ++j) {
    if (auto it = changes.find(static_cast<int>(j)); it != changes.end()) accel[0] = it->second[0], accel[1] = it->second[1];
    for (int k = 0; k < 2; ++k) {
      scroll[k] -= speed[k];
      speed[k] += accel[k];
    }
    const float u = static_cast<float>((scroll[0] % (w * 65536) >> 4) / w) * (1.0f / 4096.0f);
    const float v = static_cast<float>((scroll[1] % (h * 65536) >> 4) / h) * (1.0f / 4096.0f);
    ASSERT_EQ(shapes[j - 1]->Float("u"), u) << j;
    ASSERT_EQ(shapes[j - 1]->Float("v"), v) << j;
  }

  // Light 3: three pulses of 5 calls up and 20 down from the overlay's
  // spawn, light 2 (and 1 and 0) held meanwhile; then all four fade to
  // their targets in 50 calls, hold for 242 and fade back (50 steps, the
  // last of float rounding's size); every light is given back at the end
  // (the host's end checks).
  const host::World start = fxtest::WorldWithTargets(targets);
  const std::vector<float> f1 = LightShares(p, 3, start.scene.lights[3][0], 0.3f);
  const std::vector<float> f2 = LightShares(p, 2, start.scene.lights[2][0], 0.45f);
  EXPECT_EQ(p.CallsOf("SceneLightVectorSetB").front(), 332);
  ASSERT_FALSE(f1.empty());
  EXPECT_NEAR(f1.front(), 0.2f, 1e-6f);
  const Pairs fade = {{1, 50}, {0, 242}, {-1, 50}, {0, 1}};
  Pairs want1 = {{1, 4}, {-1, 20}, {1, 5}, {-1, 20}, {1, 5}, {-1, 20}};
  want1.insert(want1.end(), fade.begin(), fade.end());
  EXPECT_EQ(Runs(f1), want1);
  Pairs want2 = {{0, 74}};
  want2.insert(want2.end(), fade.begin(), fade.end());
  EXPECT_EQ(Runs(f2), want2);
  EXPECT_NEAR(f2[74 + 50], 1.0f, 1e-6f);
  // Light 2's direction at the top of the fade is the target's.
  const auto dirs = p.Calls("SceneLightVectorSetC");
  ASSERT_EQ(dirs.size(), f2.size());
  const std::vector<float> top = dirs[74 + 50]->Floats("dir");
  EXPECT_NEAR(top[0], 0.5f / std::sqrt(1.25f), 1e-6f);
  EXPECT_NEAR(top[1], -1.0f / std::sqrt(1.25f), 1e-6f);
  EXPECT_EQ(top[2], 0.0f);
  // The light task is the last to end.
  EXPECT_EQ(p.EndCall(), p.CallsOf("SceneLightVectorSetB").back());
}

INSTANTIATE_TEST_SUITE_P(Targets, Spell0585Play, ::testing::Values(0, 1, 3, 8, 32));

// The overlay's model draw happens only when ModelQueryValue answers at most
// the minimum 0x60000; the overlay itself is drawn either way.
TEST(Spell0585, OverlayModelDrawOnlyAtOrBelowTheMinimum) {
  for (const auto& [value, drawn] : std::vector<std::pair<int32_t, bool>>{{0, true}, {0x60000, true}, {0x60001, false}}) {
    const egofam::Playthrough p = Play0585({.query_value = value});
    egofam::ExpectCleanEnd(p);
    if (HasFatalFailure()) return;
    EXPECT_EQ(p.CallsOf("ModelQueryValue"), (std::vector<int>{331})) << value;
    EXPECT_EQ(p.Calls("ModelQueryValue")[0]->Int("key"), 2);
    EXPECT_EQ(p.Calls("DrawRecordModel").size(), drawn ? 1u : 0u) << value;
    EXPECT_EQ(p.Calls("ModelDrawParamA").size(), drawn ? 2u : 0u) << value;
    EXPECT_EQ(p.Calls("ModelDrawParamB").size(), drawn ? 2u : 0u) << value;
    EXPECT_FALSE(p.Calls("DrawTexturedShape").empty()) << value;
  }
}

// A motion 218 long enough: the sparks begin 243 calls after their spawn
// at 431, batches of 5 to 8 until the next would pass 96 sprites (89 to 96
// in all), each drawn from its own frame record and given back at the end.
TEST(Spell0585, SparksTrailTheBoneWhileMotion218Runs) {
  for (uint32_t seed : {1u, 2u, 3u, 77u}) {
    const egofam::Playthrough p = Play0585({.targets = 3, .motion_frames = 500, .sprite_frames = 3, .seed = seed});
    egofam::ExpectCleanEnd(p);
    if (HasFatalFailure()) return;
    std::set<uint64_t> keys;
    std::map<int, std::set<uint64_t>> new_by_call;
    for (const host::Event* e : p.Calls("PrimCacheBuildSprite")) {
      if (keys.insert(e->Key(0)).second) new_by_call[p.Call(e->frame)].insert(e->Key(0));
    }
    EXPECT_GE(keys.size(), 89u) << seed;
    EXPECT_LE(keys.size(), 96u) << seed;
    ASSERT_FALSE(new_by_call.empty());
    EXPECT_EQ(new_by_call.begin()->first, 431 + 243) << seed;
    int call = new_by_call.begin()->first;
    for (const auto& [c, batch] : new_by_call) {
      EXPECT_EQ(c, call++) << seed;  // one batch in every call until the emission ends
      EXPECT_GE(batch.size(), 5u);
      EXPECT_LE(batch.size(), 8u);
    }
    // The main program ends when motion 218 does; the spark task gives
    // every sprite's primitive back in the next call.
    const int end = 331 + 500;
    EXPECT_EQ(p.CallsOf("CharacterSetVisible").back(), end);
    std::set<uint64_t> released;
    for (const host::Event* e : p.Calls("PrimCacheRelease"))
      if (p.Call(e->frame) == end + 1) released.insert(e->Key(0));
    EXPECT_EQ(released, keys) << seed;
    EXPECT_TRUE(p.host->Get<host::PrimCache>().present.empty());
    for (const host::Event* e : p.Calls("ActorGetBoneMatrix")) EXPECT_EQ(e->Int("bone"), 250);
  }
}

// Motion 218 ending before the emitter's wait is over: no sprite at all.
TEST(Spell0585, NoSparksWhenMotion218EndsFirst) {
  const egofam::Playthrough p = Play0585({.targets = 1, .sprite_frames = 3});
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(p.Calls("PrimCacheBuildSprite").empty());
  EXPECT_TRUE(p.Calls("PrimCacheRelease").empty());
}

// The keys of every step of program 0 of the set the start took, as
// addresses of their eight bytes (one list per step).
std::vector<std::vector<uint8_t*>> ProgramKeys(host::HostCore& h) {
  std::vector<std::vector<uint8_t*>> out;
  uint32_t set = 0;
  for (const host::Event* e : h.CallsTo("ResourceGetItem"))
    if (e->Int("kind") == 8) set = e->RetWord();
  if (set == 0) return out;
  auto at = [](uint32_t a) { return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(a)); };
  auto get32 = [](const uint8_t* q) {
    uint32_t v;
    std::memcpy(&v, q, 4);
    return v;
  };
  auto get16 = [](const uint8_t* q) {
    uint16_t v;
    std::memcpy(&v, q, 2);
    return v;
  };
  uint8_t* program = at(get32(at(get32(at(set) + 0x18))));
  for (int j = 0; j < get16(program + 6); ++j) {
    uint8_t* block = program + get16(program + 0x10 + 8 * j);
    std::vector<uint8_t*> keys;
    for (int k = 0; k < get16(block + 2); ++k) keys.push_back(block + get32(block + 4) + 8 * k);
    out.push_back(keys);
  }
  return out;
}

using KeyBytes = std::vector<std::vector<std::vector<uint8_t>>>;
KeyBytes Copy(const std::vector<std::vector<uint8_t*>>& keys) {
  KeyBytes out;
  for (const auto& step : keys) {
    out.emplace_back();
    for (uint8_t* k : step) out.back().emplace_back(k, k + 8);
  }
  return out;
}

// The edit of the loaded programs at 431, before particle program 0
// starts: in every 0x3700 step (type bits above 0x3fff ignored) each key's
// bytes 0 to 2 become 0 and byte 4 0x44; other steps are left alone.
TEST(Spell0585, EditsTheKeysOf3700StepsAt431) {
  auto entries = [](uint32_t type, int n) {
    return host::ProgramCommand{.type = type, .count = static_cast<int16_t>(n),
                                .markers = std::vector<uint8_t>(static_cast<size_t>(n), 'H'), .entries = true};
  };
  auto before = std::make_shared<KeyBytes>();
  auto after = std::make_shared<KeyBytes>();
  Setup0585 c{.targets = 1};
  c.world = [&entries](host::World& w) {
    w.particles.program_commands[{0, 0}] = {
        .commands = {entries(0x3700, 3), entries(0xc000 | 0x3700, 2), entries(0x3701, 2), entries(0x3580, 1)}};
  };
  c.before_frame = [before, after](host::HostCore& h, int frame) {
    // Every key byte but the marker set apart from 0 once the set is made.
    if (frame == 1)
      for (const auto& step : ProgramKeys(h))
        for (uint8_t* k : step)
          for (int b = 0; b < 8; ++b)
            if (b != 4) k[b] = static_cast<uint8_t>(0xa0 + b);
    auto loaded = h.CallsTo("CameraGetProjectionMatrix");
    if (loaded.empty()) return;
    if (frame == loaded[0]->frame + 430) *before = Copy(ProgramKeys(h));  // ahead of call 431
    if (frame == loaded[0]->frame + 431) *after = Copy(ProgramKeys(h));   // right after it
  };
  const egofam::Playthrough p = Play0585(c);
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  const std::vector<uint8_t> kept = {0xa0, 0xa1, 0xa2, 0xa3, 'H', 0xa5, 0xa6, 0xa7};
  const std::vector<uint8_t> edited = {0, 0, 0, 0xa3, 0x44, 0xa5, 0xa6, 0xa7};
  const KeyBytes untouched = {{kept, kept, kept}, {kept, kept}, {kept, kept}, {kept}};
  EXPECT_EQ(*before, untouched);
  EXPECT_EQ(*after, (KeyBytes{{edited, edited, edited}, {edited, edited}, {kept, kept}, {kept}}));
  EXPECT_EQ(Copy(ProgramKeys(*p.host)), *after);
}

TEST(Spell0585, SharedObjectAndDllTracesAgree) {
  host::TraceTape traces[2];
  for (int dll = 0; dll < 2; ++dll) {
    fxtest::PlayRequest rq{.plugin = "spell_0585", .dll = dll == 1, .world = fxtest::WorldWithTargets(8)};
    rq.world.characters.motion_frames_by_motion[218] = 500;
    rq.world.resources.item_sprite_frames = 3;
    fxtest::Played p = fxtest::PlayPlugin(rq);
    ASSERT_EQ(p.result.status, host::kEnded) << p.result.message;
    traces[dll] = p.CloseWithTape();
  }
  EXPECT_TRUE(fxtest::SameTrace(traces[0], traces[1]));
}

}  // namespace
