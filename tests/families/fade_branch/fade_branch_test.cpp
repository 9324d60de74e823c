// The fade-branch twins played through the test host, frames counted from
// the script's first frame (its first cue): the eight hits on all targets,
// the partner branch of effect 0393 (none, party characters 0 and 6, and an
// index past the voice table), both endings after the fade by the host's
// answer, the impact program by the first target's size, the host requests
// all ended, every matrix detached, the endings played to their end at large
// frame steps, and the same calls from the shared object and the DLL.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/common/on_loaded_fixture.h"
#include "tests/common/play.h"

namespace onloaded {
namespace {

constexpr int kNoPartnerAnswer = -1;

// Motions of 20 frames, so that every caster list has ended before the
// script does; character c of the party has kind 5000 + c.
host::World BranchWorld(int targets, int32_t start_number, int32_t partner, int32_t answer) {
  host::World w = BaseWorld(targets);
  w.characters.motion_frames = 20;
  for (int c = 0; c <= 6; ++c) w.characters.kinds[c] = 5000 + c;
  w.signals.request_numbers = {start_number, partner};
  w.battle.target_value = answer;
  return w;
}

// The script's frame 0: its first cue.
int ScriptStart(const PlayRun& run) {
  for (const HostCall* c : run.Of("ResourceItemInstall"))
    if (c->words[1] == 0) return c->frame;
  return -1;
}

// The frame of the first SoundPlay of kind-6 item k, counted from `s`.
int SoundFrame(const PlayRun& run, int k, int s) {
  for (const HostCall* c : run.Of("SoundPlay"))
    if (c->item == k) return c->frame - s;
  return -1;
}

std::vector<int> SoundFrames(const PlayRun& run, int k, int s) {
  std::vector<int> out;
  for (const HostCall* c : run.Of("SoundPlay"))
    if (c->item == k) out.push_back(c->frame - s);
  return out;
}

bool IsModel(const HostCall* c) { return c->args.find("object:16425") != std::string::npos; }

struct Pairing {
  int frame;
  bool with_partner;  // second argument a made object (the partner)
  bool with_caster;
  int32_t mode;
  bool operator==(const Pairing&) const = default;
};

std::vector<Pairing> Pairings(const PlayRun& run, int s) {
  std::vector<Pairing> out;
  for (const HostCall* c : run.Of("CharacterSetPair")) {
    EXPECT_TRUE(IsModel(c)) << c->Text();
    const std::string second = c->args.substr(c->args.find(',') + 1);
    out.push_back({c->frame - s, second.rfind("\"object:", 0) == 0, second.rfind("\"actor:0\"", 0) == 0,
                   static_cast<int32_t>(c->words[2])});
  }
  return out;
}

std::vector<int> ModelAttachFrames(const PlayRun& run, int s, bool attach) {
  std::vector<int> out;
  for (const HostCall* c : run.Of("ActorAttachMatrix"))
    if (IsModel(c) && (c->words[1] != 0) == attach) out.push_back(c->frame - s);
  return out;
}

// ---------------------------------------------------------------------------
// Effect 0393.

struct PartnerCase {
  const char* name;
  int32_t partner;     // the set-up's request number
  bool shown;          // a partner model is made
  int voice;           // its kind-6 voice item
};

constexpr int kHits0393[] = {196, 210, 221, 235, 250, 272, 294, 321};

class Partner0393 : public ::testing::TestWithParam<std::tuple<PartnerCase, int, int>> {};

TEST_P(Partner0393, BranchAndEndingAsTheHostAnswers) {
  const auto [pc, answer, n] = GetParam();
  const PlayRun run = Play("spell_0393", BranchWorld(n, 2, pc.partner, answer));
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  const int s = ScriptStart(run);
  ASSERT_GE(s, 0);

  // F: the first frame of the ending, after the fade (at the earliest 535).
  const int f = SoundFrame(run, answer != 0 ? 3 : 4, s);
  EXPECT_EQ(SoundFrame(run, answer != 0 ? 4 : 3, s), -1);
  ASSERT_GE(f, 535);
  EXPECT_EQ(run.FramesOf("HostRequestBegin"), std::vector<int>{s + 523});

  // The eight hits on all targets, and the impact's by default.
  std::vector<int> hits(std::begin(kHits0393), std::end(kHits0393));
  if (answer != 0) hits.push_back(f + 34);
  std::vector<int> got;
  for (const HostCall* c : run.Of("BattleHit")) {
    EXPECT_EQ(static_cast<int32_t>(c->words[1]), -5) << c->Text();
    got.push_back(c->frame - s);
  }
  EXPECT_EQ(got, hits);

  // The partner: made with the models, paired with the model, voiced at 475
  // and hidden at 498; without one the model glides in from 453 to 498.
  const int unpair = answer != 0 ? f + 23 : f + 39;
  std::vector<Pairing> want;
  if (pc.shown) want.push_back({453, true, false, pc.partner == 6 ? 4 : 14});
  if (pc.shown) want.push_back({498, false, false, 0});
  want.push_back({498, false, true, 18});
  want.push_back({unpair, false, false, 0});
  EXPECT_EQ(Pairings(run, s), want);
  EXPECT_EQ(SoundFrames(run, pc.voice, s), pc.shown ? std::vector<int>{475} : std::vector<int>{});
  // The set-up asks the partner's kind (later queries are the first
  // target's size test).
  int kinds = 0;
  for (const HostCall* c : run.Of("CharacterGetKind"))
    if (c->frame < s) ++kinds;
  EXPECT_EQ(kinds, pc.shown ? 1 : 0);
  std::vector<int> attached = {};
  if (!pc.shown) attached.push_back(453);
  if (answer != 0) attached.push_back(f + 23);
  EXPECT_EQ(ModelAttachFrames(run, s, true), attached);
  EXPECT_EQ(ModelAttachFrames(run, s, false), (pc.shown ? std::vector<int>{} : std::vector<int>{498}));
  std::vector<int> part;
  for (const HostCall* c : run.Of("ActorSetPartVisible")) {
    EXPECT_NE(c->args.find("actor:6"), std::string::npos) << c->Text();
    part.push_back(c->frame - s);
  }
  EXPECT_EQ(part, (pc.partner == 6 ? std::vector<int>{453, 498} : std::vector<int>{}));

  // The end of the timeline: F + 150 by default, F + 104 otherwise; the
  // models restored then, the end reported once every instance is over.
  std::vector<int> restored;
  for (const HostCall* c : run.Of("ActorRestore")) restored.push_back(c->frame - s);
  const int end = answer != 0 ? f + 150 : f + 104;
  EXPECT_EQ(restored, (pc.shown ? std::vector<int>{end, end} : std::vector<int>{end}));
  EXPECT_GE(run.EndReport(), run.LastRelease());
  EXPECT_GE(run.EndReport() - s, end);
}

INSTANTIATE_TEST_SUITE_P(
    Partners, Partner0393,
    ::testing::Combine(::testing::Values(PartnerCase{"NoPartner", kNoPartnerAnswer, false, 6},
                                         PartnerCase{"Partner0", 0, true, 6}, PartnerCase{"Partner6", 6, true, 8},
                                         PartnerCase{"PastTheVoiceTable", 9, false, 6}),
                       ::testing::Values(0, 1), ::testing::Values(1, 3, 8, 32)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) != 0 ? "_Default_" : "_Alternative_") +
             std::to_string(std::get<2>(info.param)) + "_targets";
    });

// A query answer of 1 or 2 silences the partner's voice.
TEST(Spell0393, QueryAnswerSilencesThePartner) {
  for (int32_t q : {0, 1, 2, 3}) {
    host::World w = BranchWorld(3, 2, 5, 1);
    w.signals.query_result = q;
    const PlayRun run = Play("spell_0393", w);
    ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
    EXPECT_EQ(SoundFrames(run, 7, ScriptStart(run)).size(), q == 1 || q == 2 ? 0u : 1u) << q;
  }
}

// A large first target is struck at its point 16 by program 3, any other
// 0.5 below its top by program 4.
TEST(Spell0393, ImpactBySizeOfTheFirstTarget) {
  struct Size {
    const char* name;
    bool by_kind, by_flag;
  };
  for (const Size& size : {Size{"ordinary", false, false}, Size{"large kind", true, false}, Size{"large flag", false, true}}) {
    host::World w = BranchWorld(3, 2, kNoPartnerAnswer, 1);
    if (size.by_kind) w.characters.kinds[1] = 4233;
    if (size.by_flag) w.characters.large_characters = {1};
    const PlayRun run = Play("spell_0393", w);
    ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
    const bool large = size.by_kind || size.by_flag;
    const Strike* impact = nullptr;
    for (const Strike& s : run.strikes)
      if (s.program == 3 || s.program == 4) impact = &s;
    ASSERT_NE(impact, nullptr) << size.name;
    EXPECT_EQ(impact->program, large ? 3 : 4) << size.name;
    const Vec3 p = Point(w, 1, 16);
    const Vec3 at{p.x, large ? p.y : HeightY(w, 1) - 0.5f, p.z};
    ExpectVecNear(impact->base, at, size.name);
  }
}

// The start's request number goes to the host as effect number 0 (-1 for
// any negative one); every request opened with a number is ended by the
// end, the ones the end watch has not ended by the end routine.
TEST(Spell0393, HostRequestsNumberedAndEnded) {
  struct Numbers {
    int32_t start, partner;
    int opened;
  };
  for (const Numbers& k : {Numbers{2, 6, 2}, Numbers{-7, 3, 1}, Numbers{0, -1, 1}, Numbers{-1, -1, 0}}) {
    const std::string what = std::to_string(k.start) + ", " + std::to_string(k.partner);
    const PlayRun run = Play("spell_0393", BranchWorld(3, k.start, k.partner, 1));
    ASSERT_EQ(run.result.status, host::kEnded) << what << ": " << run.result.message;
    ASSERT_EQ(run.Of("EffectNumberSet").size(), 1u);
    EXPECT_EQ(static_cast<int32_t>(run.Of("EffectNumberSet")[0]->words[1]), k.start < 0 ? -1 : k.start) << what;
    EXPECT_EQ(run.Of("HostRequestCreate").size(), 2u) << what;
    // The end watch ends one on each of its reports; the end routine the
    // rest.
    const std::vector<int> ends = run.FramesOf("HostRequestEnd");
    const std::vector<int> reports = run.FramesOf("EffectReportFinished");
    ASSERT_GE(ends.size(), reports.size()) << what;
    EXPECT_EQ(std::vector<int>(ends.begin(), ends.begin() + static_cast<long>(reports.size())), reports) << what;
    EXPECT_EQ(ends.size(), std::max<size_t>(static_cast<size_t>(k.opened), reports.size())) << what;
  }
}

// The caster's matrix is attached from frame 40 to the end of the timeline
// by default, and to the end of the fall in the alternative ending.
TEST(Spell0393, CasterMatrixAttachedUntilTheTimelineOrTheFallEnds) {
  for (int32_t answer : {0, 1}) {
    const PlayRun run = Play("spell_0393", BranchWorld(3, 2, kNoPartnerAnswer, answer));
    ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
    const int s = ScriptStart(run);
    const int f = SoundFrame(run, answer != 0 ? 3 : 4, s);
    std::vector<std::pair<int, bool>> caster;
    for (const HostCall* c : run.Of("ActorAttachMatrix"))
      if (c->args.find("\"actor:0\"") != std::string::npos) caster.push_back({c->frame - s, c->words[1] != 0});
    const int end = answer != 0 ? f + 150 : f + 104;
    std::vector<std::pair<int, bool>> want = {{40, true}};
    if (answer == 0) want.push_back({f + 58, false});
    want.push_back({end, false});
    EXPECT_EQ(caster, want) << answer;
  }
}

// At a large frame step (a host that runs slowly) the script's waits count
// frames while its hooks and the instances count calls. The flight still
// ends in the impact (its hit, the flight's instance released before the
// impact's starts, the model hidden), the fall still ends (the caster's
// matrix detached, record 0 started, the caster's list ended), record 9 is
// free again when the caster comes back, and the effect ends with every
// instance released.
class LargeSteps0393 : public ::testing::TestWithParam<std::tuple<int, int32_t>> {};

TEST_P(LargeSteps0393, EndingsPlayToTheirEnd) {
  const auto [step, answer] = GetParam();
  host::World w = BranchWorld(32, 2, kNoPartnerAnswer, answer);
  w.effect.frame_step = step;
  const PlayRun run = Play("spell_0393", w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  EXPECT_EQ(run.result.instances_started, run.result.instances_released);
  for (const Strike& st : run.strikes) EXPECT_GE(st.release, 0) << "program " << st.program;

  // The eight hits, and the impact's by default.
  EXPECT_EQ(run.Of("BattleHit").size(), answer != 0 ? 9u : 8u);
  const Strike* flight = nullptr;
  const Strike* impact = nullptr;
  int fall = 0, nines = 0;
  for (const Strike& st : run.strikes) {
    if (st.program == 1) flight = &st;
    if (st.program == 3 || st.program == 4) impact = &st;
    if (st.program == 0) ++fall;
    if (st.program == 9) ++nines;
  }
  int hidden = 0;
  for (const HostCall* c : run.Of("ActorSetHidden"))
    if (IsModel(c) && c->words[1] == 1) ++hidden;
  std::vector<std::pair<int, bool>> caster;
  for (const HostCall* c : run.Of("ActorAttachMatrix"))
    if (c->args.find("\"actor:0\"") != std::string::npos) caster.push_back({c->frame, c->words[1] != 0});
  const std::vector<int> restored = run.FramesOf("ActorRestore");
  ASSERT_EQ(restored.size(), 1u);  // the timeline's end, reached once
  if (answer != 0) {
    ASSERT_NE(flight, nullptr);
    ASSERT_NE(impact, nullptr);
    EXPECT_EQ(impact->program, 4);
    EXPECT_LE(flight->release, impact->first_step);
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(fall, 0);
    // Approach (3), target burst and the caster's return.
    EXPECT_EQ(nines, 5);
    ASSERT_EQ(caster.size(), 2u);
    EXPECT_EQ(caster[1], std::make_pair(restored[0], false));
  } else {
    EXPECT_EQ(flight, nullptr);
    EXPECT_EQ(impact, nullptr);
    EXPECT_EQ(fall, 1);
    // Detached at the fall's end, then again by the timeline's end.
    ASSERT_EQ(caster.size(), 3u);
    EXPECT_TRUE(caster[0].second);
    EXPECT_EQ(caster[1].second, false);
    EXPECT_LT(caster[1].first, restored[0]);
    EXPECT_EQ(caster[2], std::make_pair(restored[0], false));
  }
  EXPECT_GE(run.EndReport(), restored[0]);
  EXPECT_GE(run.EndReport(), run.LastRelease());
}

INSTANTIATE_TEST_SUITE_P(Steps, LargeSteps0393,
                         ::testing::Combine(::testing::Values(2, 3, 7, 20, 50, 100), ::testing::Values(0, 1)),
                         [](const auto& info) {
                           return std::string(std::get<1>(info.param) != 0 ? "Default_" : "Alternative_") + "step_" +
                                  std::to_string(std::get<0>(info.param));
                         });

// ---------------------------------------------------------------------------
// Effect 0450.

constexpr int kHits0450[] = {156, 170, 181, 195, 210, 232, 254, 281};

class Ending0450 : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(Ending0450, HitsAndEndingAsTheHostAnswers) {
  const auto [answer, n] = GetParam();
  const PlayRun run = Play("spell_0450", BranchWorld(n, 4, 6, answer));
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  const int s = ScriptStart(run);
  ASSERT_GE(s, 0);
  const int f = SoundFrame(run, answer != 0 ? 3 : 4, s);
  EXPECT_EQ(SoundFrame(run, answer != 0 ? 4 : 3, s), -1);
  ASSERT_GE(f, 452);

  std::vector<int> hits(std::begin(kHits0450), std::end(kHits0450));
  if (answer != 0) hits.push_back(f + 34);
  std::vector<int> got;
  for (const HostCall* c : run.Of("BattleHit")) {
    EXPECT_EQ(static_cast<int32_t>(c->words[1]), -5) << c->Text();
    got.push_back(c->frame - s);
  }
  EXPECT_EQ(got, hits);

  // The caster's first list waits 58 frames before its first motion.
  const std::vector<const HostCall*> motions = run.Of("CharacterStartMotion");
  ASSERT_FALSE(motions.empty());
  EXPECT_EQ(motions.front()->frame - s, 58);
  EXPECT_EQ(motions.front()->words[1], 210u);

  // No partner: no query of a kind, one model, paired only with the caster.
  for (const HostCall* c : run.Of("CharacterGetKind")) EXPECT_GE(c->frame, s + 452) << c->Text();
  const int unpair = answer != 0 ? f + 23 : f + 39;
  EXPECT_EQ(Pairings(run, s), (std::vector<Pairing>{{415, false, true, 18}, {unpair, false, false, 0}}));
  std::vector<int> attached = {370};
  if (answer != 0) attached.push_back(f + 23);
  EXPECT_EQ(ModelAttachFrames(run, s, true), attached);
  EXPECT_EQ(ModelAttachFrames(run, s, false), std::vector<int>{415});
  // The impact is always program 3.
  int impacts = 0;
  for (const Strike& st : run.strikes) {
    EXPECT_NE(st.program, 4);
    if (st.program == 3) ++impacts;
  }
  EXPECT_EQ(impacts, answer != 0 ? 1 : 0);

  // The end of the timeline at F + 120 or F + 144; the caster's matrix is
  // attached from frame 0 and detached by the end watch's report.
  const int end = answer != 0 ? f + 120 : f + 144;
  EXPECT_EQ(run.FramesOf("ActorRestore"), std::vector<int>{s + end});
  std::vector<std::pair<int, bool>> caster;
  for (const HostCall* c : run.Of("ActorAttachMatrix"))
    if (c->args.find("\"actor:0\"") != std::string::npos) caster.push_back({c->frame, c->words[1] != 0});
  ASSERT_GE(caster.size(), 2u);
  EXPECT_EQ(caster[0], std::make_pair(s, true));
  // Detached on each report of the end watch, first on its first.
  EXPECT_EQ(caster[1], std::make_pair(run.EndReport(), false));
  for (size_t i = 1; i < caster.size(); ++i) EXPECT_FALSE(caster[i].second);
  EXPECT_GE(run.EndReport(), run.LastRelease());
}

INSTANTIATE_TEST_SUITE_P(Endings, Ending0450, ::testing::Combine(::testing::Values(0, 1), ::testing::Values(1, 3, 8, 32)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) != 0 ? "Default_" : "Alternative_") +
                                  std::to_string(std::get<1>(info.param)) + "_targets";
                         });

// The shared flight at a large frame step: effect 0450's model still
// strikes (program 3 and its hit) after the flight's instance is released,
// and is hidden.
class LargeSteps0450 : public ::testing::TestWithParam<int> {};

TEST_P(LargeSteps0450, FlightEndsInTheImpact) {
  host::World w = BranchWorld(32, 4, 6, 1);
  w.effect.frame_step = GetParam();
  const PlayRun run = Play("spell_0450", w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  EXPECT_EQ(run.result.instances_started, run.result.instances_released);
  EXPECT_EQ(run.Of("BattleHit").size(), 9u);
  const Strike* flight = nullptr;
  int impacts = 0, impact_start = -1;
  for (const Strike& st : run.strikes) {
    if (st.program == 1) flight = &st;
    if (st.program == 3) ++impacts, impact_start = st.first_step;
  }
  ASSERT_NE(flight, nullptr);
  EXPECT_EQ(impacts, 1);
  EXPECT_LE(flight->release, impact_start);
  int hidden = 0;
  for (const HostCall* c : run.Of("ActorSetHidden"))
    if (IsModel(c) && c->words[1] == 1) ++hidden;
  EXPECT_EQ(hidden, 1);
  EXPECT_GE(run.EndReport(), run.LastRelease());
}

INSTANTIATE_TEST_SUITE_P(Steps, LargeSteps0450, ::testing::Values(2, 7, 100),
                         [](const auto& info) { return "step_" + std::to_string(info.param); });

// Effect 0450 holds the start's request only: the end routine ends it.
TEST(Spell0450, StartRequestEndedByTheEndRoutine) {
  for (int32_t start : {5, -1}) {
    const PlayRun run = Play("spell_0450", BranchWorld(3, start, 6, 1));
    ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
    EXPECT_EQ(run.Of("HostRequestCreate").size(), 1u);
    EXPECT_EQ(run.Of("HostRequestEnd").size(), start >= 0 ? 1u : 0u) << start;
  }
}

// ---------------------------------------------------------------------------
// Both builds.

TEST(FadeBranch, SharedObjectAndDllAgree) {
  struct Run {
    const char* plugin;
    int32_t partner, answer;
  };
  for (const Run& r : {Run{"spell_0393", 6, 1}, Run{"spell_0393", kNoPartnerAnswer, 0}, Run{"spell_0450", 0, 1},
                       Run{"spell_0450", 0, 0}}) {
    Request rq;
    rq.plugin = r.plugin;
    rq.world = BranchWorld(8, 2, r.partner, r.answer);
    ExpectSameTraces(rq);
  }
}

}  // namespace
}  // namespace onloaded
