// Playthroughs of the short chains (spell_0194, spell_0521, the spell_0196
// family), the emitter chains (spell_0522, spell_0528), the stream chain
// (spell_0357) and the dash chain (spell_0359): the frames of their steps
// with the host's default timings, their hits per target for 1, 3 and 8
// targets, their sounds and objects.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "host/host.h"
#include "tests/families/step_chain/chain_fixture.h"

namespace chain_test {
namespace {


std::map<int, int> EveryTargetOnce(int n) {
  std::map<int, int> m;
  for (int t = 1; t <= n; ++t) m[t] = 1;
  return m;
}

TEST(ShortChains, Spell0194BeamGlowsAndHit) {
  for (int n : {1, 3, 8}) {
    SCOPED_TRACE(n);
    ChainRun r("spell_0194", Targets(n));
    r.ExpectCleanEnd();
    const int s4 = kS3 + 43, s5 = s4 + 10, s6 = s5 + 2, s7 = s6 + 1;
    const int end = s5 + kShow + 1;  // the chain end: once the target's glow has ended
    EXPECT_EQ(r.Turns(0), (std::vector<int>{kS1, kS2, kS3, s4, s5, s6, s7, end}));
    EXPECT_EQ(r.Frames("CharacterRequestAction", "0,98"), std::vector<int>{kS3});
    EXPECT_EQ(r.Frames("TargetHit"), std::vector<int>{s6});
    EXPECT_EQ(r.Hits(), (std::map<int, int>{{1, 1}})) << "only the first target";
    EXPECT_EQ(r.Sounds(), (std::vector<std::pair<int, int>>{{s4, 0}, {s4, 1}, {s5, 2}}));
    EXPECT_EQ(r.st().finish_frame, s7);
    EXPECT_EQ(r.result().end_frame, end);

    // O1 at the hand, the beam, O2 on the target; the beam shows nothing.
    const auto kids = r.Children(0);
    ASSERT_EQ(kids.size(), 3u);
    EXPECT_EQ(kids[0]->show_kind, 1);
    EXPECT_EQ(kids[0]->show_arg, 1);
    EXPECT_EQ(kids[0]->attach_kind, 1);
    EXPECT_EQ(kids[0]->attach_arg, 140);
    const host::HostTaskInfo& beam = *kids[1];
    EXPECT_EQ(beam.show_kind, 0) << "the beam starts no display";
    EXPECT_EQ(beam.end_frame, s4 + 10);
    EXPECT_EQ(beam.record->displayFlags & 0x2000u, 0x2000u);
    EXPECT_EQ(kids[2]->attach_kind, 2);
    EXPECT_EQ(kids[2]->attach_character, 1);
    EXPECT_EQ(kids[2]->attach_arg, 6);
    EXPECT_EQ(kids[2]->show_arg, 0);

    // Over its 10 frames the beam reached E = A - 18 d and stretched.
    const float p[3] = {0.0f, -12.0f, 20.0f}, a[3] = {10.0f, -10.0f, 20.0f};  // caster point 140, aim point 6
    float d[3] = {a[0] - p[0], a[1] - p[1], a[2] - p[2]};
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (float& v : d) v /= len;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(beam.record->position[i], a[i] - 18.0f * d[i], 1e-3f) << i;
    EXPECT_NEAR(beam.record->scale[0], 0.0451f, 1e-5f);
    EXPECT_NEAR(beam.record->scale[1], 0.5f, 1e-5f);
    EXPECT_NEAR(beam.record->scale[2], 0.001f, 1e-5f);
    EXPECT_NEAR(beam.record->colour[3], 1.0f - 0.9f, 1e-5f);
  }
}

TEST(ShortChains, Spell0521TwoGlowsAndNoHit) {
  for (int n : {1, 3, 8}) {
    SCOPED_TRACE(n);
    ChainRun r("spell_0521", Targets(n));
    r.ExpectCleanEnd();
    const int s4 = kS3 + 70, s5 = s4 + 5, s6 = s5 + 54;
    const int s7 = s6 + kShow + 1;  // the chain end: O2 has ended
    EXPECT_EQ(r.Turns(0), (std::vector<int>{kS1, kS2, kS3, s4, s5, s6, s7, s7 + 1}));
    EXPECT_EQ(r.h().CountCalls("TargetHit"), 0);
    EXPECT_TRUE(r.Hits().empty());
    EXPECT_EQ(r.Sounds(), (std::vector<std::pair<int, int>>{{s5, 0}}));
    EXPECT_EQ(r.st().finish_frame, s7) << "the finish comes after the chain end";
    // The action task: 186, and 187 once it has ended.
    EXPECT_EQ(r.Frames("CharacterRequestAction", "0,186"), std::vector<int>{kS3});
    EXPECT_EQ(r.Frames("CharacterRequestAction", "0,187"), std::vector<int>{kS3 + kAction});
    ASSERT_EQ(r.Shown(1, 1).size(), 1u);
    EXPECT_EQ(r.Shown(1, 1)[0]->attach_arg, 35);
    ASSERT_EQ(r.Shown(1, 0).size(), 1u);
    EXPECT_FLOAT_EQ(r.Shown(1, 0)[0]->record->rotation[1], 180.0f);
  }
}

// The spell_0196 family: the object on the first target, the hit 30 frames
// later, the screen dimmed until after the chain end (not in spell_0363).
struct TargetObjectCase {
  const char* name;
  int mode;
  bool position;
  float scale;
  enum { First, BeforeShow, AfterShow } sound;
  bool dim, finish_wait;
};

TEST(ShortChains, Spell0196FamilyObjectHitAndDimming) {
  const TargetObjectCase cases[] = {
      {.name = "spell_0196", .mode = 3, .position = false, .scale = 0.07f, .sound = TargetObjectCase::BeforeShow,
       .dim = true, .finish_wait = true},
      {.name = "spell_0366", .mode = 3, .position = false, .scale = 0.1f, .sound = TargetObjectCase::AfterShow,
       .dim = true, .finish_wait = false},
      {.name = "spell_0364", .mode = 6, .position = true, .scale = 0.08f, .sound = TargetObjectCase::First, .dim = true,
       .finish_wait = false},
      {.name = "spell_0363", .mode = 6, .position = true, .scale = 0.06f, .sound = TargetObjectCase::AfterShow,
       .dim = false, .finish_wait = false},
  };
  for (const TargetObjectCase& c : cases)
    for (int n : {1, 3, 8}) {
      SCOPED_TRACE(std::string(c.name) + " targets " + std::to_string(n));
      ChainRun r(c.name, Targets(n));
      r.ExpectCleanEnd();
      const int s4 = kS3 + 30, chain_end = s4 + 1;
      std::vector<int> turns = {kS1, kS2, kS3, s4, chain_end};
      if (c.dim) turns.push_back(chain_end + kFade);
      turns.push_back(turns.back() + 1);
      EXPECT_EQ(r.Turns(0), turns);
      EXPECT_EQ(r.Frames("EffectOpeningStart", "1"), std::vector<int>{kS2});
      EXPECT_EQ(r.Frames("TargetHit", "1,0"), std::vector<int>{s4});
      EXPECT_EQ(r.Hits(), (std::map<int, int>{{1, 1}}));
      EXPECT_EQ(r.Frames("ScreenFadeTo", "0,0,0,64,15"), c.dim ? std::vector<int>{kS3} : std::vector<int>{});
      EXPECT_EQ(r.Frames("ScreenFadeBack"), c.dim ? std::vector<int>{chain_end} : std::vector<int>{});
      EXPECT_EQ(r.Sounds(), (std::vector<std::pair<int, int>>{{kS3, 0}}));
      // The finish: with the chain-end wait in spell_0196, at once elsewhere.
      EXPECT_EQ(r.Calls("HostTaskPushWait").size(), 4u + (c.dim ? 1u : 0u) + (c.finish_wait ? 1u : 0u));

      const auto kids = r.Children(0);
      ASSERT_EQ(kids.size(), 1u);
      const host::HostTaskInfo& o = *kids[0];
      EXPECT_EQ(o.attach_kind, 2);
      EXPECT_EQ(o.attach_character, 1);
      EXPECT_EQ(o.attach_arg, c.mode);
      EXPECT_EQ(o.display_flags, 0x40);
      EXPECT_EQ(o.show_arg, 0);
      EXPECT_EQ(o.show_frame, kS3);
      EXPECT_FLOAT_EQ(o.record->scale[0], c.scale);
      EXPECT_FLOAT_EQ(o.record->scale[3], 0.0f);
      EXPECT_FLOAT_EQ(o.record->position[1], c.position ? -2.0f : 0.0f);
      // Where the sound falls among the set-up calls.
      const size_t sound = r.IndexOf(r.Calls("HostTaskPlaySound")[0]);
      const size_t attach = r.IndexOf(r.Calls("HostTaskAttachToCharacter")[0]);
      const size_t show = r.IndexOf(r.Calls("HostTaskShow")[0]);
      if (c.sound == TargetObjectCase::First) {
        EXPECT_LT(sound, attach);
      } else if (c.sound == TargetObjectCase::BeforeShow) {
        EXPECT_TRUE(sound > attach && sound < show);
      } else {
        EXPECT_GT(sound, show);
      }
    }
}

TEST(EmitterChains, Spell0522ParticlesGlowHitAndVanish) {
  for (int n : {1, 3, 8}) {
    SCOPED_TRACE(n);
    ChainRun r("spell_0522", Targets(n));
    r.ExpectCleanEnd();
    const int s4 = kS3 + 84, s5 = s4 + 2, last_emit = s5 + 9, s6 = last_emit + 10, s7 = s6 + 8;
    const int s8 = s6 + kShow + 1;  // the chain end: O2 has ended
    std::vector<int> turns = {kS1, kS2, kS3, s4};
    for (int f : Range(s5, last_emit)) turns.push_back(f);
    for (int f : {s6, s7, s8, s8 + 1}) turns.push_back(f);
    EXPECT_EQ(r.Turns(0), turns);
    EXPECT_EQ(r.Hits(), EveryTargetOnce(n));
    for (const host::Event* e : r.Calls("TargetHit")) EXPECT_EQ(e->frame, s6 + 10);
    EXPECT_EQ(r.Sounds(), (std::vector<std::pair<int, int>>{{kS3, 0}}));
    EXPECT_EQ(r.Frames("CharacterSetVisible", "0,0"), std::vector<int>{s7});
    EXPECT_EQ(r.st().finish_frame, s8);
    EXPECT_EQ(r.Frames("CharacterRequestAction", "0,178"), std::vector<int>{kS3});
    EXPECT_EQ(r.Frames("CharacterRequestAction", "0,179"), std::vector<int>{kS3 + kAction});

    // Six particles on each of the ten frames; each starts at point 15 or 26.
    std::vector<const host::HostTaskInfo*> particles;
    for (const host::HostTaskInfo* t : r.Children(0))
      if (t->show_kind == 2) particles.push_back(t);
    ASSERT_EQ(particles.size(), 60u);
    for (size_t i = 0; i < particles.size(); ++i) {
      EXPECT_EQ(particles[i]->spawn_frame, s5 + static_cast<int>(i / 6));
      EXPECT_EQ(particles[i]->end_frame, particles[i]->spawn_frame + 20);
      EXPECT_FLOAT_EQ(particles[i]->record->colourChange[3], -0.045f);
    }
    std::set<std::string> points;
    for (const host::Event* e : r.Calls("CharacterGetPointPosition")) points.insert(e->Json());
    EXPECT_EQ(points, (std::set<std::string>{"[0,15]", "[0,26]"}));
    EXPECT_EQ(r.Calls("CharacterGetPointPosition").size(), 60u);
  }
}

TEST(EmitterChains, Spell0528SparksAndPartRamp) {
  // The effect leaves part 1 at its last value, 0.05, once the part shows
  // again; the host's check of part values given back does not apply.
  ChainRun r("spell_0528", Targets(3), [](host::HostCore& h) { h.world().characters.check_given_back = false; });
  r.ExpectCleanEnd();
  const int first = kS3 + 1, last = first + 120;  // k = 0 .. 120
  const int s5 = last + kShow + 1;                // the chain end: the spark of k = 120 has ended
  std::vector<int> turns = {kS1, kS2, kS3};
  for (int f : Range(first, last)) turns.push_back(f);
  turns.push_back(s5);
  turns.push_back(s5 + 1);
  EXPECT_EQ(r.Turns(0), turns);
  EXPECT_EQ(r.h().CountCalls("TargetHit"), 0);
  EXPECT_EQ(r.st().finish_frame, kS3 + kAction) << "the action task reports the finish";

  std::vector<int> spark_frames;
  for (const host::HostTaskInfo* t : r.Children(0))
    if (t->attach_arg == 235 && t->show_arg == 0) spark_frames.push_back(t->spawn_frame - first);
  std::vector<int> expected;
  for (int k = 0; k <= 120; ++k)
    if ((k < 20 && k % 8 == 0) || (k >= 20 && k < 70 && k % 5 == 0) || (k >= 70 && k % 3 == 0)) expected.push_back(k);
  EXPECT_EQ(expected.size(), 30u);
  EXPECT_EQ(spark_frames, expected);
  ASSERT_EQ(r.Shown(1, 2).size(), 1u);
  EXPECT_EQ(r.Shown(1, 2)[0]->spawn_frame, first + 100);
  EXPECT_EQ(r.Shown(1, 2)[0]->record->displayFlags & 0x10u, 0x10u);

  // Model part 1: value 1.0 and hidden first; 1.0 - j/20 from k = 100 to 119; shown at 120.
  const auto values = r.Calls("ActorSetPartValue");
  ASSERT_EQ(values.size(), 21u);
  EXPECT_EQ(values[0]->frame, kS1);
  for (int j = 0; j < 20; ++j) {
    EXPECT_EQ(values[1 + j]->frame, first + 100 + j);
    float v;
    std::memcpy(&v, &values[1 + j]->Words()[2], 4);
    EXPECT_FLOAT_EQ(v, 1.0f - static_cast<float>(j) / 20.0f);
  }
  EXPECT_EQ(r.Frames("ActorSetPartVisible", "\"actor:0\",1,0"), std::vector<int>{kS1});
  EXPECT_FLOAT_EQ(r.h().Get<host::Characters>().part_values.at("actor:0/1"), 1.0f - 19.0f / 20.0f);
  EXPECT_EQ(r.Frames("ActorSetPartVisible", "\"actor:0\",1,1"), std::vector<int>{last});
  EXPECT_EQ(r.Frames("HostTaskSpawn").back(), last) << "a spark at k = 120, as part 1 shows again";
  EXPECT_EQ(r.Calls("HostTaskContextCreate")[0]->Words()[4], 0xc0000u) << "the large work area";
}

TEST(StreamChain, Spell0357StreamReactionsAndHit) {
  for (int n : {1, 3, 8}) {
    SCOPED_TRACE(n);
    ChainRun r("spell_0357", Targets(n));
    r.ExpectCleanEnd();
    const int s4 = kS3 + 10, s5 = kS3 + kAction, stream_end = s5 + 180, s7 = stream_end + 1, s8 = s7 + kAction;
    std::vector<int> turns = {kS1, kS2, kS3, s4, s5};
    for (int f : Range(s5 + 1, stream_end)) turns.push_back(f);
    for (int f : {s7, s8, s8 + 1}) turns.push_back(f);
    EXPECT_EQ(r.Turns(0), turns);
    EXPECT_EQ(r.Sounds(), (std::vector<std::pair<int, int>>{{s4, 1}, {s5, 0}}));
    // Nine reactions from 15 frames after the timer starts, one every 20; the hit 20 after the ninth.
    std::vector<int> reactions;
    for (int k = 0; k < 9; ++k) reactions.push_back(s5 + 15 + 20 * k);
    EXPECT_EQ(r.Frames("CharacterPlayHitReaction", "1,5,1"), reactions);
    EXPECT_EQ(r.Frames("TargetHit", "1,0"), std::vector<int>{reactions.back() + 20});
    EXPECT_EQ(r.Hits(), (std::map<int, int>{{1, 1}}));

    // 720 particles, four a frame, each through the third show form with its byte.
    int particles = 0, bursts = 0;
    for (const auto& t : r.st().tasks) {
      if (t->show_kind == 3) {
        ++particles;
        EXPECT_EQ(t->record->show3Form, 66);
        EXPECT_GE(t->spawn_frame, s5 + 1);
        EXPECT_LE(t->spawn_frame, stream_end);
      }
      if (t->show_kind == 2) ++bursts;
    }
    EXPECT_EQ(particles, 720);
    EXPECT_GT(bursts, 250);
    EXPECT_LT(bursts, 470);
  }
}

// The particle's start and end lie at the same relative place of the two
// volumes: with the caster and the target turned alike and of one size,
// every velocity is the same displacement over 15 frames.
TEST(StreamChain, Spell0357StartAndEndMatchAndTheByteFollowsTheShow) {
  std::vector<int> byte_at_show;
  ChainRun r("spell_0357", Targets(1), [&byte_at_show](host::HostCore& h) {
    h.Override<host::Routine::HostTaskShow3>([&byte_at_show](const host::args::HostTaskShow3& a) {
      byte_at_show.push_back(fxtest::Ptr<const HostTask>(a.task)->show3Form);
    });
  });
  EXPECT_EQ(r.result().status, host::kEnded) << r.result().message;
  ASSERT_EQ(byte_at_show.size(), 720u);
  EXPECT_TRUE(std::all_of(byte_at_show.begin(), byte_at_show.end(), [](int b) { return b == 0; }));
  // Caster 0 at (0, 0, 20), target 1 at (10, 0, 20), both unturned and of one extent.
  for (const auto& t : r.st().tasks) {
    if (t->record->show3Form != 66) continue;
    EXPECT_NEAR(t->record->velocity[0], 10.0f * 0.0666667f, 1e-4f);
    EXPECT_NEAR(t->record->velocity[1], 0.0f, 1e-4f);
    EXPECT_NEAR(t->record->velocity[2], 4.0f * 0.0666667f, 1e-4f) << "-2 exc to -ext: 4 units of depth";
  }
}

TEST(DashChain, Spell0359DashStrikeAndEmissions) {
  for (int n : {1, 3, 8}) {
    SCOPED_TRACE(n);
    ChainRun r("spell_0359", Targets(n));
    r.ExpectCleanEnd();
    const int s4 = kS3 + 4, s5 = kS3 + kAction, s6 = s5 + kAction, s7 = s6 + kAction, s8 = s7 + kAction;
    const int end = s7 + 2 + kShow + 1;  // the chain end: the last of S7's three glows has ended
    EXPECT_EQ(r.Turns(0), (std::vector<int>{kS1, kS2, kS3, s4, s5, s6, s7, s8, end}));
    EXPECT_EQ(r.Frames("TargetHit", "-5,0"), std::vector<int>{s5});
    EXPECT_EQ(r.Hits(), EveryTargetOnce(n)) << "-5 counts for every target";
    EXPECT_EQ(r.Sounds(), (std::vector<std::pair<int, int>>{{kS3, 0}, {s5, 1}}));
    ASSERT_EQ(r.Frames("ShakeStart", "4,"), std::vector<int>{s5});
    EXPECT_EQ(r.Calls("ShakeStart")[0]->Json(), "[4," + host::FloatJson(3.1415927f) + ",30,10,4]");
    EXPECT_EQ(r.Frames("ScreenEffectStart", "2,64,30"), std::vector<int>{s5});
    EXPECT_EQ(r.Frames("CharacterMoveTo", "0,2,0,0,32"), std::vector<int>{kS3});
    EXPECT_EQ(r.Frames("CharacterMoveTo", "0,1,0,0,24"), std::vector<int>{s6});

    // The first dash's 8 emissions: the glow emitter alone for its first 4
    // frames, then both emitters, each call taking one.
    std::vector<int> glows;
    for (const host::HostTaskInfo* t : r.Shown(1, 1)) glows.push_back(t->spawn_frame);
    EXPECT_EQ(glows, (std::vector<int>{kS3, kS3 + 1, kS3 + 2, kS3 + 3, s4, s4 + 1, s7, s7 + 1, s7 + 2}));
    std::vector<std::pair<int, float>> afterimages;
    for (const auto& t : r.st().tasks)
      if (t->show_kind == 2) afterimages.emplace_back(t->attach_arg, t->record->colour[3]);
    EXPECT_EQ(afterimages, (std::vector<std::pair<int, float>>{
                               {27, 3.0f / 8.0f}, {43, 3.0f / 8.0f}, {27, 1.0f / 8.0f}, {43, 1.0f / 8.0f}}));
    for (const auto& t : r.st().tasks)
      if (t->show_kind == 2) {
        EXPECT_EQ(t->end_frame, t->spawn_frame + 32);
      }
  }
}

}  // namespace
}  // namespace chain_test
