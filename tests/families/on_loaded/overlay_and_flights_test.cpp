// The camera overlay held until the host's end event (effect 0671), the
// attachment's flight along its smoothed path (0435) and the arc flight with
// its ground splashes (0246): frames counted from the set-up frame, for
// several target counts, with the equal traces of both builds.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "frame/fmath.h"
#include "tests/common/on_loaded_fixture.h"

namespace onloaded {
namespace {

constexpr int kAttachment = host::CharactersWorld::AttachmentCharacter(0, 0);

// ---------------------------------------------------------------------------
// Effect 0671.

struct EventCase {
  const char* name;
  int event_delay;     // frames after EffectSignal(1); the event comes at frame 1 + delay
  int release;         // frame of the release, the hook's removal and the script's end
  float projection = 1024.0f;
};

class Spell0671Event : public ::testing::TestWithParam<std::tuple<EventCase, int>> {};

TEST_P(Spell0671Event, HoldsTheOverlayUntilTheEventTakesEffect) {
  const auto& [c, targets] = GetParam();
  Request rq;
  rq.plugin = "spell_0671";
  rq.world = BaseWorld(targets);
  rq.world.signals.end_event_delay = c.event_delay;
  rq.world.camera.projection = c.projection;
  const PlayRun run = Play(rq);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  CheckForms(run, Forms{'B', 0, false}, "spell_0671");

  // Frame 1: the signal, the instance and the hook.
  EXPECT_EQ(run.FramesOf("EffectSignal"), std::vector<int>{1});
  EXPECT_EQ(run.Of("EffectSignal")[0]->words[0], 1u);
  ASSERT_EQ(run.strikes.size(), 1u);
  const Strike& s = run.strikes[0];
  EXPECT_EQ(s.program, 0);
  const auto adds = run.Of("DrawHookAdd");
  ASSERT_EQ(adds.size(), 1u);
  EXPECT_EQ(adds[0]->frame, 1);
  EXPECT_EQ(adds[0]->args.substr(adds[0]->args.find(',')), ",0,0,0]");
  EXPECT_EQ(run.FramesOf("PppInstanceStart"), std::vector<int>{1});

  // The hook is called after the frame's words from frame 1 until its
  // removal, and steps the instance there only: its delay of 30 frames runs
  // out on the 31st call.
  EXPECT_EQ(run.FramesOf("ScreenTintBegin"), FrameRange(1, c.release - 1));
  for (const HostCall* t : run.Of("ScreenSetTint")) EXPECT_EQ(t->args, "[1,1,1,1,0]");
  EXPECT_EQ(run.Of("ScreenSetTint").size(), run.Of("ScreenTintBegin").size());
  // The program runs 120 steps unless the event comes first.
  const int program_end = 31 + 120 - 1;
  const int last_step = c.release - 1 < program_end ? c.release - 1 : program_end;
  EXPECT_EQ(run.FramesOf("PppInstanceStep"), FrameRange(31, last_step));

  // One release (where the event takes effect, or where the program ended)
  // and one removal of the hook, then the report on every frame.
  EXPECT_EQ(run.FramesOf("PppInstanceRelease"), std::vector<int>{c.release < program_end ? c.release : program_end});
  EXPECT_EQ(run.FramesOf("DrawHookRemove"), std::vector<int>{c.release});
  EXPECT_EQ(run.EndReport(), c.release + 1);
  EXPECT_EQ(run.result.finished_reports, 3);
  EXPECT_TRUE(run.Of("BattleHit").empty());

  // In front of the camera: the transposed view matrix applied to
  // (0, 0, 5, 1), at 1024 / projection x 0.003.
  if (s.first_step >= 0) {
    const auto views = run.Of("CameraGetViewMatrix");
    ASSERT_FALSE(views.empty());
    const std::vector<float>& m = views.back()->floats;
    ASSERT_EQ(m.size(), 16u);
    // Row vector (0, 0, 5, 1) times the transpose: 5 x column 2 of the
    // view matrix plus its column 3.
    EXPECT_NEAR(s.base.x, 5.0f * m[2] + m[3], 1e-4);
    EXPECT_NEAR(s.base.y, 5.0f * m[6] + m[7], 1e-4);
    EXPECT_NEAR(s.base.z, 5.0f * m[10] + m[11], 1e-4);
    const float scale = 1024.0f / c.projection * 0.003f;
    EXPECT_NEAR(s.scale.x, scale, 1e-7);
    EXPECT_NEAR(s.scale.y, scale, 1e-7);
    EXPECT_NEAR(s.scale.z, scale, 1e-7);
  }
}

// The script waits 5 frames and reaches its wait for the event on frame 6;
// an event that comes earlier takes effect there.
const EventCase kEventCases[] = {
    {"BeforeTheWait", 1, 6},
    {"OnTheFrameOfTheWait", 5, 6},
    {"AfterTheWait", 6, 7},
    {"WhileTheOverlayIsShown", 60, 61},
    {"WithAnotherProjection", 60, 61, 512.0f},
    {"AfterTheProgramHasEnded", 200, 201},
};
INSTANTIATE_TEST_SUITE_P(Cases, Spell0671Event,
                         ::testing::Combine(::testing::ValuesIn(kEventCases), ::testing::Values(1, 3, 8)),
                         CaseAndTargetsName{});

// Without the event the effect never ends, although its program has.
TEST(Spell0671, NeverEndsWithoutTheEvent) {
  Request rq;
  rq.plugin = "spell_0671";
  rq.world = BaseWorld(1);
  rq.world.signals.end_event_frame = host::SignalsWorld::kEndEventNever;
  rq.max_frames = 400;
  const PlayRun run = Play(rq);
  EXPECT_EQ(run.result.status, host::kNotEnded);
  EXPECT_EQ(run.EndReport(), -1);
  ASSERT_EQ(run.strikes.size(), 1u);
  EXPECT_GE(run.strikes[0].release, 0) << "the program ended by itself";
  EXPECT_TRUE(run.Of("DrawHookRemove").empty());
}

// The event at a frame the host picks (here 20 frames after the set-up).
TEST(Spell0671, EventAtAFixedFrame) {
  Request rq;
  rq.plugin = "spell_0671";
  rq.world = BaseWorld(3);
  const int loaded = Play(rq).loaded;
  ASSERT_GE(loaded, 0);
  rq.world.signals.end_event_frame = loaded + 20;
  const PlayRun run = Play(rq);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  EXPECT_EQ(run.FramesOf("DrawHookRemove"), std::vector<int>{20});
  EXPECT_EQ(run.EndReport(), 21);
}

// ---------------------------------------------------------------------------
// Effect 0435.

struct Key {
  float x, y, z, angle;
};

// The path the effect must build for an attachment at p with facing f: the
// offsets turned about y by f (the host's rotation convention) from p, each
// key's angle the heading from the key before it.
std::vector<Key> PathKeys(Vec3 p, float f) {
  const float offsets[3][2] = {{10.0f, -15.0f}, {20.0f, 0.0f}, {10.0f, 30.0f}};
  std::vector<Key> keys = {{p.x, p.y, p.z, f}};
  const float c = std::cos(f), s = std::sin(f);
  for (const auto& o : offsets) {
    Key k{p.x + o[0] * c + o[1] * s, p.y, p.z - o[0] * s + o[1] * c, 0.0f};
    k.angle = DirectionFacing(k.x - keys.back().x, k.z - keys.back().z);
    keys.push_back(k);
  }
  return keys;
}

struct PathCase {
  const char* name;
  bool ahead_along_x;  // the attachment turned so that the first key lies ahead of it along +x
};

class Spell0435Path : public ::testing::TestWithParam<std::tuple<PathCase, int>> {};

TEST_P(Spell0435Path, FliesTheAttachmentAlongItsKeys) {
  const auto& [c, targets] = GetParam();
  Request rq;
  rq.plugin = "spell_0435";
  rq.world = BaseWorld(targets);
  if (c.ahead_along_x) {
    rq.world.characters.positions[kAttachment] = host::Place{5.0f, -8.0f, 12.0f};
    rq.world.characters.yaws[kAttachment] = kThreeHalfPi - std::atan(-1.5f);
  }
  const PlayRun run = Play(rq);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  CheckForms(run, Forms{'A', 0, false}, "spell_0435");
  const std::string attachment = "\"attachment:0.0\"";

  // The attachment of the caster, taken at set-up, becomes the only target.
  const auto asked = run.Of("CharacterGetAttachment");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]->frame, 0);
  EXPECT_EQ(asked[0]->args, "[0,0]");

  // Unless the world places it, the attachment stands and faces as the caster.
  const int placed_as = c.ahead_along_x ? kAttachment : 0;
  const Vec3 p = Position(rq.world, placed_as);
  const float f = Facing(rq.world, placed_as);
  const std::vector<Key> keys = PathKeys(p, f);
  if (c.ahead_along_x) {
    EXPECT_NEAR(keys[1].angle, -kHalfPi, 1e-5) << "heading 0 is the angle -pi/2";
  }

  // 39 moves with t = 0.1 to 3.9 on frames 1 to 39, turned along the path,
  // at the height of the first key. While t is below 0.5 the model runs
  // straight from the first key toward the second (no neighbour pulls the
  // ends of the first segment); the last move stands on the last key.
  const auto moves = run.Of("CharacterSetPosition");
  const auto turns = run.Of("ActorSetYaw");
  ASSERT_EQ(moves.size(), 39u);
  ASSERT_EQ(turns.size(), 39u);
  float a1 = keys[1].angle;  // taken the short way round from the first key's
  if (a1 - keys[0].angle > kPi) a1 -= kTwoPi;
  if (keys[0].angle - a1 > kPi) a1 += kTwoPi;
  float t = 0.0f;
  for (int i = 0; i < 39; ++i) {
    t += 0.1f;
    const std::string at = "move " + std::to_string(i + 1);
    EXPECT_EQ(moves[i]->frame, i + 1) << at;
    EXPECT_EQ(turns[i]->frame, i + 1) << at;
    // CharacterSetPosition(30, (x, y, z, w)) and ActorSetYaw(attachment, yaw).
    ASSERT_EQ(moves[i]->vectors.size(), 2u) << at;
    const std::vector<float>& m = moves[i]->vectors[1];
    ASSERT_EQ(m.size(), 4u) << at;
    const float yaw = turns[i]->numbers.at(1);
    EXPECT_EQ(moves[i]->words[0], 30u) << at;
    EXPECT_NEAR(m[1], p.y, 1e-5) << at;
    EXPECT_EQ(turns[i]->args.substr(0, attachment.size() + 1), "[" + attachment) << at;
    if (t < 0.5f) {
      EXPECT_NEAR(m[0], keys[0].x + (keys[1].x - keys[0].x) * t, 1e-3) << at;
      EXPECT_NEAR(m[2], keys[0].z + (keys[1].z - keys[0].z) * t, 1e-3) << at;
      EXPECT_NEAR(yaw, WrapAngle(kThreeHalfPi - WrapAngle(keys[0].angle + (a1 - keys[0].angle) * t)), 1e-4)
          << at;
    }
  }
  EXPECT_NEAR(moves.back()->vectors[1][0], keys[3].x, 1e-3);
  EXPECT_NEAR(moves.back()->vectors[1][2], keys[3].z, 1e-3);
  EXPECT_NEAR(turns.back()->numbers.at(1), WrapAngle(kThreeHalfPi - keys[3].angle), 1e-4);

  // The fade on the 30th move, over 10 frames.
  const auto fades = run.Of("CharacterFade");
  ASSERT_EQ(fades.size(), 1u);
  EXPECT_EQ(fades[0]->frame, 30);
  EXPECT_EQ(fades[0]->args, "[30,0,10]");

  // The program at the caster, 10 frames in.
  ASSERT_EQ(run.strikes.size(), 1u);
  const Strike& s = run.strikes[0];
  EXPECT_EQ(s.program, 0);
  EXPECT_EQ(s.first_step, 11);
  EXPECT_NEAR(s.scale.x, 0.8f, 1e-6);
  const Vec3 caster = Position(rq.world, 0);
  EXPECT_NEAR(s.base.x, caster.x, 1e-5);
  EXPECT_NEAR(s.base.y, caster.y - 0.5f, 1e-5);
  EXPECT_NEAR(s.base.z, caster.z, 1e-5);
  EXPECT_NEAR(s.facing, Facing(rq.world, 0), 1e-6);
  EXPECT_EQ(run.FramesOf("SoundPlay"), std::vector<int>{0});

  // The caster's motion, and the attachment's: 80 to its end, then 81 for
  // its length, again and again; the end waits for neither list.
  EXPECT_EQ(run.FramesOf("CharacterStartMotion"), std::vector<int>{1});
  std::vector<int> looped;
  for (const HostCall* m : run.Of("ActorStartMotionInSet")) {
    EXPECT_EQ(m->args.substr(0, attachment.size() + 4), "[" + attachment + ",1,") << m->Text();
    if (m->args == "[" + attachment + ",1,81]") {
      looped.push_back(m->frame);
    } else {
      EXPECT_EQ(m->frame, 1) << m->Text();
    }
  }
  std::vector<int> want_loops;
  for (int f = 31; f <= run.EndReport(); f += 30) want_loops.push_back(f);
  EXPECT_EQ(looped, want_loops);

  // Hidden on frame 50; the end 3 frames after the program is gone.
  EXPECT_EQ(run.FramesOf("CharacterSetVisible"), std::vector<int>{50});
  EXPECT_EQ(run.Of("CharacterSetVisible")[0]->args, "[0,0]");
  const int watch = run.LastRelease() + 1;
  EXPECT_GT(watch, 50);
  EXPECT_EQ(run.FramesOf("CharacterSetState"), std::vector<int>{watch});
  EXPECT_EQ(run.Of("CharacterSetState")[0]->args, "[0,2]");
  EXPECT_EQ(run.EndReport(), watch + 4);
}

const PathCase kPathCases[] = {{"AtTheCaster", false}, {"AheadAlongX", true}};
INSTANTIATE_TEST_SUITE_P(Cases, Spell0435Path,
                         ::testing::Combine(::testing::ValuesIn(kPathCases), ::testing::Values(1, 3, 8, 32)),
                         CaseAndTargetsName{});

// A program that ends before frame 50 lets the effect end once the path is
// done: the caster is never hidden (left as the effect is written).
TEST(Spell0435, ShortProgramEndsBeforeTheCasterIsHidden) {
  Request rq;
  rq.plugin = "spell_0435";
  rq.world = BaseWorld(1);
  rq.world.particles.lifetimes[{0, 0}] = 20;
  const PlayRun run = Play(rq);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  EXPECT_EQ(run.LastRelease(), 30);
  EXPECT_EQ(run.EndReport(), 40 + 4) << "the path's done flag on frame 40";
  EXPECT_TRUE(run.Of("CharacterSetVisible").empty());
}

// ---------------------------------------------------------------------------
// Effect 0246.

struct ArcCase {
  const char* name;
  int particles;  // particles of C that reach the ground
  int splashes;
};

class Spell0246Arc : public ::testing::TestWithParam<std::tuple<ArcCase, int>> {};

TEST_P(Spell0246Arc, FliesTheArcAndSplashesOnTheGround) {
  const auto& [c, targets] = GetParam();
  Request rq;
  rq.plugin = "spell_0246";
  rq.world = BaseWorld(targets);
  rq.world.particles.particle_count = c.particles;
  const PlayRun run = Play(rq);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  CheckForms(run, Forms{'A', 0, false}, "spell_0246");
  ASSERT_EQ(run.strikes.size(), 3u + c.splashes);

  // A beside the caster: 40 ahead along its facing and 45 up.
  const Vec3 caster = Position(rq.world, 0);
  const float f = Facing(rq.world, 0);
  const Vec3 S{caster.x - 40.0f * std::sin(f), caster.y - 45.0f, caster.z - 40.0f * std::cos(f)};
  const Strike& a = run.strikes[0];
  EXPECT_EQ(a.program, 0);
  EXPECT_EQ(a.first_step, 13);
  EXPECT_NEAR(a.scale.x, 0.28f, 1e-6);
  EXPECT_NEAR(a.base.x, S.x, 1e-4);
  EXPECT_NEAR(a.base.y, S.y, 1e-4);
  EXPECT_NEAR(a.base.z, S.z, 1e-4);
  EXPECT_NEAR(a.facing, f, 1e-6);

  // B from S toward T over frames 17 to 36 (t = 0 to 0.95), its hit on 37.
  const Vec3 target = Position(rq.world, 1);
  const Vec3 T{target.x, Point(rq.world, 1, 6).y - 0.5f * 40.0f + 4.0f, target.z};
  const Strike& b = run.strikes[1];
  EXPECT_EQ(b.program, 1);
  EXPECT_EQ(b.first_step, 17);
  EXPECT_NEAR(b.scale.x, 0.19f, 1e-6);
  const auto lerps = run.Of("VecLerp");
  ASSERT_EQ(lerps.size(), 20u);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(lerps[i]->frame, 17 + i);
    EXPECT_NEAR(lerps[i]->numbers.at(3), 0.05f * static_cast<float>(i), 1e-5) << "t of move " << i;
  }
  const float u = 0.95f;
  EXPECT_NEAR(b.base.x, T.x * u + S.x * (1 - u), 1e-3);
  EXPECT_NEAR(b.base.y, T.y * u + S.y * (1 - u) - 2 * u * (1 - u) * 30, 1e-3);
  EXPECT_NEAR(b.base.z, T.z * u + S.z * (1 - u), 1e-3);
  const auto hits = run.Of("BattleHit");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]->frame, 37);
  EXPECT_EQ(hits[0]->args, "[0,-5,0]");

  // C at T from frame 35; each particle that reaches the target's ground
  // leaves a splash 2 above it while one of the 12 slots is free, and every
  // one that reaches it is marked. Particles fall 4 a frame from 0 in C's
  // frame (scale 0.23 from T, 10 above the ground): the 11th fall takes
  // them below the ground, so each is seen 12 times.
  const Strike& cs = run.strikes[2];
  EXPECT_EQ(cs.program, 2);
  EXPECT_EQ(cs.first_step, 35);
  EXPECT_NEAR(cs.base.y, T.y, 1e-5);
  ASSERT_EQ(run.particles.size(), static_cast<size_t>(c.particles));
  for (size_t k = 0; k < run.particles.size(); ++k) {
    const ParticleSeen& p = run.particles[k];
    EXPECT_EQ(p.emitted, 35 + static_cast<int>(k)) << k;
    EXPECT_EQ(p.done, p.emitted + 11) << k;
    EXPECT_EQ(p.calls, 12) << k;
  }
  for (int i = 0; i < c.splashes; ++i) {
    const Strike& s = run.strikes[3 + i];
    const ParticleSeen& p = run.particles[i];
    EXPECT_EQ(s.program, 3) << i;
    EXPECT_EQ(s.first_step, p.done) << i;
    EXPECT_NEAR(s.scale.x, 0.3f, 1e-6);
    EXPECT_NEAR(s.base.x, T.x + 0.23f * p.x, 1e-4) << i;
    EXPECT_NEAR(s.base.y, target.y - 2.0f, 1e-4) << i;
    EXPECT_NEAR(s.base.z, T.z + 0.23f * p.z, 1e-4) << i;
  }

  // Sounds: A's on its first step, B's 20 frames into it.
  std::vector<std::pair<int, int>> placed;
  for (const HostCall* s : run.Of("SoundPlayAt")) placed.push_back({s->frame, s->item});
  EXPECT_EQ(placed, (std::vector<std::pair<int, int>>{{13, 0}, {37, 1}}));

  // The caster's list: 194 to its end, 195 and 60 frames, 196 to its end;
  // the end waits for it, the instances and the arc.
  EXPECT_EQ(run.FramesOf("CharacterStartMotion"), (std::vector<int>{1, 31, 91}));
  int watch = run.LastRelease() + 1;
  if (watch < 121) watch = 121;
  EXPECT_EQ(run.EndReport(), watch + 4);
}

const ArcCase kArcCases[] = {{"TwelveOfSixteenSplash", 16, 12}, {"EveryOneOfFiveSplashes", 5, 5}};
INSTANTIATE_TEST_SUITE_P(Cases, Spell0246Arc,
                         ::testing::Combine(::testing::ValuesIn(kArcCases), ::testing::Values(1, 3, 8, 32)),
                         CaseAndTargetsName{});

TEST(OverlayAndFlightTraces, SharedObjectAndDllAgree) {
  for (const char* plugin : {"spell_0671", "spell_0435", "spell_0246"}) {
    Request rq;
    rq.plugin = plugin;
    rq.world = BaseWorld(8);
    rq.world.signals.end_event_delay = 3;
    ExpectSameTraces(rq);
  }
}

}  // namespace
}  // namespace onloaded
