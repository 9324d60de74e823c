// spell_0263 played with 1, 3, 8 and 32 targets: the caster's glide toward
// a height set by its distance from the targets' centre, the aura (program
// 3) with sounds 0 and 1 at call 6, the glow (0) at 51 and the sparks (1) at
// 96; the held target (the one the host names for the caster, here the
// last) grabbed at 47, spun from 63, dropped with the burst (2) at the
// targets' centre at 105, the hit five calls later and the target given
// back at 141; the glow following the point that carries the target and
// halving 30 times; the caster's state handed back once its motion is
// done. With no target, or a held index that matches none, nothing is
// grabbed and the centre is the caster's place. Calls count from the main
// program's first call (call 1).
#include <cmath>
#include <map>
#include <memory>

#include "tests/common/ego_member_fixture.h"

namespace {

constexpr int kCaster = 0;
constexpr int kGlowLifetime = 150;  // long enough to follow the carried point to its end
constexpr int kGrab = 47, kSpin = 63, kCentre = 99, kDrop = 105, kHit = 110, kRelease = 141;

host::World World0263(int targets, int held) {
  host::World w = fxtest::WorldWithTargets(targets);
  w.battle.held_target = held;
  w.particles.lifetimes[{0, 0}] = kGlowLifetime;
  return w;
}

egofam::Playthrough Play0263(host::World w, bool dll = false) {
  egofam::PlaySetup s;
  s.world = std::move(w);
  return egofam::Play("spell_0263", std::move(s), dll);
}

std::vector<int> SoundCalls(const egofam::Playthrough& p, int index) {
  std::vector<int> out;
  for (const host::Event* e : p.Calls("SoundPlayAt"))
    if (p.SoundIndex(*e) == index) out.push_back(p.Call(e->frame));
  return out;
}

std::vector<const host::Event*> CallsFor(const egofam::Playthrough& p, const char* routine, int character) {
  std::vector<const host::Event*> out;
  for (const host::Event* e : p.Calls(routine))
    if (e->Int("character") == character) out.push_back(e);
  return out;
}

// The mean home of characters 1 to n (x 10 i, z 20), or the caster's place.
std::vector<float> Centre(int n) {
  if (n == 0) return {0.0f, 0.0f, 20.0f};
  return {5.0f * static_cast<float>(n + 1), 0.0f, 20.0f};
}

size_t InstanceOf(const egofam::Playthrough& p, int program) {
  const auto programs = p.InstancePrograms();
  for (size_t i = 0; i < programs.size(); ++i)
    if (programs[i] == program) return i;
  return programs.size();
}

// The world translation and first row length of an instance's frame at a call.
struct FrameAt {
  std::vector<float> at;
  float scale;
};
FrameAt InstanceFrame(const egofam::Playthrough& p, int program, int call) {
  const size_t i = InstanceOf(p, program);
  const auto steps = p.StepMatrices(i);
  const int index = call - p.InstanceStarts().at(i);
  if (index < 0 || static_cast<size_t>(index) >= steps.size() || steps[index].size() < 16) return {{}, 0.0f};
  const std::vector<float>& m = steps[index];
  return {{m[12], m[13], m[14]}, std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2])};
}

void ExpectNear3(const std::vector<float>& a, const std::vector<float>& b, float tolerance) {
  ASSERT_GE(a.size(), 3u);
  ASSERT_GE(b.size(), 3u);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], tolerance) << k;
}

// What every playthrough shows: the caster's motion, glide and particles,
// the burst at the centre and the hit.
void ExpectCasterPart(const egofam::Playthrough& p, int targets) {
  ASSERT_EQ(CallsFor(p, "CharacterStartMotion", kCaster).size(), 1u);
  EXPECT_EQ(p.Call(CallsFor(p, "CharacterStartMotion", kCaster)[0]->frame), 1);
  EXPECT_EQ(CallsFor(p, "CharacterStartMotion", kCaster)[0]->Int("motion"), 186);

  // The glide: 0.02 of the remaining way to the end height every frame,
  // the end |d| tan(-10 deg) / cos(-10 deg) above the centre (d from the
  // centre to the caster, who stands at (0, 0, 20)).
  const auto moves = CallsFor(p, "CharacterSetPosition", kCaster);
  ASSERT_GE(moves.size(), 100u);
  EXPECT_EQ(p.Call(moves[0]->frame), 1);
  const float d = std::fabs(Centre(targets)[0]);
  const float rad = -10.0f * 3.14159265f / 180.0f;
  const float h = d * std::tan(rad) / std::cos(rad);
  for (int k : {1, 10, 100}) {
    const float expected = h * (1.0f - std::pow(0.98f, static_cast<float>(k)));
    EXPECT_NEAR(moves[k - 1]->Floats("position")[1], expected, 0.01f * std::fabs(h) + 1e-4f) << k;
    EXPECT_EQ(moves[k - 1]->Floats("position")[0], 0.0f);
  }

  EXPECT_EQ(p.InstancePrograms(), (std::vector<int>{3, 0, 1, 2}));
  EXPECT_EQ(p.InstanceStarts(), (std::vector<int>{6, 51, 96, kDrop}));
  EXPECT_EQ(SoundCalls(p, 0), (std::vector<int>{6}));
  EXPECT_EQ(SoundCalls(p, 1), (std::vector<int>{6}));

  // From call 96 the glow rides the carried point: it reaches the centre in
  // the seventh evaluation after its reset (calls 99 to 105), where the
  // burst starts; then it halves in each of the last 30 calls of the task.
  ExpectNear3(InstanceFrame(p, 0, kCentre + 6).at, Centre(targets), 1e-3f);
  if (targets > 0) {
    EXPECT_GT(std::fabs(InstanceFrame(p, 0, kCentre + 5).at[0] - Centre(targets)[0]) +
                  std::fabs(InstanceFrame(p, 0, kCentre + 5).at[1] - Centre(targets)[1]),
              1e-3f);
  }
  ExpectNear3(InstanceFrame(p, 2, kDrop).at, Centre(targets), 1e-3f);
  for (int call = kHit + 1; call < kHit + 31; ++call)
    EXPECT_NEAR(InstanceFrame(p, 0, call).scale, InstanceFrame(p, 0, call - 1).scale * 0.5f,
                1e-6f * InstanceFrame(p, 0, call - 1).scale)
        << call;
  EXPECT_FLOAT_EQ(InstanceFrame(p, 0, kHit + 31).scale, InstanceFrame(p, 0, kHit + 30).scale);

  const auto hits = p.Calls("BattleHit");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(p.Call(hits[0]->frame), kHit);
  EXPECT_EQ(hits[0]->Int("source"), kCaster);
  EXPECT_EQ(hits[0]->Int("target"), -5);
  EXPECT_EQ(hits[0]->Int("kind"), 0);

  // The caster's state handed back once motion 186 is done (30 frames),
  // but no earlier than call 109.
  const auto state = CallsFor(p, "CharacterSetState", kCaster);
  ASSERT_EQ(state.size(), 1u);
  EXPECT_EQ(p.Call(state[0]->frame), 109);
  EXPECT_EQ(state[0]->Int("state"), 0);
}

class Spell0263Play : public ::testing::TestWithParam<int> {};

TEST_P(Spell0263Play, GrabsSpinsAndThrowsTheHeldTarget) {
  const int n = GetParam();
  const egofam::Playthrough p = Play0263(World0263(n, n));
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(p.H().Findings().empty()) << p.H().Findings().front();
  ExpectCasterPart(p, n);
  if (HasFatalFailure()) return;

  // The held target: its colour mode, then attached to the carrying frame
  // at the grab; motion 16 (repeated) from the spin; dropped where the
  // frame is with the burst; given back (state, placement) at the end.
  const auto modes = p.Calls("ActorSetColorMode");
  ASSERT_EQ(modes.size(), 1u);
  EXPECT_EQ(p.Call(modes[0]->frame), kGrab);
  EXPECT_EQ(modes[0]->Int("mode"), -1);
  EXPECT_EQ(modes[0]->Int("value"), 15);
  const uint32_t actor = modes[0]->Words().at(0);
  std::vector<std::pair<int, bool>> attach;  // (call, attached)
  for (const host::Event* e : p.Calls("ActorAttachMatrix")) {
    EXPECT_EQ(e->Words().at(0), actor);
    attach.push_back({p.Call(e->frame), e->Words().at(1) != 0});
  }
  EXPECT_EQ(attach, (std::vector<std::pair<int, bool>>{{kGrab, true}, {kDrop, false}}));
  const auto motions = CallsFor(p, "CharacterStartMotion", n);
  ASSERT_FALSE(motions.empty());
  EXPECT_EQ(p.Call(motions[0]->frame), kSpin);
  for (const host::Event* e : motions) EXPECT_EQ(e->Int("motion"), 16);
  const auto placed = CallsFor(p, "CharacterSetPosition", n);
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(p.Call(placed[0]->frame), kDrop);
  const auto released = CallsFor(p, "CharacterSetState", n);
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(p.Call(released[0]->frame), kRelease);
  // Nobody else is grabbed or handed back.
  for (int t = 1; t < n; ++t) EXPECT_TRUE(CallsFor(p, "CharacterSetState", t).empty()) << t;
  // The end: the glow's last step (150 from call 51) empties the second root.
  EXPECT_EQ(p.EndCall(), 50 + kGlowLifetime);
}

INSTANTIATE_TEST_SUITE_P(Targets, Spell0263Play, ::testing::Values(1, 3, 8, 32));

// No target, or a held index that names none of the targets: nothing is
// grabbed, moved or given back, the rest plays as usual (with no target the
// centre, and so the burst, is at the caster and there is no glide).
struct NoGrabCase {
  const char* name;
  int targets;
  int held;
};
void PrintTo(const NoGrabCase& c, std::ostream* os) { *os << c.name; }

class Spell0263NoGrab : public ::testing::TestWithParam<NoGrabCase> {};

TEST_P(Spell0263NoGrab, PlaysWithoutTheHeldTarget) {
  const NoGrabCase& c = GetParam();
  const egofam::Playthrough p = Play0263(World0263(c.targets, c.held));
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(p.H().Findings().empty()) << p.H().Findings().front();
  ExpectCasterPart(p, c.targets);
  EXPECT_TRUE(p.Calls("ActorSetColorMode").empty());
  EXPECT_TRUE(p.Calls("ActorAttachMatrix").empty());
  for (int t = 1; t <= c.targets; ++t) {
    EXPECT_TRUE(CallsFor(p, "CharacterStartMotion", t).empty()) << t;
    EXPECT_TRUE(CallsFor(p, "CharacterSetState", t).empty()) << t;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Spell0263NoGrab,
                         ::testing::Values(NoGrabCase{"NoTarget", 0, -1}, NoGrabCase{"HeldNotATarget", 3, 40}),
                         [](const ::testing::TestParamInfo<NoGrabCase>& i) { return std::string(i.param.name); });

// The carrying frame, read from the matrix the held target is attached to
// after each call. Its scale 0.001 x w: w falling by 1/15 from 1.0 in calls
// 48 to 62 to a tiny positive value (about 4.5e-8, not 0), then growing by
// 0.1 in calls 64 to 73 back to 1.0 (clamped there). Its place: pulled from
// point 15 into the hand in 14 evaluations (calls 47 to 60), then from the
// bone to the back point in 7 (calls 63 to 69).
TEST(Spell0263, CarryFrameShrinksToATinyScaleGrowsBackAndArrives) {
  struct Seen {
    host::HostCore* h = nullptr;
    std::map<int, float> row0;                // by host frame
    std::map<int, std::vector<float>> place;  // by host frame
  };
  auto seen = std::make_shared<Seen>();
  egofam::PlaySetup s;
  s.world = World0263(3, 2);
  s.models = [seen](host::HostCore& h) { seen->h = &h; };
  s.before_frame = [seen](int frame) {
    if (seen->h == nullptr) return;
    const auto calls = seen->h->CallsTo("ActorAttachMatrix");
    if (calls.empty() || calls.back()->Words().at(1) == 0) return;
    const float* m = reinterpret_cast<const float*>(static_cast<uintptr_t>(calls.back()->Words().at(1)));
    seen->row0[frame - 1] = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    seen->place[frame - 1] = {m[12], m[13], m[14]};
  };
  const egofam::Playthrough p = egofam::Play("spell_0263", std::move(s));
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  std::map<int, float> w;  // by call
  for (auto [frame, len] : seen->row0) w[p.Call(frame)] = len / 0.001f;
  ASSERT_TRUE(w.count(kGrab) && w.count(kSpin - 1) && w.count(kSpin + 10));
  EXPECT_NEAR(w[kGrab], 1.0f, 1e-5f);
  for (int call = kGrab + 1; call < kSpin; ++call)
    EXPECT_NEAR(w[call], 1.0f - static_cast<float>(call - kGrab) / 15.0f, 1e-5f) << call;
  EXPECT_GT(w[kSpin - 1], 0.0f);
  EXPECT_LT(w[kSpin - 1], 1e-7f);
  EXPECT_NEAR(w[kSpin], w[kSpin - 1], 1e-3f * w[kSpin - 1]);
  for (int call = kSpin + 1; call < kSpin + 10; ++call)
    EXPECT_NEAR(w[call], 0.1f * static_cast<float>(call - kSpin), 1e-5f) << call;
  EXPECT_FLOAT_EQ(w[kSpin + 10], 1.0f);
  EXPECT_FLOAT_EQ(w[kSpin + 11], 1.0f);

  std::map<int, std::vector<float>> at;  // by call
  for (const auto& [frame, v] : seen->place) at[p.Call(frame)] = v;
  // Once arrived the frame moves only with the gliding caster's bone (a few
  // hundredths a call); on its way it moves far more.
  auto same = [&](int a, int b) {
    return std::fabs(at[a][0] - at[b][0]) + std::fabs(at[a][1] - at[b][1]) + std::fabs(at[a][2] - at[b][2]) < 0.1f;
  };
  ASSERT_TRUE(at.count(kGrab) && at.count(kSpin + 7));
  EXPECT_FALSE(same(kGrab + 12, kGrab + 13));
  EXPECT_TRUE(same(kGrab + 13, kGrab + 14));
  EXPECT_TRUE(same(kGrab + 13, kSpin - 1));
  EXPECT_FALSE(same(kSpin + 5, kSpin + 6));
  EXPECT_TRUE(same(kSpin + 6, kSpin + 7));
  EXPECT_FALSE(same(kSpin - 1, kSpin + 6));
}

TEST(Spell0263, SharedObjectAndDllTracesAgree) {
  for (int targets : {0, 3, 32}) {
    host::TraceTape traces[2];
    for (int dll = 0; dll < 2; ++dll) {
      fxtest::PlayRequest rq{.plugin = "spell_0263", .dll = dll == 1, .world = World0263(targets, targets)};
      fxtest::Played p = fxtest::PlayPlugin(rq);
      ASSERT_EQ(p.result.status, host::kEnded) << p.result.message;
      traces[dll] = p.CloseWithTape();
    }
    EXPECT_TRUE(fxtest::SameTrace(traces[0], traces[1])) << targets;
  }
}

}  // namespace
