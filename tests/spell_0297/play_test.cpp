// spell_0297 played with 1, 3, 8 and 32 targets: the model's three motions,
// the overlay's set-up, its value A ramp and its dissolve, the two particle
// programs beside the model, the model given back 210 calls after the first
// program (or when a long second motion ends), the end routine's parking of
// the model and the work area given back. Calls count from the main
// program's first call (call 1).
#include <cstring>

#include "host/domains/draw/draw.h"
#include "tests/common/ego_member_fixture.h"

namespace {

constexpr int32_t kOpen = 0x10751051;
constexpr int32_t kMiddle = 0x10751053;
constexpr int32_t kLast = 0x10751054;
using Pairs = std::vector<std::pair<int, int>>;

egofam::Playthrough Play0297(int targets, bool dll = false, int middle_frames = 0) {
  egofam::PlaySetup s;
  s.world = fxtest::WorldWithTargets(targets);
  if (middle_frames > 0) s.world.characters.motion_frames_by_motion[kMiddle] = middle_frames;
  return egofam::Play("spell_0297", std::move(s), dll);
}

uint32_t ModelActor(const egofam::Playthrough& p) { return p.Calls("ActorSetLockState").at(0)->Words().at(0); }

Pairs Motions(const egofam::Playthrough& p) {
  Pairs out;
  for (const host::Event* e : p.Calls("ActorStartMotion")) out.push_back({p.Call(e->frame), e->Int("motion")});
  return out;
}

// The call in which the model was given back (its placement put back).
int ReleaseCall(const egofam::Playthrough& p) {
  const auto all = p.Calls("ActorSetPlacement");
  return all.empty() ? -1 : p.Call(all.back()->frame);
}

class Spell0297Play : public ::testing::TestWithParam<int> {};

TEST_P(Spell0297Play, PlaysItsMotionsOverlayAndParticlesToTheEnd) {
  const egofam::Playthrough p = Play0297(GetParam());
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(p.Calls("BattleHit").empty());
  const uint32_t model = ModelActor(p);
  EXPECT_EQ(p.host->PlainName(reinterpret_cast<void*>(static_cast<uintptr_t>(model))).rfind("alt:20", 0), 0u);

  // Motions of 30 frames: the second when the first has finished, the third
  // when step 22 sees the second finished.
  const int first = 1, second = first + 30;
  const int program0 = second + 20, program1 = program0 + 125;
  EXPECT_EQ(Motions(p), (Pairs{{first, kOpen}, {second, kMiddle}, {program1 + 1, kLast}}));
  EXPECT_EQ(p.InstancePrograms(), (std::vector<int>{0, 1}));
  EXPECT_EQ(p.InstanceStarts(), (std::vector<int>{program0, program1}));
  EXPECT_EQ(ReleaseCall(p), program0 + 210);

  // The overlay's set-up: the draw record in the host work area, the
  // settings 0xF0000 >> 6 and 768000 >> 6, then reset to -1 when it leaves.
  const auto allocs = p.Calls("WorkAreaAlloc");
  ASSERT_EQ(allocs.size(), 1u);
  EXPECT_EQ(allocs[0]->Int("size"), 1024000);
  const auto draws = p.Calls("DrawRecordModel");
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->Words().at(1), model);
  EXPECT_EQ(draws[0]->Int("mode"), 1);
  std::vector<int> a_values;
  for (const host::Event* e : p.Calls("ModelDrawParamA")) a_values.push_back(e->Int("value"));
  EXPECT_EQ(a_values, (std::vector<int>{0xF0000 >> 6, -1}));
  EXPECT_EQ(p.Calls("ModelDrawParamB").front()->Int("value"), 768000 >> 6);
  EXPECT_EQ(p.Calls("WorkAreaFree").size(), 1u);
  EXPECT_EQ(p.Calls("WorkAreaFree")[0]->Words().at(0), allocs[0]->RetWord());

  // vec0 while drawn: A at 20000 until program 0, then 200 falling by 4 a
  // frame; the dissolve from the call after program 1 for 128 frames.
  const auto& draw = p.host->Get<host::Draw>();
  const float s = 1000.0f;  // ActorGetScale of the model in the default world
  std::vector<float> a_seen, wipe_seen;
  for (const auto& v : draw.shader_values) {
    if (v.name != "vec0") continue;
    a_seen.push_back(v.v[1]);
    if (v.v[2] != -99999.0f) wipe_seen.push_back(v.v[2]);
  }
  ASSERT_GT(a_seen.size(), 10u);
  EXPECT_FLOAT_EQ(a_seen.front(), 20000.0f * s * 10.0f / 1000.0f);
  // From 200, by -4 a frame (the ramp ends with the overlay, before -2000).
  size_t ramp = 0;
  while (ramp < a_seen.size() && a_seen[ramp] == a_seen.front()) ++ramp;
  ASSERT_LT(ramp + 2, a_seen.size());
  EXPECT_LE(a_seen[ramp], 200.0f * s * 10.0f / 1000.0f);
  for (size_t i = ramp + 1; i < a_seen.size(); ++i)
    EXPECT_NEAR(a_seen[i] - a_seen[i - 1], -4.0f * s * 10.0f / 1000.0f, 1e-2f) << i;
  EXPECT_GT(a_seen.back(), -2000.0f * s * 10.0f / 1000.0f);
  EXPECT_EQ(draw.uploaded_palettes.size(), 128u);
  ASSERT_FALSE(wipe_seen.empty());
  EXPECT_EQ(wipe_seen.back(), -14.0f);  // the last drawn frame before the ramp has passed
  EXPECT_EQ(draw.sampler_name, "stoneSampler");

  // The end routine: the model's record flagged and parked at 100000.
  const auto* record = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(model));
  EXPECT_EQ(record[0x180], 1);
  for (uint32_t off : {0x0Cu, 0x10u, 0x14u}) {
    float f;
    std::memcpy(&f, record + off, 4);
    EXPECT_EQ(f, 100000.0f) << off;
  }
  EXPECT_EQ(p.Calls("ModelRecordUpdate").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Targets, Spell0297Play, ::testing::Values(1, 3, 8, 32));

// A second motion longer than the 210 calls: the model is given back in the
// call in which step 22 sees it finished, right after the third motion.
TEST(Spell0297, LongSecondMotionHoldsTheEnd) {
  const egofam::Playthrough p = Play0297(1, false, 400);
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  const int second = 31;
  EXPECT_EQ(Motions(p).back(), (std::pair<int, int>{second + 400, kLast}));
  EXPECT_EQ(ReleaseCall(p), second + 400);
}

TEST(Spell0297, SharedObjectAndDllTracesAgree) {
  host::TraceTape traces[2];
  for (int dll = 0; dll < 2; ++dll) {
    fxtest::PlayRequest rq{.plugin = "spell_0297", .dll = dll == 1, .world = fxtest::WorldWithTargets(8)};
    fxtest::Played p = fxtest::PlayPlugin(rq);
    ASSERT_EQ(p.result.status, host::kEnded) << p.result.message;
    traces[dll] = p.CloseWithTape();
  }
  EXPECT_TRUE(fxtest::SameTrace(traces[0], traces[1]));
}

}  // namespace
