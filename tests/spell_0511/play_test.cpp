// Effect 0511 played through the test host with 1, 3, 8 and 32 targets:
// frames counted from the first run of the timeline task. The extra models
// loaded at 0 and made at 652 under characters 32 to 34, the sounds, the
// turns' visibility, the clean-up at 1273 (the objects restored, every extra
// resource released part 1 then 0, the trail's 320 cached sprites dropped,
// every matrix detached), the height adjustment of battle setting
// 0x18B0046, and the shared object's trace against the DLL's.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/common/play.h"

namespace {

constexpr int kEnd = 1273;
constexpr int32_t kIds[3] = {12314, 12315, 12316};

int StartOf(const host::HostCore& h) {
  for (const host::Event& e : h.Events())
    if (e.Is(host::Routine::PppManagerInit)) return e.frame + 1;
  return -1;
}

host::World WorldOf(int targets) {
  host::World w = fxtest::WorldWithTargets(targets);
  w.characters.check_restored = true;
  return w;
}

class Playthrough : public ::testing::TestWithParam<int> {};

TEST_P(Playthrough, GathersGrowsTurnsAndCleansUp) {
  const int n = GetParam();
  fxtest::PlayRequest rq{.plugin = "spell_0511", .world = WorldOf(n)};
  rq.extra_frames = 2;
  const fxtest::Played p = fxtest::PlayPlugin(rq);
  ASSERT_EQ(p.result.status, host::kEnded) << p.result.message;
  for (const std::string& f : p.result.failures) ADD_FAILURE() << f;
  const host::HostCore& h = p.H();
  const int s = StartOf(h);
  ASSERT_GT(s, 0);

  // The three extra resources and their part 1 requested at 0, no poll; the
  // objects made at 652, one distinct actor each, bound and not host-driven.
  for (const char* routine : {"ExtraResourceLoad", "ExtraResourceLoadPart"}) {
    const auto calls = h.CallsTo(routine);
    ASSERT_EQ(calls.size(), 3u) << routine;
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(calls[k]->frame - s, 0) << routine;
      EXPECT_EQ(calls[k]->Int(0), kIds[k]) << routine;
    }
  }
  EXPECT_TRUE(h.CallsTo("ExtraResourceIsLoading").empty());
  const auto made = h.CallsTo("ObjectCreate");
  ASSERT_EQ(made.size(), 3u);
  std::set<uint32_t> objects;
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(made[k]->frame - s, 652);
    EXPECT_EQ(made[k]->Int(0), kIds[k]);
    objects.insert(made[k]->RetWord());
  }
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(h.CallsTo("ExtraResourceBindPart").size(), 3u);
  for (const host::Event* e : h.CallsTo("ActorSetHostDriven")) {
    EXPECT_TRUE(objects.count(e->Word(0)));
    EXPECT_EQ(e->Int(1), 0);
  }

  // The target count goes from 3 to 6 at 652: the turns hide and show the
  // extra models through the actor table's entries 32 to 34.
  std::map<int, std::vector<std::pair<uint32_t, int>>> hidden;  // frame -> (object, hidden)
  for (const host::Event* e : h.CallsTo("ActorSetHidden"))
    if (objects.count(e->Word(0))) hidden[e->frame - s].push_back({e->Word(0), e->Int(1)});
  const uint32_t o0 = made[0]->RetWord(), o1 = made[1]->RetWord(), o2 = made[2]->RetWord();
  EXPECT_EQ(hidden[897], (std::vector<std::pair<uint32_t, int>>{{o0, 1}, {o2, 1}}));
  EXPECT_EQ(hidden[907], (std::vector<std::pair<uint32_t, int>>{{o1, 1}}));
  EXPECT_EQ(hidden[947], (std::vector<std::pair<uint32_t, int>>{{o0, 0}}));
  EXPECT_EQ(hidden[957], (std::vector<std::pair<uint32_t, int>>{{o0, 1}}));
  EXPECT_EQ(hidden[997], (std::vector<std::pair<uint32_t, int>>{{o2, 0}}));
  EXPECT_EQ(hidden[1007], (std::vector<std::pair<uint32_t, int>>{{o2, 1}}));

  // The caster and the two characters after it (the caster is character 0).
  std::set<int32_t> flagged;
  for (const host::Event* e : h.CallsTo("CharacterSetEffectFlag")) flagged.insert(e->Int(0));
  EXPECT_EQ(flagged, (std::set<int32_t>{0, 1, 2}));

  // Sounds 0 to 3 of the cue package at 0, 421, 742 and 897.
  std::vector<int> sounds;
  for (int f : h.FramesOf("SoundPlay")) sounds.push_back(f - s);
  EXPECT_EQ(sounds, (std::vector<int>{0, 421, 742, 897}));

  // The clean-up at 1273: the objects restored, each resource released part
  // 1 then 0, the trail's sprites (trail, 0) to (trail, 319) dropped.
  std::set<uint32_t> restored;
  for (const host::Event* e : h.CallsTo("ActorRestore")) {
    EXPECT_EQ(e->frame - s, kEnd);
    restored.insert(e->Word(0));
  }
  EXPECT_EQ(restored, objects);
  std::vector<std::pair<int32_t, int32_t>> releases;
  for (const host::Event& e : h.Events()) {
    if (e.Is(host::Routine::ExtraResourceReleasePart)) releases.push_back({e.Int(0), 10 + e.Int(1)});
    if (e.Is(host::Routine::ExtraResourceRelease)) releases.push_back({e.Int(0), e.Int(1)});
  }
  EXPECT_EQ(releases, (std::vector<std::pair<int32_t, int32_t>>{
                          {12314, 11}, {12314, 0}, {12315, 11}, {12315, 0}, {12316, 11}, {12316, 0}}));
  std::map<uint32_t, std::vector<int32_t>> keys_at_end;  // owner -> ids
  for (const host::Event* e : h.CallsTo("PrimCacheMakeKey"))
    if (e->frame - s == kEnd) keys_at_end[e->Word(0)].push_back(e->Int(1));
  std::vector<int32_t> trail_ids(320);
  for (int i = 0; i < 320; ++i) trail_ids[i] = i;
  bool trail_released = false;
  for (const auto& [owner, ids] : keys_at_end) trail_released = trail_released || ids == trail_ids;
  EXPECT_TRUE(trail_released);

  // The end after the main script's 1273 frames and the last instance; the
  // four characters' matrices detached.
  const host::Lifecycle& life = h.Get<host::Lifecycle>();
  EXPECT_GE(life.first_finished_frame - s, kEnd);
  EXPECT_GE(life.first_finished_frame, fxtest::LastRelease(h));
  EXPECT_EQ(p.result.instances_started, p.result.instances_released);
  int detached = 0;
  for (const host::Event* e : h.CallsTo("ActorAttachMatrix")) detached += e->Word(1) == 0 ? 1 : 0;
  EXPECT_EQ(detached, 4);
}

INSTANTIATE_TEST_SUITE_P(Targets, Playthrough, ::testing::Values(1, 3, 8, 32));

// In battle setting 0x18B0046 the walk's end points stand 0.9 lower (y
// grows downward) than in any other setting: the matrix of actor 2 (the
// character after the caster) during the walk.
TEST(SceneAdjustment, WalkEndsMoveInTheAdjustedSetting) {
  std::vector<float> heights;
  for (int32_t scene : {0x1230000, 0x18b0046}) {
    fxtest::PlayRequest rq{.plugin = "spell_0511", .world = WorldOf(3)};
    rq.world.scene.scene_id = scene;
    auto height = std::make_shared<float>(0.0f);
    rq.before_frame = [height](host::HostCore& h, int frame) {
      const int s = StartOf(h);
      if (s < 0 || frame != s + 1250) return;
      // Actors 0 to 3 attach their matrices in the set-up, in order.
      int seen = 0;
      for (const host::Event* e : h.CallsTo("ActorAttachMatrix"))
        if (e->Word(1) != 0 && ++seen == 3) {
          float m[16];
          std::memcpy(m, reinterpret_cast<const void*>(static_cast<uintptr_t>(e->Word(1))), sizeof m);
          *height = m[13];
        }
    };
    const fxtest::Played p = fxtest::PlayPlugin(rq);
    ASSERT_EQ(p.result.status, host::kEnded) << p.result.message;
    heights.push_back(*height);
  }
  EXPECT_NEAR(heights[1] - heights[0], 0.9f, 1e-4);
}

TEST(SameTrace, SharedObjectAndDll) {
  host::TraceTape traces[2];
  for (int dll = 0; dll < 2; ++dll) {
    fxtest::PlayRequest rq{.plugin = "spell_0511", .dll = dll == 1, .world = WorldOf(8)};
    fxtest::Played p = fxtest::PlayPlugin(rq);
    ASSERT_EQ(p.result.status, host::kEnded) << p.result.message;
    traces[dll] = p.CloseWithTape();
  }
  EXPECT_TRUE(fxtest::SameTrace(traces[0], traces[1]));
}

}  // namespace
