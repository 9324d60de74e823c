// 0020: the host sequence under a full-screen overlay. Not performing (the
// first participant not reported affected): one hit on all targets and the
// end. Performing: the other characters hidden, the overlay (table C, in the
// render pass) fading in from its frame 6, tables A, B and D only on passes
// with a fully opaque overlay, the end after the sequence reports state 5,
// with visibility and levels given back.
//
// The pass is registered in the frame that loads the effect (L), so table C
// frame t runs in host frame L + t. Forty steps of 0.025 leave the float
// overlay at 0.99999958; the 41st reaches 1.0, so the first opaque pass is
// table-C frame 46.
#include "tests/families/timed_table/members_fixture.h"

namespace timed {
namespace {

constexpr const char* kSequence = "spell_0020";
constexpr int kOpaque = 46;       // table-C frame of the first opaque pass
constexpr int kSequenceFrames = 20;

// The caster (0) and targets 1 to n, two bystanders (40, 41) the effect
// hides, the caster's first attachment; the caster performing by its hit
// flags (or its status flags).
host::World PerformingWorld(int targets, bool by_status = false) {
  host::World w = WorldWithTargets(targets);
  w.battle.list16 = {0, 40, 41};
  for (int t : w.battle.targets) w.battle.list16.push_back(t);
  w.characters.check_restored = true;
  (by_status ? w.characters.status_flags : w.battle.hit_flags)[0] = 1;
  w.scene.sequence_frames = kSequenceFrames;
  w.particles.lifetimes[{0, 0}] = 200;  // the near program outlasts its rush
  return w;
}

std::vector<int> Relative(const Played& p, const char* routine) { return TableFramesOf(p, routine); }

TEST(HostSequence, NotPerformingHitsAllTargetsOnceAndEnds) {
  for (int n : kTargetCounts) {
    Played p = Play(kSequence, {.world = WorldWithTargets(n)});
    ExpectCleanEnd(p);
    const auto hits = p.H().CallsTo("BattleHit");
    ASSERT_EQ(hits.size(), 1u) << n;
    EXPECT_EQ(hits[0]->Json(), "[4096,-5,0]");
    EXPECT_EQ(hits[0]->frame, p.loaded);
    EXPECT_EQ(p.result.end_frame, p.loaded);
    for (int t = 1; t <= n; ++t) EXPECT_EQ(p.H().Get<host::Battle>().hits_per_target[t], 1) << t;
    EXPECT_EQ(p.H().CountCalls("RenderPassAdd"), 0);
    EXPECT_EQ(p.H().CountCalls("ScreenPassBegin"), 0);
  }
}

TEST(HostSequence, PerformingRunsTheSequenceOnTheOpaqueOverlay) {
  for (bool by_status : {false, true})
    for (int n : kTargetCounts) {
      Played p = Play(kSequence, {.world = PerformingWorld(n, by_status)});
      ExpectCleanEnd(p);
      host::HostCore& h = p.H();
      EXPECT_EQ(Relative(p, "RenderPassAdd"), (std::vector<int>{0}));
      EXPECT_EQ(Relative(p, "SoundPlay"), (std::vector<int>{0}));
      // Hidden: everyone but the participants; levels raised on the
      // participants' actors and the one attachment there is.
      std::vector<std::string> hidden;
      for (const host::Event* e : h.CallsTo("CharacterSetVisible"))
        if (e->frame == p.loaded && e->Words()[1] == 0) hidden.push_back(std::to_string(e->Words()[0]));
      EXPECT_EQ(hidden.size(), static_cast<size_t>(n) + 3);
      const auto& levels = h.Get<host::Characters>().levels;
      EXPECT_TRUE(levels.count("attachment:0.0"));
      EXPECT_FALSE(levels.count("attachment:0.1"));
      EXPECT_EQ(levels.size(), static_cast<size_t>(n) + 2);

      // The overlay from table-C frame 6, 0.025 per pass, drawn at 1/1.1 of it.
      std::vector<float> overlay;
      for (const host::Event* e : h.CallsTo("ScreenPassSetColor")) overlay.push_back(e->Float(3));
      ASSERT_GT(overlay.size(), static_cast<size_t>(kOpaque));
      for (int t = 0; t <= 5; ++t) EXPECT_EQ(overlay[t], 0.0f) << t;
      EXPECT_FLOAT_EQ(overlay[6], 0.025f / 1.1f);
      EXPECT_LT(overlay[kOpaque - 1], 1.0f / 1.1f);
      EXPECT_EQ(overlay[kOpaque], 1.0f / 1.1f);

      // A (far, program 1) from the first opaque pass, B (near, program 0)
      // from its frame 15, D's sequence from its frame 90 with the first
      // participant; the end after state 5: the overlay steps down once,
      // then the draw routine ends the effect.
      const std::vector<Started> started = StartedInstances(p);
      ASSERT_EQ(started.size(), 2u);
      EXPECT_EQ(started[0].frame, kOpaque);
      EXPECT_EQ(started[0].program, 1);
      EXPECT_EQ(started[0].released, p.loaded + kOpaque + 29) << "the far program releases itself once it ends";
      EXPECT_EQ(started[1].frame, kOpaque + 15);
      EXPECT_EQ(started[1].program, 0);
      const int seq = kOpaque + 90;
      EXPECT_EQ(Relative(p, "SequenceStart"), (std::vector<int>{seq}));
      EXPECT_EQ(ArgsOf(h, "SequenceSetCharacter"), (std::vector<std::string>{"[0]"}));
      EXPECT_EQ(Relative(p, "SequenceEnd"), (std::vector<int>{seq + kSequenceFrames}));
      EXPECT_FLOAT_EQ(overlay.back(), 0.975f / 1.1f);
      EXPECT_EQ(p.result.end_frame - p.loaded, seq + kSequenceFrames + 2);
      EXPECT_EQ(Relative(p, "RenderPassRemove"), (std::vector<int>{seq + kSequenceFrames + 2}));
      EXPECT_EQ(Relative(p, "ActorDrawBegin").front(), 110);
      EXPECT_EQ(Relative(p, "ScreenSetColorScale").front(), 100);
      // The near program holds at 70 units with half opacity to its frame
      // 75, then rushes in, fading by 0.8 a step.
      int rush = 0;
      for (const host::Event* e : h.CallsTo("VecTransform"))
        if (e->Floats(2) == std::vector<float>{0.0f, 0.0f, 69.0f, 0.0f}) rush = e->frame - p.loaded;
      EXPECT_EQ(rush, kOpaque + 76);
      for (const auto& [character, v] : h.world().characters.visible) EXPECT_EQ(v, 1) << character;
    }
}

TEST(HostSequence, WithoutState5TheEffectNeverEnds) {
  host::World w = PerformingWorld(3);
  w.scene.sequence_frames = -1;
  Played p = Play(kSequence, {.world = w, .max_frames = 400});
  EXPECT_EQ(p.result.status, host::kNotEnded);
  EXPECT_EQ(p.H().CountCalls("SequenceStart"), 1);
}

// The host ends the effect before its done path: before the sequence and
// while it runs. The end routine removes the pass, ends the sequence,
// releases the programs and gives back levels and visibility.
TEST(HostSequence, EndBeforeTheDonePathGivesBackWhatIsChanged) {
  for (int end : {100, 150}) {
    Played p = Play(kSequence, {.world = PerformingWorld(3), .end_at = end});
    ExpectCleanEnd(p);
    EXPECT_EQ(p.H().FramesOf("RenderPassRemove"), (std::vector<int>{p.H().Get<host::Lifecycle>().end_called_frame})) << end;
    EXPECT_EQ(p.H().CountCalls("SequenceEnd"), end > 140 ? 1 : 0) << end;
    for (const auto& [character, v] : p.H().world().characters.visible) EXPECT_EQ(v, 1) << character;
  }
}

// A second play while the plug-in stays loaded plays the whole effect again.
TEST(HostSequence, SecondPlayRunsAgain) {
  auto plugin = fxtest::OpenPlugin(kSequence, false);
  ASSERT_NE(plugin, nullptr);
  host::World w = PerformingWorld(3);
  Played first = PlayOn(*plugin, {.world = w});
  ExpectCleanEnd(first);
  HandBackPackage(first);
  first.host.reset();
  Played second = PlayOn(*plugin, {.world = w});
  ExpectCleanEnd(second);
  EXPECT_EQ(second.H().CountCalls("RenderPassAdd"), 1);
  EXPECT_EQ(second.H().CountCalls("SoundPlay"), 1);
  EXPECT_EQ(second.H().CountCalls("SequenceStart"), 1);
}

TEST(HostSequence, BothBuildsTraceTheSame) {
  const host::TraceTape so = Play(kSequence, {.world = PerformingWorld(3)}).Tape();
  Played dll = Play(kSequence, {.world = PerformingWorld(3), .dll = true});
  ExpectCleanEnd(dll);
  EXPECT_TRUE(fxtest::SameTrace(so, dll.Tape()));
}

}  // namespace
}  // namespace timed
