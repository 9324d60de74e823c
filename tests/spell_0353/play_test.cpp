// Effect 0353 played through the test host: its timeline on character 20
// whatever targets the host names, the lights it gives back, its after-image
// and its end at large frame steps, the bound of its per-vertex levels, and
// its two builds against each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frame/prim_formats.h"
#include "host/host.h"
#include "tests/common/play.h"

namespace {

using host::World;

World WorldOf(int targets) { return fxtest::WorldWithTargets(targets); }

struct Play353 {
  fxtest::Played p;
  host::HostCore* host;
  host::PlayResult result;

  explicit Play353(World w, bool dll = false, int max_frames = 6000)
      : p(fxtest::PlayPlugin(
            {.plugin = "spell_0353", .dll = dll, .world = std::move(w), .max_frames = max_frames, .extra_frames = 2})),
        host(p.host.get()),
        result(p.result) {}
  std::vector<const host::Event*> Calls(const char* routine) const { return host->CallsTo(routine); }
  int First(const char* routine) const {
    const auto f = host->FramesOf(routine);
    return f.empty() ? -1 : f.front();
  }
  std::vector<int> Starts(int program) const { return fxtest::ProgramStarts(*host, program); }
};

class Timeline : public ::testing::TestWithParam<int> {};

TEST_P(Timeline, OnCharacterTwentyFromDimmingToRelease) {
  Play353 r(WorldOf(GetParam()));
  ASSERT_EQ(r.result.status, host::kEnded) << r.result.message;
  for (const std::string& f : r.result.failures) ADD_FAILURE() << f;
  EXPECT_EQ(r.result.instances_started, r.result.instances_released);
  const int s = r.First("SoundPlay");  // the script's first frame
  ASSERT_GE(s, 0);
  EXPECT_TRUE(r.Calls("BattleHit").empty());
  EXPECT_TRUE(r.Calls("EffectGetTargets").empty());

  // Four flashes from delays 0, 65, 80 and 110, a fifth under program 0 at
  // 180: the frames on which a nearly white rectangle begins.
  std::vector<int> flashes;
  int last = -10;
  for (const host::FadeRect& f : r.host->Get<host::Cameras>().fade_rects)
    if (f.color[0] > 0.9f) {
      if (f.frame > last + 1) flashes.push_back(f.frame - s);
      last = f.frame;
    }
  EXPECT_EQ(flashes, (std::vector<int>{0, 65, 80, 110, 180}));

  // Program 1 bursts from frame 10 every 10 to 20 frames until 179.
  const auto bursts = r.Starts(1);
  ASSERT_GE(bursts.size(), 8u);
  EXPECT_EQ(bursts.front(), s + 10);
  for (size_t k = 1; k < bursts.size(); ++k) {
    EXPECT_GE(bursts[k] - bursts[k - 1], 10);
    EXPECT_LE(bursts[k] - bursts[k - 1], 20);
  }
  EXPECT_LE(bursts.back(), s + 179);
  EXPECT_GT(bursts.back(), s + 179 - 20);
  // Program 0 from 180 to its release at 780.
  EXPECT_EQ(r.Starts(0), std::vector<int>{s + 180});
  for (const host::PppInstanceInfo& i : r.host->Get<host::Particles>().Instances())
    if (i.program_index == 0) {
      EXPECT_EQ(i.release_frame, s + 780);
    }

  // The ring: 305 calls from frame 0, its level rising 0, 1, ... 80 over
  // 120 and falling 79 to 0 over 185.
  const auto& sprites = r.host->Get<host::Draw>().sprites;
  ASSERT_EQ(sprites.size(), 305u);
  EXPECT_EQ(sprites.front().frame, s);
  EXPECT_NE(sprites.front().model_word, 0u);
  const int levels[][2] = {{0, 0}, {1, 1}, {119, 80}, {120, 79}, {304, 0}};
  for (const auto& [call, level] : levels) EXPECT_EQ(sprites[call].colour[0], level / 128.0f) << "call " << call;

  // The after-image slides to (-48, -16) over 80 calls from 200.
  const auto& offsets = r.host->Get<host::Characters>().copy_offsets.at("alt:20");
  ASSERT_EQ(offsets.size(), 80u);
  EXPECT_EQ(offsets.front().frame, s + 200);
  EXPECT_EQ(offsets.front().offsets, (std::array<int32_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(offsets.back().offsets, (std::array<int32_t, 4>{0, -48, -16, 0}));

  // The screen trembles from 222 to 306.
  int first_shake = -1, last_shake = -1;
  for (const host::Event* e : r.Calls("ScreenShakeSet"))
    if (e->Float(0) != 0.0f || e->Float(1) != 0.0f) {
      if (first_shake < 0) first_shake = e->frame;
      last_shake = e->frame;
    }
  EXPECT_EQ(first_shake, s + 222);
  EXPECT_LE(last_shake, s + 306);
  EXPECT_GE(last_shake, s + 300);

  // "sphere0" from 310, its radius growing 0.35 a frame until the release.
  std::vector<const host::ShaderValue*> sphere;
  for (const host::ShaderValue& v : r.host->Get<host::Draw>().shader_values)
    if (v.name == "sphere0") sphere.push_back(&v);
  ASSERT_EQ(sphere.size(), 470u);
  EXPECT_EQ(sphere.front()->frame, s + 310);
  EXPECT_EQ(sphere[0]->v[3], 0.0f);
  EXPECT_NEAR(sphere[1]->v[3], 0.35f, 1e-6);
  EXPECT_NEAR(sphere.back()->v[3], 0.35f * 469, 0.01);
  EXPECT_EQ(sphere.back()->frame, s + 779);

  // The lights return over 730 to 759: light 2's colour, warm from the
  // opening, reaches its saved value on the last of those frames.
  auto colour_at = [&](int frame) {
    for (const host::Event* e : r.Calls("SceneLightVectorSetB"))
      if (e->Words()[0] == 2 && e->frame == frame) {
        std::array<float, 3> c{};
        const std::vector<float> v = e->Floats("colour");
        for (int k = 0; k < 3; ++k) c[k] = v[k];
        return c;
      }
    return std::array<float, 3>{-1.0f, -1.0f, -1.0f};
  };
  const auto& saved = r.host->world().scene.lights[2];
  EXPECT_EQ(colour_at(s + 729), (std::array<float, 3>{1.0f, 0.8196079f, 0.6823530f}));
  EXPECT_NE(colour_at(s + 758), (std::array<float, 3>{saved[0], saved[1], saved[2]}));
  EXPECT_EQ(colour_at(s + 759), (std::array<float, 3>{saved[0], saved[1], saved[2]}));

  // At 780 the actor is hidden, the script ends and the end is reported.
  const auto hides = r.Calls("ActorSetHidden");
  ASSERT_EQ(hides.size(), 1u);
  EXPECT_EQ(hides[0]->frame, s + 780);
  EXPECT_EQ(r.First("ActorHide"), s + 60);
  EXPECT_EQ(r.First("EffectReportFinished"), s + 780);
  // Everything it switched on is off again.
  const host::Draw& d = r.host->Get<host::Draw>();
  EXPECT_EQ(d.lighting.at("alt:20"), 0);
  EXPECT_EQ(r.host->Get<host::Characters>().lock_state.at("alt:20"), 0);
  EXPECT_EQ(d.model_records_open, 0);
}
INSTANTIATE_TEST_SUITE_P(Targets, Timeline, ::testing::Values(1, 3, 8, 32));

// At a large frame step (a host that runs slowly) the script reaches frame
// 780 in fewer calls than the slide of the after-image takes (80 calls): the
// slide offsets the copy only between its begin and its end, each call one
// step further, and the effect still ends with every instance released and
// everything it switched on off again.
class LargeSteps : public ::testing::TestWithParam<int> {};

TEST_P(LargeSteps, CopyOffsetOnlyWhileItExistsAndTheEndReached) {
  World w = WorldOf(32);
  w.effect.frame_step = GetParam();
  Play353 r(w);
  ASSERT_EQ(r.result.status, host::kEnded) << r.result.message;
  EXPECT_EQ(r.result.instances_started, r.result.instances_released);

  std::vector<std::string> copy;
  for (const host::Event& e : r.host->Events())
    if (e.Name() == "ActorCopyBegin" || e.Name() == "ActorCopySetOffsets" || e.Name() == "ActorCopyEnd")
      copy.emplace_back(e.Name());
  ASSERT_GE(copy.size(), 3u);
  EXPECT_EQ(copy.front(), "ActorCopyBegin");
  EXPECT_EQ(copy.back(), "ActorCopyEnd");
  EXPECT_EQ(std::count(copy.begin(), copy.end(), "ActorCopyBegin"), 1);
  EXPECT_EQ(std::count(copy.begin(), copy.end(), "ActorCopyEnd"), 1);
  EXPECT_EQ(r.host->Get<host::Characters>().copies_open.at("alt:20"), 0);
  // Call k of the slide: (0, -48 k / 80, -16 k / 80, 0).
  const auto& offsets = r.host->Get<host::Characters>().copy_offsets.at("alt:20");
  ASSERT_FALSE(offsets.empty());
  EXPECT_LE(offsets.size(), 80u);
  for (size_t k = 1; k <= offsets.size(); ++k) {
    const int32_t v = -static_cast<int32_t>(k);
    EXPECT_EQ(offsets[k - 1].offsets, (std::array<int32_t, 4>{0, v * 48 / 80, v * 16 / 80, 0})) << "call " << k;
  }

  // Program 0 from the frame-180 step to its release with the actor hidden,
  // and the end reported then or later.
  const auto hides = r.Calls("ActorSetHidden");
  ASSERT_EQ(hides.size(), 1u);
  ASSERT_EQ(r.Starts(0).size(), 1u);
  EXPECT_EQ(fxtest::ProgramReleases(*r.host, 0), std::vector<int>{hides[0]->frame});
  EXPECT_GE(r.First("EffectReportFinished"), hides[0]->frame);
  const host::Draw& d = r.host->Get<host::Draw>();
  EXPECT_EQ(d.lighting.at("alt:20"), 0);
  EXPECT_EQ(r.host->Get<host::Characters>().lock_state.at("alt:20"), 0);
  EXPECT_EQ(d.model_records_open, 0);
}
INSTANTIATE_TEST_SUITE_P(Steps, LargeSteps, ::testing::Values(2, 7, 20, 50, 100),
                         [](const auto& info) { return "step_" + std::to_string(info.param); });

// The levels stay inside the draw area and below it the vertices the area
// holds: a model that claims more vertices gets levels for those only.
TEST(Mends, LevelsOfAModelLargerThanTheDrawAreaHolds) {
  World w = WorldOf(1);
  w.draw.model_vertex_count = 40000;
  w.draw.model_parts = 1;
  Play353 r(w, false, 330);
  const auto* area = static_cast<const uint8_t*>(r.host->Get<host::PrimCache>().draw_handle);
  ASSERT_NE(area, nullptr);
  const auto* levels = reinterpret_cast<const float*>(area + 0xF0000);
  const int room = (0xF0000 - static_cast<int>(kDrawAreaVertices)) / 16;
  EXPECT_EQ(levels[0], 128.0f);
  EXPECT_EQ(levels[room - 1], 128.0f);
  EXPECT_EQ(levels[room], 0.0f);
  EXPECT_EQ(levels[40000 - 1], 0.0f);
}

TEST(SameTrace, SharedObjectAndDll) {
  host::TraceTape traces[2];
  for (int dll = 0; dll < 2; ++dll) {
    Play353 r(WorldOf(3), dll == 1);
    ASSERT_EQ(r.result.status, host::kEnded) << r.result.message;
    traces[dll] = r.p.Tape();
  }
  EXPECT_TRUE(fxtest::SameTrace(traces[0], traces[1]));
}

}  // namespace
