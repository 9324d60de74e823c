// Effect 0173 played with 1, 3, 8 and 32 targets: the caster's motion, the
// bone particle and first sound at frame 5, one thread per target at frame
// 25 with the second sound, each target hit once with its impact in the
// frame its thread is seen arrived (frames 26 to 39 only), the thread block
// growing and fading, the caster given back and the end reported with
// nothing left behind; threads that arrive late or never give no hit; both
// builds trace alike.
#include <cstring>
#include <map>
#include <set>

#include "tests/common/ego_member_fixture.h"

namespace {

constexpr int kCaster = 0;  // the default world's caster

// Frames as the main program counts them (0 its first call).
int F(const egofam::Playthrough& r, int frame) { return r.Call(frame) - 1; }

// What the host reads of the thread block, sampled before every frame.
struct BlockSample {
  uint8_t a, b;
  float growth;
};

struct Thread173Run {
  egofam::Playthrough p;
  std::map<int, BlockSample> block;  // by program frame, as left by the frame before
};

Thread173Run PlayWith(int targets, std::vector<int> thread_updates = {}, bool dll = false) {
  Thread173Run run;
  egofam::PlaySetup s;
  s.world = fxtest::WorldWithTargets(targets);
  s.world.curves.thread_updates = std::move(thread_updates);
  auto* block = &run.block;
  host::HostCore** live = new host::HostCore*(nullptr);
  s.models = [live](host::HostCore& h) { *live = &h; };
  s.before_frame = [block, live](int frame) {
    host::HostCore& h = **live;
    auto draws = h.CallsTo("ThCstDraw");
    auto loaded = h.CallsTo("CameraGetProjectionMatrix");
    if (draws.empty() || loaded.empty()) return;
    const auto* b = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(draws[0]->Words().at(3)));
    BlockSample v{b[3], b[7], 0.0f};
    std::memcpy(&v.growth, b + 36, 4);
    (*block)[frame - loaded[0]->frame] = v;  // the state after program frame `frame - load - 1`
  };
  run.p = egofam::Play("spell_0173", std::move(s), dll);
  delete live;
  return run;
}

void Clean(const egofam::Playthrough& p) {
  egofam::ExpectCleanEnd(p);
  EXPECT_TRUE(p.H().Findings().empty()) << p.H().Findings().front();
  EXPECT_EQ(p.result.work_areas, p.result.work_areas_freed);
}

class Spell0173Play : public ::testing::TestWithParam<int> {};

TEST_P(Spell0173Play, ThreadsHitEveryTargetOnceAsTheyArrive) {
  const int n = GetParam();
  Thread173Run run = PlayWith(n);
  const egofam::Playthrough& p = run.p;
  ASSERT_NE(p.host, nullptr);
  Clean(p);

  auto motions = p.Calls("CharacterStartMotion");
  ASSERT_EQ(motions.size(), 1u);
  EXPECT_EQ(F(p, motions[0]->frame), 0);
  EXPECT_EQ(motions[0]->Int("character"), kCaster);
  EXPECT_EQ(motions[0]->Int("motion"), 194);

  // Sound 0 at frame 5 with the bone particle (program 0), sound 1 with the
  // threads at frame 25.
  std::vector<std::pair<int, int>> sounds;
  for (const host::Event* e : p.Calls("SoundPlayAt")) sounds.emplace_back(F(p, e->frame), p.SoundIndex(*e));
  EXPECT_EQ(sounds, (std::vector<std::pair<int, int>>{{5, 0}, {25, 1}}));
  auto setups = p.Calls("ThCstSetup");
  ASSERT_EQ(setups.size(), 1u);
  EXPECT_EQ(F(p, setups[0]->frame), 25);
  EXPECT_EQ(setups[0]->Int("count"), 6);
  EXPECT_EQ(setups[0]->Int("size"), 96);
  EXPECT_EQ(p.Calls("ThCstReset").size(), static_cast<size_t>(n));

  // One thread per target, arriving at its 12th update (frame 36): every
  // target hit once in frame 37, with the effect's handle first, and its
  // impact (program 1) started with the hit.
  const auto& curves = p.H().Get<host::Curves>().curves;
  ASSERT_EQ(curves.size(), static_cast<size_t>(n));
  for (const auto& [record, c] : curves) EXPECT_EQ(F(p, c.arrived_frame), 36) << c.index;
  std::multiset<int> hit;
  for (const host::Event* e : p.Calls("BattleHit")) {
    hit.insert(e->Int("target"));
    EXPECT_EQ(F(p, e->frame), 37);
    EXPECT_EQ(e->Int("source"), p.H().world().effect.handle);
    EXPECT_EQ(e->Int("kind"), 0);
  }
  const std::vector<int> targets = egofam::Characters(n);
  EXPECT_EQ(hit, std::multiset<int>(targets.begin(), targets.end()));
  std::vector<std::pair<int, int>> starts;
  for (const auto& i : p.Instances()) starts.emplace_back(F(p, i.start_frame), i.program_index);
  std::vector<std::pair<int, int>> want = {{5, 0}};
  for (int i = 0; i < n; ++i) want.emplace_back(37, 1);
  EXPECT_EQ(starts, want);

  // The block: the growth 0.5, 0.6, 0.72, then 0.8 from frame 29; bytes 3
  // and 7 fade from frame 41 and are 0 from frame 47.
  const struct {
    int frame;
    uint8_t a, b;
    float growth;
  } block[] = {{25, 255, 64, 0.5f},  {26, 255, 64, 0.6f},  {27, 255, 64, 0.72f}, {28, 255, 64, 0.8f},
               {40, 255, 64, 0.8f},  {41, 216, 54, 0.8f},  {46, 25, 6, 0.8f},    {47, 0, 0, 0.8f}};
  for (const auto& b : block) {
    auto it = run.block.find(b.frame + 1);  // sampled before the next frame
    ASSERT_NE(it, run.block.end()) << b.frame;
    EXPECT_EQ(it->second.a, b.a) << b.frame;
    EXPECT_EQ(it->second.b, b.b) << b.frame;
    EXPECT_NEAR(it->second.growth, b.growth, 1e-6f) << b.frame;
  }

  // The caster given back once its motion is done, and the end after it.
  auto states = p.Calls("CharacterSetState");
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states[0]->Int("character"), kCaster);
  EXPECT_GE(F(p, states[0]->frame), 48);
  EXPECT_GE(p.result.end_frame, states[0]->frame);
}

INSTANTIATE_TEST_SUITE_P(Targets, Spell0173Play, ::testing::Values(1, 3, 8, 32));

// Each thread lands when the host says: arrivals seen in frames 26 to 39
// hit (the first and the last frame of the window included); a thread that
// arrives later or never gives neither impact nor hit.
TEST(Spell0173Threads, OnlyThreadsSeenArrivedInTheWindowHit) {
  // Updates to arrival per thread: frame 25 + updates - 1, seen one frame later.
  Thread173Run run = PlayWith(6, {1, 0, 20, 14, 15, 5});
  const egofam::Playthrough& p = run.p;
  ASSERT_NE(p.host, nullptr);
  Clean(p);
  std::vector<std::pair<int, int>> hits;
  for (const host::Event* e : p.Calls("BattleHit")) hits.emplace_back(F(p, e->frame), e->Int("target"));
  EXPECT_EQ(hits, (std::vector<std::pair<int, int>>{{26, 1}, {30, 6}, {39, 4}}));
  std::vector<int> impacts;
  for (const auto& i : p.Instances())
    if (i.program_index == 1) impacts.push_back(F(p, i.start_frame));
  EXPECT_EQ(impacts, (std::vector<int>{26, 30, 39}));
}

TEST(Spell0173Trace, SharedObjectAndDllAgree) {
  for (int n : {3, 32}) {
    host::TraceTape so = PlayWith(n, {1, 0, 9}, false).p.CloseWithTape();
    host::TraceTape dll = PlayWith(n, {1, 0, 9}, true).p.CloseWithTape();
    EXPECT_TRUE(fxtest::SameTrace(so, dll)) << n;
  }
}

}  // namespace
