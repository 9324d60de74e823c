// Effect 0577 played in the test host with 0, 1, 3, 8 and 32 targets. Frames
// are counted from the programs' first call (the first draw past the gate);
// the loads keep their group busy for one frame, so every wait on them is as
// short as it can be.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "host/domains/characters/characters.h"
#include "tests/families/ego_members/family_fixture.h"

namespace {

using egofam::Playthrough;

constexpr int32_t kModel = 12318;
constexpr int kBones[20] = {57, 54, 60, 51, 63, 48, 45, 42, 39, 36, 33, 30, 27, 24, 21, 18, 15, 12, 9, 6};

// Programs of the set that carry commands the effect edits: 0 a marker
// 'H' for MarkD, 1 two entries for MarkB, 2 a shifted key for HalveKeys.
void WithCommands(host::World& w) {
  w.particles.program_commands[{0, 0}] = {.commands = {{.type = 0x3580, .markers = {'H'}}}};
  w.particles.program_commands[{0, 1}] = {
      .commands = {{.type = 0x3700, .count = 2, .markers = {'H', 'H'}, .entries = true}}};
  w.particles.program_commands[{0, 2}] = {.commands = {{.type = 0x3cc0, .count = 1, .keys = {{-2, 8}}}}};
}

// The bytes each edit changes: the MarkD marker, the second MarkB entry and
// the first field of the key.
struct Patched {
  uint8_t d = 0, b = 0;
  int16_t key = 0;
  bool operator==(const Patched&) const = default;
};
Patched ReadPatched(uint32_t set) {
  auto at = [](uint32_t a) { return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(a)); };
  auto word = [](const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  };
  const uint8_t* list = at(word(at(set) + 0x18));
  auto command = [&](int p) {
    uint8_t* prog = at(word(list + 4 * p));
    int16_t off;
    std::memcpy(&off, prog + 0x10, 2);
    return prog + off;
  };
  Patched out;
  uint8_t* d = command(0);
  out.d = d[word(d + 4) + 4];
  uint8_t* b = command(1);
  out.b = b[word(b + 4) + 8 + 4];
  std::memcpy(&out.key, command(2) + 0x2a, 2);
  return out;
}

struct Played577 : Playthrough {
  std::map<int, Patched> patched;  // by frame, read before the frame's calls
  int F(int frame) const { return frame - load_frame; }
  int F(const host::Event* e) const { return F(e->frame); }
  std::vector<int> FramesOf(const char* routine) const {
    std::vector<int> out;
    for (const host::Event* e : Calls(routine)) out.push_back(F(e));
    return out;
  }
  std::vector<int> StartsOf(int program) const {
    std::vector<int> out;
    for (const auto& i : Instances())
      if (i.program_index == program) out.push_back(F(i.start_frame));
    return out;
  }
  // The first frame whose edit reads `want` (the edit ran in the frame before).
  template <class Pick>
  int ChangedAt(Pick pick) const {
    auto first = patched.begin()->second;
    for (const auto& [frame, p] : patched)
      if (pick(p) != pick(first)) return F(frame) - 1;
    return -1;
  }
};

Played577 Play(int targets, bool dll = false, std::function<void(host::World&)> more = {}) {
  Played577 run;
  egofam::PlaySetup s;
  s.world = fxtest::WorldWithTargets(targets);
  s.world.resources.load_busy_frames = 1;
  WithCommands(s.world);
  if (more) more(s.world);
  s.max_frames = 3000;
  auto plugin = egofam::Open("spell_0577", dll);
  if (plugin == nullptr) return run;
  host::HostCore* live = nullptr;
  s.models = [&live](host::HostCore& h) { live = &h; };
  std::map<int, Patched>* patched = &run.patched;
  s.before_frame = [&live, patched](int frame) {
    for (const host::Event* e : live->CallsTo("ResourceGetItem"))
      if (e->Int("kind") == 8 && e->RetWord() != 0) (*patched)[frame] = ReadPatched(e->RetWord());
  };
  static_cast<Playthrough&>(run) = egofam::PlayWith(*plugin, std::move(s));
  run.plugin = std::move(plugin);
  return run;
}

// The centre of the live targets, as the host answers their home positions.
Vec4 LiveCentre(const Played577& r, int targets) {
  Vec4 c = {0, 0, 0, 1};
  int n = 0;
  for (const host::Event* e : r.Calls("CharacterGetHomePosition")) {
    if (n == targets) break;
    const std::vector<float> h = e->Floats("out");
    c.x += h.at(0), c.y += h.at(1), c.z += h.at(2);
    ++n;
  }
  if (n > 0) c.x /= n, c.y /= n, c.z /= n;
  return c;
}

// Where the model was left: the translation of the matrix it is drawn with.
Vec4 ModelPosition(const Played577& r) {
  for (const host::Event* e : r.Calls("ActorAttachMatrix"))
    if (r.host->PlainName(reinterpret_cast<const void*>(static_cast<uintptr_t>(e->Word(0)))).find("object:") == 0) {
      const float* m = reinterpret_cast<const float*>(static_cast<uintptr_t>(e->Word(1)));
      return Vec4{m[12], m[13], m[14], m[15]};
    }
  return Vec4{-1, -1, -1, -1};
}

// The look-at point the camera was given in a frame.
std::vector<float> LookAt(const Played577& r, int frame) {
  for (const host::Event* e : r.Calls("CameraSetPoint"))
    if (r.F(e) == frame && e->Int("point") == 0) return e->Floats("position");
  return {};
}

void ExpectNearCentre(const std::vector<float>& p, const Vec4& c, float eps, const char* what) {
  ASSERT_GE(p.size(), 3u) << what;
  EXPECT_NEAR(p[0], c.x, eps) << what;
  EXPECT_NEAR(p[1], c.y, eps) << what;
  EXPECT_NEAR(p[2], c.z, eps) << what;
}

class Spell0577Play : public ::testing::TestWithParam<int> {};

TEST_P(Spell0577Play, PlaysItsTimelineToTheEnd) {
  const int targets = GetParam();
  Played577 r = Play(targets);
  egofam::ExpectCleanEnd(r);
  if (HasFatalFailure()) return;
  const host::World start = fxtest::WorldWithTargets(targets);

  // The main program's steps at their shortest waits: the caster's points
  // (6), the glow (7), the particle sub-program (5, then 4 once its load is
  // done), the glow again (3, 8) and the caster's point (12, then 0).
  EXPECT_EQ(r.StartsOf(6), (std::vector<int>{1, 1}));
  EXPECT_EQ(r.StartsOf(7), (std::vector<int>{111}));
  EXPECT_EQ(r.StartsOf(5), (std::vector<int>{171}));
  EXPECT_EQ(r.StartsOf(4), (std::vector<int>{354}));
  EXPECT_EQ(r.StartsOf(3), (std::vector<int>{352, 419}));  // the glow and the camera's spark
  EXPECT_EQ(r.StartsOf(8), (std::vector<int>{665}));
  EXPECT_EQ(r.StartsOf(12), (std::vector<int>{755}));
  EXPECT_EQ(r.StartsOf(0), (std::vector<int>{818}));
  // The later loads, each waited on through the group's second busy word.
  std::vector<std::array<int, 3>> loads;
  for (const host::Event* e : r.Calls("ResourceLoadRange"))
    if (r.F(e) >= 0) loads.push_back({{r.F(e), e->Int("first"), e->Int("last")}});
  EXPECT_EQ(loads, (std::vector<std::array<int, 3>>{{353, 11, 20}, {665, 21, 25}, {817, 0, 1}}));
}

INSTANTIATE_TEST_SUITE_P(Targets, Spell0577Play, ::testing::Values(0, 1, 3, 8, 32));

}  // namespace
