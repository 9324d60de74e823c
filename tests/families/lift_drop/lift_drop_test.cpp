// The lift-and-drop twins played through the test host, frames counted from
// the main script's first frame (its scene distances): the instances of the
// three managers and the end that waits for all of them, the debris
// callbacks of the numbered particles in their ranges only, the heights of
// the opening's programs by scene, the sound banks, the first target's
// attachment (effect 0304 only), both matrices given back at the end of the
// timeline, and the same calls from the shared object and the DLL.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/domains/particles/particles.h"
#include "tests/common/on_loaded_fixture.h"
#include "tests/common/play.h"

namespace onloaded {
namespace {

struct Member {
  const char* plugin;
  int script_end;   // frames of the main script
  int offset;       // effect 0304's frame of this member's frame 0
  bool holds_target;
};

constexpr Member k0304 = {"spell_0304", 693, 0, true};
constexpr Member k0568 = {"spell_0568", 558, 135, false};

int ScriptStart(const PlayRun& run) {
  const std::vector<int> f = run.FramesOf("SceneSetDistance");
  return f.empty() ? -1 : f.front();
}

// An instance by its program set (kind-8 item) and program.
const Strike* Find(const PlayRun& run, int set, int program) {
  for (const Strike& s : run.strikes)
    if (s.set == set && s.program == program) return &s;
  return nullptr;
}

struct Expected {
  int set, program, first_step;  // first step in effect 0304's frames
  bool in0568;
};

// Records 0 to 7 but 4: manager 1 holds set 0, manager 2 set 1, manager 3 set 2.
constexpr Expected kInstances[] = {
    {0, 0, 30, false},  // record 0, the rising glow
    {0, 2, 182, true},  // record 2, 152 frames in
    {0, 1, 132, true},  // record 1 with the ring's sound, 102 frames in
    {1, 0, 243, true},  // record 3, ring and debris table A
    {2, 0, 243, true},  // record 5, ring and debris table B
    {2, 1, 377, true},  // record 6, the caster's flare
    {2, 2, 516, true},  // record 7, the landing, 21 frames in
};

class Play304 : public ::testing::TestWithParam<std::tuple<Member, int>> {};

TEST_P(Play304, InstancesOfAllManagersAndTheEnd) {
  const auto [m, n] = GetParam();
  host::World w = BaseWorld(n);
  // The landing's program outlives the main script.
  w.particles.lifetimes[{2, 2}] = 300;
  const PlayRun run = Play(m.plugin, w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  const int s = ScriptStart(run);
  ASSERT_GE(s, 0);
  // 0568's opening programs start at its frame 0 (0304's 135) with their own
  // delays: record 2 after 50 frames, record 1 at once.
  size_t listed = 0;
  for (const Expected& e : kInstances) {
    if (!m.holds_target && !e.in0568) {
      EXPECT_EQ(Find(run, e.set, e.program), nullptr);
      continue;
    }
    const Strike* st = Find(run, e.set, e.program);
    ASSERT_NE(st, nullptr) << e.set << "." << e.program;
    ++listed;
    int first = e.first_step - m.offset;
    if (!m.holds_target && e.set == 0) first = e.program == 2 ? 50 : 0;
    EXPECT_EQ(st->first_step - s, first) << e.set << "." << e.program;
  }
  EXPECT_EQ(run.strikes.size(), listed);
  // The end: after the main script and the last instance of any manager
  // (the landing's, 300 frames from its start).
  const Strike* landing = Find(run, 2, 2);
  ASSERT_NE(landing, nullptr);
  EXPECT_GT(landing->release - s, m.script_end);
  // (The pass that releases the last instance has met it live: the report
  // comes with the next.)
  EXPECT_EQ(run.EndReport(), landing->release + 1);
  EXPECT_GE(run.EndReport(), run.LastRelease());

  // Both matrices are given back at the end of the timeline; the first
  // target's attachment is on from frame 0 to 243 in effect 0304 only.
  std::vector<std::pair<std::string, int>> detached;
  for (const HostCall* c : run.Of("ActorAttachMatrix"))
    if (c->words[1] == 0) detached.push_back({c->args.substr(2, c->args.find('"', 2) - 2), c->frame - s});
  std::vector<std::pair<std::string, int>> want;
  if (m.holds_target) want.push_back({"actor:1", m.script_end});
  want.push_back({"actor:0", m.script_end});
  EXPECT_EQ(detached, want);
  std::vector<std::pair<int, uint32_t>> attachment;
  for (const HostCall* c : run.Of("AttachmentSetActive")) attachment.push_back({c->frame - s, c->words[1]});
  EXPECT_EQ(attachment, (m.holds_target ? std::vector<std::pair<int, uint32_t>>{{0, 1}, {243, 0}}
                                        : std::vector<std::pair<int, uint32_t>>{}));
  // The caster, hidden by the set-up, is shown at 0304's frame 243.
  std::vector<int> shown;
  for (const HostCall* c : run.Of("CharacterSetVisible"))
    if (c->words[0] == 0 && c->words[1] == 1) shown.push_back(c->frame - s);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), 243 - m.offset);
}

INSTANTIATE_TEST_SUITE_P(Members, Play304,
                         ::testing::Combine(::testing::Values(k0304, k0568), ::testing::Values(1, 3, 8, 32)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).plugin) + "_" +
                                  std::to_string(std::get<1>(info.param)) + "_targets";
                         });

// The end waits for every manager: an instance of manager 2 or 3 still
// running keeps the effect alive after the main script.
TEST(LiftDrop, EndWaitsForEachManager) {
  for (const Member& m : {k0304, k0568})
    for (std::pair<int, int> program : {std::pair{1, 0}, std::pair{2, 1}}) {
      host::World w = BaseWorld(3);
      w.particles.lifetimes[program] = 700;
      const PlayRun run = Play(m.plugin, w);
      ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
      const Strike* st = Find(run, program.first, program.second);
      ASSERT_NE(st, nullptr);
      EXPECT_GT(st->release - ScriptStart(run), m.script_end) << m.plugin;
      EXPECT_EQ(run.EndReport(), st->release + 1) << m.plugin << " set " << program.first;
    }
}

// Debris: from 0304's frame 380 the host hands record 3's particles to table
// A and record 5's to table B; only particles 22 to 47 and 4 to 30 have a
// callback, each called on every step from then on, thrown upward.
TEST(LiftDrop, DebrisCallbacksOnlyInTheirRanges) {
  for (const Member& m : {k0304, k0568}) {
    host::World w = BaseWorld(3);
    w.particles.numbered_particles = {{{1, 0}, 48}, {{2, 0}, 31}};
    std::map<std::pair<size_t, int>, int> calls;
    std::map<size_t, std::vector<float>> heights;  // instance -> y of each particle at the end
    std::map<size_t, std::pair<int, int>> programs;
    Request rq;
    rq.plugin = m.plugin;
    rq.world = w;
    rq.each_frame = [&](host::HostCore& h, int) {
      const host::Particles& p = h.Get<host::Particles>();
      calls = p.NumberedCalls();
      for (const auto& [instance, records] : p.NumberedParticles()) {
        std::vector<float>& y = heights[instance];
        y.clear();
        for (const PppNumberedParticle* r : records) y.push_back(r->position[1]);
        const host::PppInstanceInfo& in = p.Instances()[instance];
        programs[instance] = {in.set_item, in.program_index};
      }
    };
    const PlayRun run = Play(rq);
    ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
    ASSERT_EQ(heights.size(), 2u) << m.plugin;
    const Strike* a = Find(run, 1, 0);
    ASSERT_NE(a, nullptr);
    const int s = ScriptStart(run);
    // Steps from 380 (0304's frame) to the instance's last.
    const int steps = a->release - s - (380 - m.offset);
    for (const auto& [instance, ys] : heights) {
      const auto [set, program] = programs[instance];
      const int first = set == 1 ? 22 : 4, last = set == 1 ? 47 : 30;
      ASSERT_EQ(ys.size(), set == 1 ? 48u : 31u);
      for (int k = 0; k < static_cast<int>(ys.size()); ++k) {
        const auto it = calls.find({instance, k});
        const int got = it == calls.end() ? 0 : it->second;
        const bool listed = k >= first && k <= last;
        EXPECT_EQ(got > 0, listed) << m.plugin << " set " << set << " particle " << k;
        if (listed) {
          EXPECT_NEAR(got, steps, 1) << m.plugin << " set " << set << " particle " << k;
          EXPECT_GT(ys[static_cast<size_t>(k)], 100.0f) << m.plugin << " set " << set << " particle " << k;
        } else {
          EXPECT_EQ(ys[static_cast<size_t>(k)], 0.0f) << m.plugin << " set " << set << " particle " << k;
        }
      }
    }
  }
}

// The opening's programs 1 and 2 of manager 1: lowered by 0.2 in scenes
// 0x1eb0000 to 0x1eb0006, by 0.25 in any scene of group 0x1ae, and again at
// frame 170 in scene 0x18b0046.
TEST(Spell0304, OpeningHeightsByScene) {
  struct Scene {
    int32_t id;
    float lower, tweak1, tweak2;
  };
  for (const Scene& sc : {Scene{0, 0.0f, 0.0f, 0.0f}, Scene{0x1eb0000, 0.2f, 0.0f, 0.0f},
                          Scene{0x1eb0006, 0.2f, 0.0f, 0.0f}, Scene{0x1eb0007, 0.0f, 0.0f, 0.0f},
                          Scene{0x1ae0042, 0.25f, 0.0f, 0.0f}, Scene{0x18b0046, 0.0f, 0.25f, 0.53f}}) {
    host::World w = BaseWorld(3);
    w.scene.scene_id = sc.id;
    const PlayRun run = Play("spell_0304", w);
    ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
    // The front point: 5 units ahead of the first target on its facing.
    const Vec3 p = Position(w, 1);
    const float f = Facing(w, 1);
    const Vec3 front{p.x - 5.0f * std::sin(f), p.y, p.z - 5.0f * std::cos(f)};
    const Strike* r1 = Find(run, 0, 1);
    const Strike* r2 = Find(run, 0, 2);
    ASSERT_NE(r1, nullptr);
    ASSERT_NE(r2, nullptr);
    const std::string what = std::to_string(sc.id);
    ExpectVecNear(r1->base, Vec3{front.x, front.y - sc.lower - 0.55f - sc.tweak1, front.z}, what + " record 1", 1e-3f);
    ExpectVecNear(r2->base, Vec3{front.x, front.y - sc.lower - 0.15f - sc.tweak2, front.z}, what + " record 2", 1e-3f);
  }
}

// Sound banks: effect 0304 fills slots 0 and 1 at its start; effect 0568
// only slot 1 (with item 0), and slot 0 at its frame 108.
TEST(LiftDrop, SoundBankSlots) {
  struct Banks {
    Member m;
    std::vector<std::pair<int, uint32_t>> slots;  // (frame from the script's start, slot)
  };
  for (const Banks& b : {Banks{k0304, {{-3, 0}, {-3, 1}, {243, 0}, {380, 1}}},
                         Banks{k0568, {{-3, 1}, {108, 0}, {245, 1}}}}) {
    const PlayRun run = Play(b.m.plugin, BaseWorld(3));
    ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
    const int s = ScriptStart(run);
    std::vector<std::pair<int, uint32_t>> got;
    for (const HostCall* c : run.Of("SoundBankLoad")) got.push_back({c->frame - s, c->words[1]});
    EXPECT_EQ(got, b.slots) << b.m.plugin;
  }
}

// Without a target effect 0304 is set up about the caster and asks no actor
// of the first target; its attachment is left alone. Only the caster's
// matrix is attached, the frame before the script starts, and given back at
// the script's end.
TEST(Spell0304, NoTarget) {
  const PlayRun run = Play("spell_0304", BaseWorld(0));
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  EXPECT_TRUE(run.Of("AttachmentSetActive").empty());
  const int s = ScriptStart(run);
  const auto attach = run.Of("ActorAttachMatrix");
  ASSERT_EQ(attach.size(), 2u);
  EXPECT_NE(attach[0]->words[1], 0u);
  EXPECT_EQ(attach[0]->frame - s, -1);
  EXPECT_EQ(attach[1]->words[1], 0u);
  EXPECT_EQ(attach[1]->frame - s, k0304.script_end);
  for (const HostCall* c : attach) EXPECT_NE(c->args.find("actor:0"), std::string::npos);
}

// The camera pose the host is given, by frame from the script's start.
struct Pose {
  std::vector<float> eye, target;
  float roll = 0.0f, fov = 0.0f;
};

std::map<int, Pose> Poses(const PlayRun& run) {
  const int s = ScriptStart(run);
  std::map<int, Pose> out;
  for (const HostCall& c : run.calls) {
    Pose& p = out[c.frame - s];
    if (c.name == "CameraSetPoint") (c.words[1] == 1 ? p.eye : p.target) = c.vectors[2];
    if (c.name == "CameraSetRoll") p.roll = c.numbers[1];
    if (c.name == "CameraSetProjection") p.fov = c.numbers[1];
  }
  return out;
}

float Distance(const std::vector<float>& a, const std::vector<float>& b) {
  float d = 0.0f;
  for (size_t i = 0; i < 3; ++i) d += (a[i] - b[i]) * (a[i] - b[i]);
  return std::sqrt(d);
}

// With the caster standing where the first target stands, facing as it
// does, effect 0568's camera is effect 0304's: its frames 0 to 77 are
// 0304's 165 to 242, its frames from 108 on 0304's from 243 on, but for the
// eye of the row of its frame 360 (0304's 495), 13 units further along the
// keys' z until the next row moves the eye (frame 409); the projection stays
// 1024 throughout.
TEST(LiftDrop, CameraOf0568IsThatOf0304From165) {
  host::World w = BaseWorld(3);
  w.characters.positions[0] = w.characters.positions[1];
  w.characters.yaws[0] = w.characters.yaws[1];
  const PlayRun a = Play("spell_0304", w);
  const PlayRun b = Play("spell_0568", w);
  ASSERT_EQ(a.result.status, host::kEnded) << a.result.message;
  ASSERT_EQ(b.result.status, host::kEnded) << b.result.message;
  const std::map<int, Pose> pa = Poses(a), pb = Poses(b);
  int compared = 0;
  for (int f = 0; f < 558; ++f) {
    if (f >= 78 && f < 108) continue;
    const int g = f < 78 ? f + 165 : f + 135;
    const auto ia = pa.find(g), ib = pb.find(f);
    ASSERT_TRUE(ia != pa.end() && ib != pb.end()) << f;
    const Pose &x = ia->second, &y = ib->second;
    ASSERT_GE(x.eye.size(), 3u) << g;
    ASSERT_GE(y.eye.size(), 3u) << f;
    ASSERT_GE(x.target.size(), 3u) << g;
    ASSERT_GE(y.target.size(), 3u) << f;
    EXPECT_EQ(x.fov, 1024.0f) << g;
    EXPECT_EQ(y.fov, 1024.0f) << f;
    EXPECT_LT(Distance(x.target, y.target), 1e-3f) << f;
    EXPECT_NEAR(x.roll, y.roll, 1e-5f) << f;
    EXPECT_NEAR(Distance(x.eye, y.eye), f >= 360 && f < 409 ? 13.0f : 0.0f, 1e-3f) << f;
    ++compared;
  }
  EXPECT_EQ(compared, 528);
}

TEST(LiftDrop, SharedObjectAndDllAgree) {
  for (const Member& m : {k0304, k0568}) {
    Request rq;
    rq.plugin = m.plugin;
    rq.world = BaseWorld(8);
    rq.world.particles.numbered_particles = {{{1, 0}, 48}, {{2, 0}, 31}};
    ExpectSameTraces(rq);
  }
}

}  // namespace
}  // namespace onloaded
