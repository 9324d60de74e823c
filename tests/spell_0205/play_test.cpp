// Effect 0205 played through the test host: the extra actor's hold and
// descent as its attached matrix shows them, the three programs and the hit
// on all targets on their frames, the sparks, the dimming and its return,
// the actor's motions, its release with the extra resource given back, and
// the same calls from the shared object and the DLL. Frames count from the
// set-up frame (the state task's first run is frame 1).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "frame/fmath.h"
#include "tests/common/on_loaded_fixture.h"
#include "tests/common/play.h"

namespace onloaded {
namespace {

struct Seen {
  PlayRun run;
  std::map<int, float> actor_y;  // frame -> y of the actor matrix's translation after that frame
  bool resource_given_back = false;
};

Seen PlayIt(const host::World& w, bool dll = false, bool trace = false) {
  Seen seen;
  std::map<int, float> after;  // absolute frame -> y
  Request rq;
  rq.plugin = "spell_0205";
  rq.world = w;
  rq.dll = dll;
  rq.keep_trace = trace;
  rq.each_frame = [&after, &seen](host::HostCore& h, int frame) {
    const auto attached = h.CallsTo("ActorAttachMatrix");
    if (!attached.empty() && attached.back()->Words().size() == 2 && attached.back()->Words()[1] != 0) {
      float y;
      std::memcpy(&y, reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(attached.back()->Words()[1])) + 13 * 4, 4);
      after[frame - 1] = y;
    }
    const host::Resources& r = h.Get<host::Resources>();
    seen.resource_given_back = r.resources_released.count(12308) == 1 && r.parts_held.empty();
  };
  seen.run = Play(rq);
  for (const auto& [f, y] : after) seen.actor_y[f - seen.run.loaded] = y;
  return seen;
}

std::vector<int> FramesOf(const PlayRun& run, const char* routine) {
  std::vector<int> out;
  for (const HostCall* c : run.Of(routine)) out.push_back(c->frame);
  return out;
}

class Targets : public ::testing::TestWithParam<int> {};

TEST_P(Targets, DescendsHitsAndIsGivenBack) {
  const int n = GetParam();
  const host::World w = BaseWorld(n);
  const Seen seen = PlayIt(w);
  const PlayRun& run = seen.run;
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  CheckForms(run, Forms{'A', 0, false}, "spell_0205");

  // The extra resource: asked for at the start, waited for, bound to the
  // actor the host makes on frame 1, given back with the actor on 222.
  std::vector<std::pair<int, std::string>> extra, want_extra = {
      {-run.loaded, "ExtraResourceLoad[12308]"},  {-run.loaded, "ExtraResourceLoadPart[12308,1]"},
      {1, "ObjectCreate[12308]"},                  {1, "ExtraResourceBindPart[12308,1]"},
      {222, "ActorRestore[\"object:12308.0\"]"},   {222, "ExtraResourceReleasePart[12308,1]"},
      {222, "ExtraResourceRelease[12308,0]"}};
  for (const HostCall& c : run.calls)
    if (c.name == "ExtraResourceLoad" || c.name == "ExtraResourceLoadPart" || c.name == "ObjectCreate" ||
        c.name == "ExtraResourceBindPart" || c.name == "ActorRestore" || c.name == "ExtraResourceReleasePart" ||
        c.name == "ExtraResourceRelease")
      extra.push_back({c.frame, c.Text()});
  EXPECT_EQ(extra, want_extra);
  EXPECT_TRUE(seen.resource_given_back);
  for (const HostCall* c : run.Of("ExtraResourceIsLoading")) EXPECT_LE(c->frame, 0);

  // The actor: 50 above its base (20 above the first target) through the
  // hold on frames 2 to 46, the eased descent on 47 to 126, exactly on the
  // base at its last step and afterwards.
  const float base = Position(w, 1).y - 20.0f;
  for (int f = 1; f <= 250; ++f) {
    ASSERT_TRUE(seen.actor_y.count(f)) << f;
    float want = base;
    if (f <= 46) {
      want = base - 50.0f;
    } else if (f <= 126) {
      const float t = static_cast<float>(126 - f) / 80.0f, u = 1.0f - t;
      want = (u * u * u + 3.0f * u * u * t) * base + 3.0f * u * t * t * (base - 5.0f) + t * t * t * (base - 50.0f);
    }
    if (f == 126) {
      EXPECT_EQ(seen.actor_y.at(f), base) << "on the base at the last descent step";
    } else {
      EXPECT_NEAR(seen.actor_y.at(f), want, 1e-4) << "frame " << f;
    }
  }

  // The programs: C at once above the actor, A on the base when the actor
  // arrives (frame 126), B at the first target on 190 with the hit on all
  // targets; each with its placed sound on its first step.
  ASSERT_EQ(run.strikes.size(), 3u);
  const Strike& c = run.strikes[0];
  const Strike& a = run.strikes[1];
  const Strike& b = run.strikes[2];
  const Vec3 t1 = Position(w, 1);
  const float facing = [&] {
    float f = Facing(w, 1) + kPi;
    return f > kPi ? f - 2.0f * kPi : f;
  }();
  struct Want {
    const Strike& s;
    int program, first_step;
    float scale, y, offset_z;
  };
  for (const Want& x : {Want{c, 2, 1, 0.035f, base - 70.0f, 0.0f}, Want{a, 0, 126, 0.03f, base - 1.5f, -3.0f},
                        Want{b, 1, 190, 0.5f, t1.y - 1.0f, 0.0f}}) {
    EXPECT_EQ(x.s.program, x.program);
    EXPECT_EQ(x.s.first_step, x.first_step) << "program " << x.program;
    EXPECT_NEAR(x.s.scale.x, x.scale, 1e-7) << "program " << x.program;
    EXPECT_NEAR(x.s.base.x, t1.x, 1e-4) << "program " << x.program;
    EXPECT_NEAR(x.s.base.y, x.y, 1e-4) << "program " << x.program;
    EXPECT_NEAR(x.s.base.z, t1.z, 1e-4) << "program " << x.program;
    EXPECT_NEAR(x.s.facing, facing, 1e-5) << "program " << x.program;
    EXPECT_EQ(x.s.offset.z, x.offset_z) << "program " << x.program;
  }
  const auto hits = run.Of("BattleHit");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]->frame, 190);
  EXPECT_EQ(hits[0]->Text(), "BattleHit[0,-5,0]");
  std::vector<std::pair<int, int>> sounds;
  for (const HostCall* s : run.Of("SoundPlayAt")) sounds.push_back({s->frame, s->item});
  EXPECT_EQ(sounds, (std::vector<std::pair<int, int>>{{1, 0}, {126, 2}, {190, 1}}));

  // Sparks (three offsets of 4 units each) on every frame from the
  // placement to the frame before the release.
  std::map<int, int> sparks, want_sparks;
  for (const HostCall* r : run.Of("RandomFloatScaled"))
    if (r->args == "[4]") ++sparks[r->frame];
  for (int f = 1; f <= 221; ++f) want_sparks[f] = 3;
  EXPECT_EQ(sparks, want_sparks);

  // The fade-out from 197 over 24 frames; the dimming to 0.3 over frames 1
  // to 30, and the colour back over 30 frames from 10 frames after the
  // release; then the 3-frame countdown.
  const auto fades = run.Of("ActorFadeTo");
  ASSERT_EQ(fades.size(), 1u);
  EXPECT_EQ(fades[0]->frame, 197);
  EXPECT_EQ(fades[0]->Text(), "ActorFadeTo[\"object:12308.0\",0,24]");
  std::vector<int> factors = FramesOf(run, "ColorFactorsSet"), want_factors;
  factors.pop_back();  // the end routine's
  for (int f = 1; f <= 30; ++f) want_factors.push_back(f);
  for (int f = 232; f <= 261; ++f) want_factors.push_back(f);
  EXPECT_EQ(factors, want_factors);
  const auto set = run.Of("ColorFactorsSet");
  EXPECT_NEAR(set[29]->floats[0], 0.3f, 1e-6);
  EXPECT_NEAR(set[59]->floats[0], 1.0f, 1e-6);
  EXPECT_EQ(run.EndReport(), 261 + 4);

  // The actor's motions, each from frame 0 of the motion set 1: 16 for 105
  // frames, 104 to its end, 105 for 10 frames, 106 to its end, then 16.
  std::vector<std::pair<int, std::string>> motions;
  for (const HostCall* m : run.Of("ActorStartMotionInSet")) motions.push_back({m->frame, m->args});
  const int m = w.characters.motion_frames;
  EXPECT_EQ(motions, (std::vector<std::pair<int, std::string>>{{1, "[\"object:12308.0\",1,16]"},
                                                                {106, "[\"object:12308.0\",1,104]"},
                                                                {106 + m, "[\"object:12308.0\",1,105]"},
                                                                {116 + m, "[\"object:12308.0\",1,106]"},
                                                                {116 + 2 * m, "[\"object:12308.0\",1,16]"}}));
  EXPECT_EQ(run.Of("ActorSetMotionFrame").size(), 5u);
  EXPECT_TRUE(run.Of("CharacterSetState").empty()) << "the list of the model leaves no character state";
}

INSTANTIATE_TEST_SUITE_P(Counts, Targets, ::testing::Values(1, 3, 8, 32));

// Motions longer than the actor's stay: its list is still running when the
// actor is given back, is marked ended then, and nothing asks after the
// actor afterwards.
TEST(Spell0205, ListStillRunningAtTheReleaseEndsWithIt) {
  host::World w = BaseWorld(2);
  w.characters.motion_frames = 200;
  const Seen seen = PlayIt(w);
  const PlayRun& run = seen.run;
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  ASSERT_EQ(run.Of("ActorStartMotionInSet").size(), 2u) << "motion 104 still plays at the release";
  const auto polls = run.Of("ActorIsMotionPlaying");
  ASSERT_FALSE(polls.empty());
  EXPECT_EQ(polls.back()->frame, 221);
  for (const HostCall& c : run.calls) {
    if (c.frame > 222) {
      EXPECT_EQ(c.args.find("object:12308"), std::string::npos) << c.Text();
    }
  }
}

// With no target the actor comes down over the origin, unturned, and
// nothing asks after an actor the host does not have.
TEST(Spell0205, NoTargetComesDownOverTheOrigin) {
  const PlayRun run = PlayIt(BaseWorld(0)).run;
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  EXPECT_TRUE(run.result.failures.empty()) << run.result.message;
  EXPECT_EQ(run.result.message.find("no actor"), std::string::npos) << run.result.message;
  ASSERT_EQ(run.strikes.size(), 3u);
  for (const Strike& s : run.strikes) {
    EXPECT_EQ(s.base.x, 0.0f) << "program " << s.program;
    EXPECT_EQ(s.base.z, 0.0f) << "program " << s.program;
    EXPECT_EQ(s.facing, 0.0f) << "program " << s.program;
  }
  EXPECT_EQ(run.EndReport(), 261 + 4);
}

TEST(Spell0205, SharedObjectAndDllMakeTheSameCalls) {
  for (int n : {3, 32}) {
    const Seen so = PlayIt(BaseWorld(n), false, true);
    const Seen dll = PlayIt(BaseWorld(n), true, true);
    ASSERT_EQ(so.run.result.status, host::kEnded) << so.run.result.message;
    ASSERT_EQ(dll.run.result.status, host::kEnded) << dll.run.result.message;
    EXPECT_TRUE(fxtest::SameTrace(so.run.trace, dll.run.trace)) << n << " targets";
  }
}

}  // namespace
}  // namespace onloaded
