// Effect 0269 played through the test host: the caster's programs on the
// 85th frame, the hits 7 to 13 frames apart over the targets by their hit
// counts (eight, or one per hit of a larger battle), the thrown pieces for
// 103 frames, the targets left in state 0 and the pieces' keys released at
// the end, the draw handle in the pieces' draw record, and the same calls
// from both builds. Frames count from the set-up frame.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/common/on_loaded_fixture.h"

namespace onloaded {
namespace {

PlayRun PlayIt(const host::World& w) { return Play("spell_0269", w); }

struct HitCase {
  const char* name;
  int targets;
  std::map<int, int32_t> hit_counts;  // per target character (1 when unlisted)
  std::map<int32_t, int> expected;    // hits per target character
};

std::map<int32_t, int> OneEach(int n) {
  std::map<int32_t, int> m;
  for (int t = 1; t <= n; ++t) m[t] = 1;
  return m;
}

std::map<int, int32_t> ThreeEach(int n) {
  std::map<int, int32_t> m;
  for (int t = 1; t <= n; ++t) m[t] = 3;
  return m;
}

// A battle of fewer than eight hits sends the rest to the first target; one
// of 96 hits takes 192 pooled instances.
const HitCase kCases[] = {
    {"one_target", 1, {}, {{1, 8}}},
    {"three_of_one_hit", 3, {}, {{1, 6}, {2, 1}, {3, 1}}},
    {"weighted", 3, {{1, 4}, {2, 2}, {3, 2}}, {{1, 4}, {2, 2}, {3, 2}}},
    {"eight", 8, {}, OneEach(8)},
    {"thirty_two", 32, {}, OneEach(32)},
    {"ninety_six", 32, ThreeEach(32), {}},
};

class Hits : public ::testing::TestWithParam<HitCase> {};

TEST_P(Hits, LandsTheHitsAndThrowsThePieces) {
  const HitCase& c = GetParam();
  host::World w = BaseWorld(c.targets);
  for (const auto& [t, n] : c.hit_counts) w.battle.hits[t] = n;
  const PlayRun run = PlayIt(w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  CheckForms(run, Forms{'A', 0, false}, "spell_0269");

  // The four caster programs start on the main task's 85th run.
  const std::vector<int> starts = run.FramesOf("PppInstanceStart");
  ASSERT_GE(starts.size(), 4u);
  EXPECT_EQ(std::vector<int>(starts.begin(), starts.begin() + 4), std::vector<int>(4, 85));
  std::vector<int> programs;
  for (int i = 0; i < 4; ++i) programs.push_back(run.strikes[i].program);
  EXPECT_EQ(programs, (std::vector<int>{3, 3, 3, 0}));

  std::map<int32_t, int> expected = c.expected;
  if (expected.empty())
    for (const auto& [t, n] : c.hit_counts) expected[t] = n;
  EXPECT_EQ(run.HitsPerTarget(), expected);
  const std::vector<int> hits = run.FramesOf("BattleHit");
  int total = 0;
  for (const auto& [t, n] : expected) total += n;
  ASSERT_EQ(hits.size(), static_cast<size_t>(total));
  // 0 to 6 frames lie between frame 85 and the first hit, 7 to 13 between
  // two hits.
  EXPECT_GE(hits.front() - 85 - 1, 0);
  EXPECT_LE(hits.front() - 85 - 1, 6);
  for (size_t i = 1; i < hits.size(); ++i) {
    EXPECT_GE(hits[i] - hits[i - 1] - 1, 7) << i;
    EXPECT_LE(hits[i] - hits[i - 1] - 1, 13) << i;
  }

  // One piece a frame for 103 frames, each with its scatter.
  std::vector<int> spawns;
  for (const HostCall* r : run.Of("RandomFloatUpTo"))
    if (r->numbers.at(0) == 2.0f) spawns.push_back(r->frame);
  ASSERT_EQ(spawns.size(), 103u);
  EXPECT_EQ(spawns.front(), 86);
  EXPECT_EQ(spawns.back(), 188);

  // At the end every target is left in state 0 and the 128 piece keys are
  // released.
  std::map<int32_t, int> states;
  for (const HostCall* s : run.Of("CharacterSetState"))
    if (s->words[1] == 0) ++states[static_cast<int32_t>(s->words[0])];
  for (int t : w.battle.targets) EXPECT_EQ(states[t], 1) << t;
  EXPECT_EQ(run.Of("PrimCacheRelease").size(), 128u);
}

INSTANTIATE_TEST_SUITE_P(Battles, Hits, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Spell0269, WithoutTargetsNoHits) {
  const PlayRun run = PlayIt(BaseWorld(0));
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  EXPECT_TRUE(run.Of("BattleHit").empty());
  EXPECT_EQ(run.strikes.size(), 4u);
}

// The piece draw record holds the value of DrawHandleGet at 0x04: asked
// once, when the record is set up on loading, and read there by every mesh
// build and update of the pieces (in both builds).
TEST(Spell0269, PieceDrawRecordCarriesTheDrawHandle) {
  for (bool dll : {false, true}) {
    const char* what = dll ? "DLL" : "shared object";
    Request rq;
    rq.plugin = "spell_0269";
    rq.world = BaseWorld(1);
    rq.dll = dll;
    uint32_t handle = 0;
    std::set<uint32_t> held;  // word 0x04 of the records the calls of the frames so far named
    rq.each_frame = [&](host::HostCore& h, int frame) {
      if (frame % 20 != 0) return;
      const auto handles = h.CallsTo("DrawHandleGet");
      if (!handles.empty()) handle = handles.front()->RetWord();
      for (const char* routine : {"PrimCacheBuildMesh", "PrimCacheUpdateMesh"})
        for (const host::Event* e : h.CallsTo(routine)) {
          uint32_t word;
          std::memcpy(&word, reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(e->Word(2))) + 0x04, 4);
          held.insert(word);
        }
    };
    const PlayRun run = Play(rq);
    ASSERT_EQ(run.result.status, host::kEnded) << what << ": " << run.result.message;
    EXPECT_EQ(run.FramesOf("DrawHandleGet"), std::vector<int>{0}) << what;
    ASSERT_FALSE(run.Of("PrimCacheBuildMesh").empty()) << what;
    ASSERT_FALSE(run.Of("PrimCacheUpdateMesh").empty()) << what;
    EXPECT_NE(handle, 0u) << what;
    EXPECT_EQ(held, std::set<uint32_t>{handle}) << what;
  }
}

TEST(Spell0269, SharedObjectAndDllAgree) {
  for (int n : {1, 8}) {
    Request rq;
    rq.plugin = "spell_0269";
    rq.world = BaseWorld(n);
    ExpectSameTraces(rq);
  }
}

}  // namespace
}  // namespace onloaded
