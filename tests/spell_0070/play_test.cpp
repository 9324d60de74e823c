// Effect 0070 played with 1, 3, 8 and 32 targets, in the scene that turns
// the stage and in another: the timeline's frames from the main program's
// first call (motions, particle programs, sounds, camera shots through their
// host calls), the early path of motion 218, the particle callback's flight
// with 30, 87 and 100 particles, and the end: the pass removed before the
// report, both characters put back, the dim undone, nothing left behind.
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "tests/common/ego_member_fixture.h"

namespace {

constexpr int32_t kTurnedScene = 0x2370000;
constexpr int32_t kOtherScene = 0x2350000;
constexpr int kFirst = 1;   // the first target
constexpr int kCaster = 0;  // the default world's caster

struct Played {
  egofam::Playthrough run;
  int F(int frame) const { return frame - run.load_frame; }
  std::vector<const host::Event*> Calls(const char* r) const { return run.Calls(r); }
  std::vector<int> Frames(const char* r) const {
    std::vector<int> out;
    for (const host::Event* e : Calls(r)) out.push_back(F(e->frame));
    return out;
  }
  // (frame, character, motion) of every CharacterStartMotion.
  std::vector<std::tuple<int, int, int>> Motions() const {
    std::vector<std::tuple<int, int, int>> out;
    for (const host::Event* e : Calls("CharacterStartMotion"))
      out.emplace_back(F(e->frame), e->Int("character"), e->Int("motion"));
    return out;
  }
  std::vector<std::pair<int, int>> Starts() const {
    std::vector<std::pair<int, int>> out;
    for (const auto& i : run.Instances()) out.emplace_back(F(i.start_frame), i.program_index);
    return out;
  }
  // (frame, sound index) of each sound started, placed or not.
  std::vector<std::pair<int, int>> Sounds() const {
    std::vector<std::pair<int, int>> out;
    for (const host::Event& e : run.host->Events())
      if (e.Is(host::Routine::SoundPlay) || e.Is(host::Routine::SoundPlayAt)) out.emplace_back(F(e.frame), run.SoundIndex(e));
    return out;
  }
  // The frames on which the camera was sent a projection value.
  std::vector<int> ProjectionFrames(float value) const {
    std::vector<int> out;
    for (const host::Event* e : Calls("CameraSetProjection"))
      if (e->Float("projection") == value) out.push_back(F(e->frame));
    return out;
  }
};

struct Setup {
  int targets = 1;
  int32_t scene = kOtherScene;
  int motion218 = 30;  // frames
  int flight = 0;      // flight particles handed to the callback (0: the host's falling ones)
  bool attachment = true;
  bool dll = false;
  std::map<std::pair<int, int>, int> lifetimes;  // (kind-8 item, program) -> steps
  bool ring_frames = false;  // the ring's frame table holds three frames
};

// Three frames of two steps each in the package's frame table (kind 9),
// written once the start has prepared the package.
void WriteFrameTable(int frame) {
  if (frame != 1) return;
  const auto prepares = host::CurrentHost()->CallsTo(host::Routine::ResourcePackagePrepare);
  ASSERT_FALSE(prepares.empty());
  auto* pkg = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(prepares[0]->Words().at(0)));
  uint32_t area = 0, item = 0;
  std::memcpy(&area, pkg + 4 * 9, 4);
  std::memcpy(&item, pkg + area, 4);
  auto* t = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(item));
  const int16_t count = 3, image = 64, steps = 2;
  const uint32_t blend_at = 8;
  std::memcpy(t + 6, &count, 2);
  for (int k = 0; k < count; ++k) {
    std::memcpy(t + 16 + 8 * k, &image, 2);
    std::memcpy(t + 18 + 8 * k, &steps, 2);
  }
  std::memcpy(t + image + 4, &blend_at, 4);
  t[image + blend_at + 4] = 0x48;
}

Played Play(const Setup& s) {
  egofam::PlaySetup p;
  p.world = fxtest::WorldWithTargets(s.targets);
  p.world.scene.scene_id = s.scene;
  p.world.battle.list16 = {kCaster, 1, 2, 3, 20, 21};
  p.world.characters.motion_frames_by_motion[218] = s.motion218;
  p.world.particles.flight_particles = s.flight;
  p.world.particles.flight_directions = {{3.0f, 0.0f, 4.0f}, {0.0f, 0.0f, 0.0f}, {-1.0f, -2.0f, 2.0f}};
  if (!s.attachment) p.world.characters.no_attachments.insert({kFirst, 0});
  p.world.particles.lifetimes = s.lifetimes;
  if (s.ring_frames) p.before_frame = &WriteFrameTable;
  p.extra_frames = 0;
  Played r;
  r.run = egofam::Play("spell_0070", std::move(p), s.dll);
  return r;
}

void ExpectEnded(const Played& r) {
  ASSERT_NE(r.run.host, nullptr);
  const host::PlayResult& res = r.run.result;
  ASSERT_EQ(res.status, host::kEnded) << res.message;
  EXPECT_TRUE(res.failures.empty()) << (res.failures.empty() ? "" : res.failures.front());
  EXPECT_TRUE(r.run.host->Findings().empty()) << r.run.host->Findings().front();
  EXPECT_EQ(res.instances_started, res.instances_released);
  EXPECT_TRUE(r.run.host->Traps().empty());
  EXPECT_EQ(res.hits, 0);
  EXPECT_TRUE(r.Calls("BattleHit").empty());
}

// --- The timeline, in frames from the main program's first call. The host's
// motions run 30 frames, so motion 218 (started at 190) ends at 220, before
// the flash's frame 117 of step 60 (227): the early path.
struct Timeline {
  int strike;  // step 62
  int m219;
};
Timeline TimelineOf(int motion218) {
  const int m218 = 190, flash = 227;
  const int done218 = m218 + motion218;
  if (done218 < flash) return {done218 + 1, done218};
  return {std::max(done218 + 1, flash + 8), done218};
}

struct Case {
  int targets;
  int32_t scene;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.targets << " targets, scene " << std::hex << c.scene; }

class Spell0070Play : public ::testing::TestWithParam<Case> {};

TEST_P(Spell0070Play, FollowsItsTimelineToTheEnd) {
  const Case& c = GetParam();
  Played r = Play({.targets = c.targets, .scene = c.scene});
  ExpectEnded(r);
  if (HasFatalFailure()) return;
  const Timeline t = TimelineOf(30);
  ASSERT_EQ(t.strike, 221);

  // The first target's motions 216 to 223 and the caster's, in their steps.
  const std::vector<std::tuple<int, int, int>> motions = {
      {0, kFirst, 216},   {30, kFirst, 217},  {30, kCaster, 176}, {190, kFirst, 218}, {220, kFirst, 219},
      {251, kFirst, 220}, {294, kFirst, 221}, {411, kFirst, 222}, {502, kFirst, 223}, {502, kCaster, 177},
      {545, kFirst, 223}, {545, kCaster, 179}};
  std::vector<std::tuple<int, int, int>> got;
  for (const auto& m : r.Motions())
    if (std::get<2>(m) != 16) got.push_back(m);  // the idle motions after watched ones
  EXPECT_EQ(got, motions);
  // Only the first target and the caster act.
  for (const host::Event* e : r.Calls("CharacterGetActor"))
    EXPECT_TRUE(e->Int("character") == kFirst || e->Int("character") == kCaster) << e->Int("character");

  // Particle programs 0 to 10 at their steps, and the sounds.
  const std::vector<std::pair<int, int>> starts = {{30, 0},  {110, 1}, {221, 10}, {221, 2}, {284, 6}, {284, 3},
                                                   {284, 7}, {293, 4}, {348, 9},  {577, 5}, {577, 5}, {637, 8}};
  EXPECT_EQ(r.Starts(), starts);
  const std::vector<std::pair<int, int>> sounds = {{0, 0}, {110, 1}, {334, 2}, {513, 3}, {630, 5}, {637, 4}};
  EXPECT_EQ(r.Sounds(), sounds);
  EXPECT_EQ(r.Frames("ResourceItemInstall"), (std::vector<int>{0, 334, 544}));
  EXPECT_EQ(r.Frames("ThCstSetup"), (std::vector<int>{284}));
  EXPECT_EQ(r.Frames("ActorDrawBegin"), (std::vector<int>{284}));
  EXPECT_EQ(r.Frames("ActorDrawEnd"), (std::vector<int>{703}));

  // The stage: the first target at the field's centre, moved by scene.
  const auto placed = r.Calls("CharacterSetPosition");
  ASSERT_FALSE(placed.empty());
  const std::vector<float> centre = placed.front()->Floats("position");
  if (c.scene == kTurnedScene) {
    EXPECT_EQ(centre, (std::vector<float>{15.0f, 0.0f, -145.0f, 1.0f}));
  } else {
    EXPECT_EQ(centre, (std::vector<float>{-25.0f, 0.0f, 50.0f, 1.0f}));
  }
  EXPECT_EQ(placed.front()->Int("character"), kFirst);
  // Bystanders hidden, but for the first target and the caster, unless the
  // stage is turned; the caster is hidden from the start and shown at step 71.
  std::vector<std::pair<int, int>> hidden;
  for (const host::Event* e : r.Calls("CharacterSetVisible"))
    hidden.emplace_back(e->Int("character"), e->Int("visible"));
  std::vector<std::pair<int, int>> expected = {{kCaster, 0}};
  if (c.scene != kTurnedScene) expected.insert(expected.end(), {{2, 0}, {3, 0}, {20, 0}, {21, 0}});
  expected.push_back({kCaster, 1});
  EXPECT_EQ(hidden, expected);
  EXPECT_EQ(r.Frames("CharacterSetVisible").back(), 348);

  // Camera shots through their calls: the projection 700 until shot 900
  // (the main step of frame 544 runs in the update of 545) sets 400 at once
  // and shot 901, 70 frames on, 800; the roll then stays at -pi/8.
  EXPECT_EQ(r.ProjectionFrames(400.0f).front(), 545);
  EXPECT_EQ(r.ProjectionFrames(400.0f).back(), 614);
  EXPECT_EQ(r.ProjectionFrames(800.0f).front(), 615);
  const auto rolls = r.Calls("CameraSetRoll");
  ASSERT_FALSE(rolls.empty());
  EXPECT_NEAR(rolls.back()->Float("radians"), -0.39269908f, 1e-6f);
  // The white flash of shot 161 fades through ScreenFadeRect from frame 136.
  const auto fades = r.Calls("ScreenFadeRect");
  ASSERT_FALSE(fades.empty());
  EXPECT_EQ(r.F(fades.front()->frame), 136);
  EXPECT_EQ(fades.front()->Float("r"), 1.0f);

  // Shot 152 fades the camera's blur out over 70 frames: alpha 108 of 128 on
  // its first, no pass from the alpha of 1 (frame 69) until the next blur.
  const auto passes = r.Calls("ScreenPassSetColor");
  ASSERT_FALSE(passes.empty());
  EXPECT_EQ(r.F(passes.front()->frame), 1);
  EXPECT_EQ(passes.front()->Float("a"), 108.0f * 0.0078125f);
  for (const host::Event* e : passes) EXPECT_FALSE(r.F(e->frame) >= 69 && r.F(e->frame) < 200) << r.F(e->frame);

  // The end: main step 10002 at 703 puts both characters back and lets them
  // go; the pass goes right before the one end report.
  for (int ch : {kFirst, kCaster}) {
    const host::Event* home = nullptr;
    const host::Event* last = nullptr;
    for (const host::Event* e : r.Calls("CharacterGetHomePosition"))
      if (e->Int("character") == ch) home = e;
    for (const host::Event* e : r.Calls("CharacterSetPosition"))
      if (e->Int("character") == ch) last = e;
    ASSERT_TRUE(home != nullptr && last != nullptr) << ch;
    EXPECT_EQ(r.F(last->frame), 703);
    EXPECT_EQ(last->Floats("position"), home->Floats("out")) << ch;
  }
  std::vector<int> detached;
  for (const host::Event* e : r.Calls("ActorAttachMatrix"))
    if (e->Words().at(1) == 0) detached.push_back(r.F(e->frame));
  EXPECT_EQ(detached, (std::vector<int>{703, 703}));
  const auto report = r.Calls("EffectReportFinished");
  ASSERT_EQ(report.size(), 1u);
  const auto removed = r.Calls("RenderPassRemove");
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0]->frame, report[0]->frame);
  EXPECT_LT(removed[0], report[0]);
  EXPECT_EQ(static_cast<uint32_t>(removed[0]->Int("handle")), r.Calls("RenderPassAdd")[0]->result.lo);
  EXPECT_EQ(r.Calls("RenderPassEnable").back()->Int("on"), 0);
  // The dim is undone.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.run.host->world().scene.color_factors[i], 1.0f) << i;
}

INSTANTIATE_TEST_SUITE_P(Targets, Spell0070Play,
                         ::testing::Values(Case{1, kTurnedScene}, Case{3, kTurnedScene}, Case{8, kTurnedScene},
                                           Case{32, kTurnedScene}, Case{1, kOtherScene}, Case{3, kOtherScene},
                                           Case{8, kOtherScene}, Case{32, kOtherScene}));

// Motion 218 outlasting frame 117 of step 60: the flash fires first, and
// step 62 waits for the motion's end.
TEST(Spell0070Paths, FlashesFirstWhenMotion218OutlastsStep60) {
  for (int length : {30, 60}) {
    SCOPED_TRACE(length);
    Played r = Play({.motion218 = length});
    ExpectEnded(r);
    if (HasFatalFailure()) return;
    const Timeline t = TimelineOf(length);
    int m219 = -1;
    for (const auto& [f, ch, m] : r.Motions())
      if (m == 219) m219 = f;
    EXPECT_EQ(m219, t.m219);
    int strike = -1;
    for (const auto& [f, p] : r.Starts())
      if (p == 10) strike = f;
    EXPECT_EQ(strike, t.strike);
    // The stage flash from black (step 60, frame 227) is drawn only on the
    // long path: its first colour is an eighth of the way to white.
    bool from_black = false;
    for (const host::Event* e : r.Calls("ScreenFadeRect"))
      from_black = from_black || (r.F(e->frame) == 227 && e->Float("r") == 0.125f);
    EXPECT_EQ(from_black, length == 60);
  }
}

// The flight: each of the first 87 particles gets the callback's cursor
// address, is aimed on its second call and flies with its spin from its
// 116th; a particle without a direction only rises; particles past the
// 87th of a frame are left alone.
TEST(Spell0070Paths, CallbackFliesTheFirst87Particles) {
  for (int count : {30, 87, 100}) {
    SCOPED_TRACE(count);
    Played r = Play({.flight = count});
    ExpectEnded(r);
    if (HasFatalFailure()) return;
    const auto& flights = r.run.host->Get<host::Particles>().FlightParticles();
    ASSERT_EQ(flights.size(), 1u);
    const std::vector<PppFlightParticle*>& ps = flights.begin()->second;
    ASSERT_EQ(static_cast<int>(ps.size()), count);
    const uint32_t cursor = ps[0]->cursor;
    EXPECT_NE(cursor, 0u);
    for (int k = 0; k < count; ++k) {
      const PppFlightParticle& p = *ps[static_cast<size_t>(k)];
      if (k >= 87) {
        EXPECT_EQ(p.cursor, 0u) << k;
        EXPECT_EQ(p.position[0], 0.0f) << k;
        EXPECT_EQ(p.position[1], 0.0f) << k;
        EXPECT_EQ(p.rotation[0], 0) << k;
        continue;
      }
      EXPECT_EQ(p.cursor, cursor) << k;
      EXPECT_LT(p.position[1], 0.0f) << k;  // the kick is upward
      if (k % 3 == 1) {
        EXPECT_EQ(p.position[0], 0.0f) << k;  // no direction: no sideways motion
        EXPECT_TRUE(std::isfinite(p.position[1])) << k;
      } else {
        EXPECT_NE(p.position[0], 0.0f) << k;
      }
    }
  }
}

// The first target without an attachment: the throw line and the glow that
// follow attachment 0 get no actor, and the effect still plays to its end.
TEST(Spell0070Paths, PlaysWithoutAnAttachment) {
  Played r = Play({.attachment = false});
  ExpectEnded(r);
}

// Programs 1 and 2 still running at step 40: the body particle of step 30
// is taken out before it is made again, and each instance is given back once.
TEST(Spell0070Paths, RemovesTheBodyParticleStillRunningAtStep40) {
  Played r = Play({.lifetimes = {{{0, 1}, host::ParticlesWorld::kNever}, {{0, 2}, host::ParticlesWorld::kNever}}});
  ExpectEnded(r);
  if (HasFatalFailure()) return;
  const auto& in = r.run.Instances();
  for (int program : {1, 2}) {
    int n = 0;
    for (const auto& i : in)
      if (i.program_index == program) {
        ++n;
        EXPECT_EQ(r.F(i.release_frame), 293) << program;
      }
    EXPECT_EQ(n, 1) << program;
  }
}

// The build-up ring with a frame table of three frames: each element's
// sprite is keyed by its player word's address, built, updated and given
// back, under names the host gives those addresses.
TEST(Spell0070Paths, RingSpritesKeyedByTheirPlayers) {
  Played r = Play({.ring_frames = true});
  ExpectEnded(r);
  if (HasFatalFailure()) return;
  const auto built = r.Calls("PrimCacheBuildSprite");
  ASSERT_FALSE(built.empty());
  EXPECT_GE(r.F(built.front()->frame), 513);
  EXPECT_FALSE(r.Calls("PrimCacheUpdateSprite").empty());
  const std::string trace = r.run.Trace();
  EXPECT_NE(trace.find("\"key#1\""), std::string::npos);
}

TEST(Spell0070Paths, SharedObjectAndDllTracesAgree) {
  for (int flight : {0, 100}) {
    SCOPED_TRACE(flight);
    const bool frames = flight > 0;
    const host::TraceTape so = Play({.targets = 3, .flight = flight, .ring_frames = frames}).run.CloseWithTape();
    const host::TraceTape dll =
        Play({.targets = 3, .flight = flight, .dll = true, .ring_frames = frames}).run.CloseWithTape();
    EXPECT_TRUE(fxtest::SameTrace(so, dll));
  }
}

}  // namespace
