// spell_0388 played with 0, 1, 3, 8 and 32 targets (it reads none): free
// model 20 under the effect's matrix, its two motions, the three particle
// programs at the mark fixed to the model (calls 165, 230, 240), the main
// flash, the fade-out at call 340 and the hide 60 calls later, the model
// given back after the freeze at call 430; the bursts around bone 112 with
// their offsets and sizes, the burst flash's three runs and the sound; the
// drift's rise, spin and travel; the end once every burst has finished.
// Calls count from the main program's first call as call 0.
#include <cmath>
#include <cstring>

#include "tests/common/ego_member_fixture.h"

namespace {

using Ints = std::vector<int>;
constexpr int kMotionA = 0x108E101A;
constexpr int kMotionB = 0x108E101B;
constexpr int kFreeze = 430;

egofam::Playthrough Play0388(int targets, bool dll = false, std::function<void(host::World&)> change = {}) {
  egofam::PlaySetup s;
  s.world = fxtest::WorldWithTargets(targets);
  if (change) change(s.world);
  return egofam::Play("spell_0388", std::move(s), dll);
}

// Call numbers from 0.
int At(const egofam::Playthrough& p, const host::Event* e) { return p.Call(e->frame) - 1; }
Ints CallsOf(const egofam::Playthrough& p, const char* routine) {
  Ints out;
  for (const host::Event* e : p.Calls(routine)) out.push_back(At(p, e));
  return out;
}
Ints Starts(const egofam::Playthrough& p, int program) {
  Ints out;
  for (int f : fxtest::ProgramStarts(p.H(), program)) out.push_back(p.Call(f) - 1);
  return out;
}

// Each burst: the bone point it started from, its slot point and its size
// (the slot scale's w, read back from its first step's matrix).
struct Burst {
  int call;
  float bone[3];
  float point[3];
  float w;
};
std::vector<Burst> BurstsOf(const egofam::Playthrough& p) {
  std::vector<Burst> out;
  const auto& events = p.host->Events();
  const auto& infos = p.Instances();
  const auto starts = p.Calls("PppInstanceStart");
  std::vector<float> bone;
  size_t next = 0;
  for (const host::Event& e : events) {
    if (e.Is(host::Routine::ActorGetBonePosition)) bone = e.Floats("out");
    if (!e.Is(host::Routine::PppInstanceStart)) continue;
    const size_t i = next++;
    if (i >= infos.size() || infos[i].program_index != 0 || bone.size() < 3) continue;
    const std::vector<float> m = p.FirstStepMatrix(i);
    if (m.size() != 16) continue;
    Burst b{p.Call(e.frame) - 1, {bone[0], bone[1], bone[2]}, {m[12], m[13], m[14]}, 0.0f};
    b.w = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    out.push_back(b);
  }
  return out;
}

class Spell0388Play : public ::testing::TestWithParam<int> {};

TEST_P(Spell0388Play, PlaysTheModelBurstsAndFadeToTheEnd) {
  const egofam::Playthrough p = Play0388(GetParam());
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(p.Calls("BattleHit").empty());

  // The model is the free-model form of character 20, under the matrix.
  const auto attach = p.Calls("ActorAttachMatrix");
  ASSERT_EQ(attach.size(), 2u);
  const uint32_t model = attach[0]->Words().at(0);
  EXPECT_EQ(p.host->PlainName(reinterpret_cast<void*>(static_cast<uintptr_t>(model))).rfind("alt:20", 0), 0u);
  EXPECT_EQ(At(p, attach[0]), 0);
  EXPECT_NE(attach[0]->Words().at(1), 0u);
  EXPECT_EQ(attach[1]->Words().at(1), 0u);  // given back at the end
  EXPECT_EQ(At(p, attach[1]), kFreeze + 1);

  // Its flag word less bit 0x10 at the start, 0 from call 230.
  const auto flags = p.Calls("ActorSetFlags");
  ASSERT_EQ(flags.size(), 2u);
  EXPECT_EQ(flags[0]->Int("flags"), p.host->world().characters.actor_flags & ~0x10);
  EXPECT_EQ(At(p, flags[0]), 0);
  EXPECT_EQ(flags[1]->Int("flags"), 0);
  EXPECT_EQ(At(p, flags[1]), 230);

  // The first motion at once, the second when it has run its 30 frames.
  Ints motions;
  for (const host::Event* e : p.Calls("ActorStartMotion")) motions.push_back(e->Int("motion"));
  EXPECT_EQ(motions, (Ints{kMotionA, kMotionB}));
  EXPECT_EQ(CallsOf(p, "ActorStartMotion"), (Ints{0, 30}));
  EXPECT_EQ(CallsOf(p, "ActorResetMotion"), (Ints{0, 30}));

  // The three programs at the mark.
  EXPECT_EQ(Starts(p, 2), (Ints{165}));
  EXPECT_EQ(Starts(p, 3), (Ints{230}));
  EXPECT_EQ(Starts(p, 1), (Ints{240}));

  // Shown and faded to 0 over 60 frames at call 340, hidden when it is over.
  const auto fades = p.Calls("ActorFadeTo");
  ASSERT_EQ(fades.size(), 1u);
  EXPECT_EQ(At(p, fades[0]), 340);
  EXPECT_EQ(fades[0]->Float("alpha"), 0.0f);
  EXPECT_EQ(fades[0]->Int("frames"), 60);
  Ints hidden;
  for (const host::Event* e : p.Calls("ActorSetHidden")) hidden.push_back(e->Int("hidden"));
  EXPECT_EQ(hidden, (Ints{0, 1}));
  EXPECT_EQ(CallsOf(p, "ActorSetHidden"), (Ints{340, 400}));

  // Sound 0 once, at the burst task's first call, without position.
  const auto sounds = p.Calls("SoundPlay");
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(At(p, sounds[0]), 1);
  EXPECT_EQ(sounds[0]->Int("volume"), 64);
  EXPECT_EQ(sounds[0]->Int("pitch"), 256);
  EXPECT_TRUE(p.Calls("SoundPlayAt").empty());

  // Screen flashes: the burst flash's runs of 10 calls from calls 1, 61 and
  // 76, the main flash's one run of 40 from call 230.
  Ints expected;
  for (int run : {1, 61, 76})
    for (int i = 0; i < 10; ++i) expected.push_back(run + i);
  for (int i = 0; i < 40; ++i) expected.push_back(230 + i);
  EXPECT_EQ(CallsOf(p, "ScreenFadeRect"), expected);

  // Every burst has ended before the end; the last starts before the freeze.
  const Ints bursts = Starts(p, 0);
  ASSERT_GT(bursts.size(), 6u);
  EXPECT_EQ((Ints{bursts.begin(), bursts.begin() + 6}), (Ints{1, 1, 1, 1, 61, 76}));
  EXPECT_LE(bursts.back(), kFreeze);
  EXPECT_GT(p.EndCall() - 1, kFreeze + 1);
}

INSTANTIATE_TEST_SUITE_P(Targets, Spell0388Play, ::testing::Values(0, 1, 3, 8, 32));

// Burst points and sizes with RandomFloat in [1, 2): the four opening
// bursts 0.5 to 50.5 units to their side of the bone in x and y and 20
// before to 20 past it in z, size r (slot scale 0.35 to 0.6); the next two
// 25 short to 25 past on every axis, size r + 0.3 (0.425 to 0.675); the
// later ones the same offsets with size r - 0.99 (0.1025 to 0.3525).
TEST(Spell0388, BurstOffsetsAndSizes) {
  const egofam::Playthrough p = Play0388(1);
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  const std::vector<Burst> bursts = BurstsOf(p);
  ASSERT_GT(bursts.size(), 10u);
  const float signs[4][2] = {{1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
  for (size_t i = 0; i < bursts.size(); ++i) {
    const Burst& b = bursts[i];
    const float d[3] = {b.point[0] - b.bone[0], b.point[1] - b.bone[1], b.point[2] - b.bone[2]};
    if (i < 4) {
      for (int axis = 0; axis < 2; ++axis) {
        EXPECT_GE(d[axis] * signs[i][axis], 0.49f) << i << " " << axis;
        EXPECT_LE(d[axis] * signs[i][axis], 50.51f) << i << " " << axis;
      }
      EXPECT_GE(d[2], -20.01f) << i;
      EXPECT_LE(d[2], 20.01f) << i;
    } else {
      for (int axis = 0; axis < 3; ++axis) {
        EXPECT_GE(d[axis], -25.01f) << i << " " << axis;
        EXPECT_LE(d[axis], 25.01f) << i << " " << axis;
      }
    }
    const float low = i < 4 ? 0.35f : i < 6 ? 0.425f : 0.1025f;
    EXPECT_GE(b.w, low - 1e-4f) << i;
    EXPECT_LE(b.w, low + 0.25f + 1e-4f) << i;
  }
}

// The burst slots are used in turn, 0 to 11 and round again; a slot whose
// particle still runs holds the next burst back: with 200-step bursts (counted
// from 0) burst 6 waits for slot 5 and burst 13 for slot 0.
TEST(Spell0388, BusySlotHoldsTheBurst) {
  const egofam::Playthrough p = Play0388(1, false, [](host::World& w) { w.particles.lifetimes[{0, 0}] = 200; });
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  const Ints bursts = Starts(p, 0);
  const Ints ends = [&] {
    Ints v;
    for (int f : fxtest::ProgramReleases(p.H(), 0)) v.push_back(p.Call(f) - 1);
    return v;
  }();
  ASSERT_GT(bursts.size(), 13u);
  // Burst 6 goes to slot 5, which burst 5 still holds: it waits for it.
  EXPECT_GT(bursts[6], ends[5]);
  // Burst 13 (the burst count at 12) goes to slot 0 again, once its first burst has ended.
  EXPECT_GT(bursts[13], ends[0]);
  EXPECT_LE(bursts.back(), kFreeze);
}

// The drift: 61 rises by 7 x 0.8^k (just under 28, y growing), 64 calls of
// spin-up to a = 0.384, b = 0.192, 80 calls at 128 units, 32 of spin-down,
// then a constant drift until the freeze; the turns add up to a quarter
// turn. The model matrix as the effect left it, against where it started
// (bone 112 lies 112 units above the model).
TEST(Spell0388, DriftsAndTurnsAQuarter) {
  const egofam::Playthrough p = Play0388(1);
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  const auto attach = p.Calls("ActorAttachMatrix");
  ASSERT_FALSE(attach.empty());
  float m[16];
  std::memcpy(m, reinterpret_cast<const void*>(static_cast<uintptr_t>(attach[0]->Words().at(1))), sizeof m);
  const auto bones = p.Calls("ActorGetBonePosition");
  ASSERT_FALSE(bones.empty());
  const std::vector<float> start = bones[0]->Floats("out");  // the matrix of call 0
  // Moves at full speed in calls 125 to 430, the ramp in calls 61 to 124.
  double a = 0.0;
  for (int k = 1; k <= 64; ++k) a += 0.006 * k;
  a += (430 - 125 + 1) * 0.384;
  double rise = 0.0;
  for (int k = 1; k <= 61; ++k) rise += 7.0 * std::pow(0.8, k);
  EXPECT_NEAR(rise, 28.0, 1e-4);
  EXPECT_NEAR(m[12] - start[0], -a, 0.05);
  EXPECT_NEAR(m[13] - (start[1] + 112.0f), rise - a / 2, 0.05);
  EXPECT_NEAR(m[14] - start[2], a, 0.05);
  // The default model faces yaw 0 (facing 3 pi / 2); a quarter turn on
  // brings its axes back onto the world's.
  const float len0 = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
  ASSERT_GT(len0, 0.0f);
  EXPECT_NEAR(m[0] / len0, 1.0f, 5e-3f);
  EXPECT_NEAR(m[2] / len0, 0.0f, 5e-3f);
}

// A first motion that never ends holds the motion task and so the effect.
TEST(Spell0388, UnendingFirstMotionHoldsTheEnd) {
  egofam::PlaySetup s;
  s.world = fxtest::WorldWithTargets(1);
  s.world.characters.motion_frames_by_motion[kMotionA] = 100000;
  s.max_frames = 900;
  const egofam::Playthrough p = egofam::Play("spell_0388", std::move(s));
  ASSERT_NE(p.host, nullptr);
  EXPECT_NE(p.result.status, host::kEnded);
  EXPECT_EQ(p.result.finished_reports, 0);
}

TEST(Spell0388, SharedObjectAndDllTracesAgree) {
  host::TraceTape traces[2];
  for (int dll = 0; dll < 2; ++dll) {
    fxtest::PlayRequest rq{.plugin = "spell_0388", .dll = dll == 1, .world = fxtest::WorldWithTargets(8)};
    fxtest::Played p = fxtest::PlayPlugin(rq);
    ASSERT_EQ(p.result.status, host::kEnded) << p.result.message;
    traces[dll] = p.CloseWithTape();
  }
  EXPECT_TRUE(fxtest::SameTrace(traces[0], traces[1]));
}

}  // namespace
