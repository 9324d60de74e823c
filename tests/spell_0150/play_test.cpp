// Effect 0150 played for every placement row (the first target's kind and
// table index) with 1, 3, 8 and 32 targets, over a target model that the
// beam's path crosses and one it misses: the main program's frames from its
// first call (the install, the caster's particles and sounds, the beam, its
// anchors, explosions and five hits), the camera's shot by mode, a pause,
// the end with everything given back, and the traces of both builds.
#include <algorithm>
#include <map>

#include "frame/prim_formats.h"
#include "tests/common/free_model_stage_fixture.h"

namespace {

using egofam::Playthrough;
using stagetest::CallsUntil;

enum class Model { None, Crossed, Missed };

struct Case {
  const char* name;
  int32_t kind;
  int32_t index;  // table index
  int32_t mode;   // the placement's mode
  int targets;
  Model model;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name << " " << c.targets << " targets"; }

bool Large(int32_t kind) { return kind == 4209 || kind == 4232 || kind == 4233 || kind == 4236; }

// A wall of two triangles across the plane x = 0.5 of the target's model
// frame, between the caster's hand and the beam's tip; moved far up, the
// path passes beside it.
host::DrawWorld::TrianglePart Wall(float y) {
  host::DrawWorld::TrianglePart p;
  p.vertices = {{0.5f, y - 1000, -1000, 1}, {0.5f, y + 1000, -1000, 1}, {0.5f, y + 1000, 1000, 1},
                {0.5f, y - 1000, 1000, 1}};
  p.triangles = {{0, 1, 2}, {0, 2, 3}};
  return p;
}

host::World WorldOf(const Case& c) {
  host::World w = fxtest::WorldWithTargets(c.targets);
  w.characters.kinds[1] = c.kind;
  w.characters.table_indices[1] = c.index;
  if (c.model == Model::Crossed) w.draw.triangle_model = {Wall(0.0f)};
  if (c.model == Model::Missed) w.draw.triangle_model = {Wall(5000.0f)};
  return w;
}

// The most vertices a ribbon update handed the host (the ribbon is the one
// mesh of blend code 0x44; its first build names the capacity instead).
struct Watch {
  int ribbon_vertices = 0;
};

Playthrough PlayCase(const Case& c, bool dll, std::vector<std::pair<int, int>> paused = {}, Watch* watch = nullptr) {
  egofam::PlaySetup s;
  s.world = WorldOf(c);
  s.world.scene.paused = std::move(paused);
  if (watch != nullptr)
    s.models = [watch](host::HostCore& h) {
      h.Observe<host::Routine::PrimCacheUpdateMesh>([watch](const host::args::PrimCacheUpdateMesh& a) {
        const PrimMesh* m = fxtest::Ptr<const PrimMeshSource>(a.source.address())->mesh;
        if (m->blendCode == 0x44) watch->ribbon_vertices = std::max(watch->ribbon_vertices, int{m->vertexCount});
      });
    };
  return egofam::Play("spell_0150", std::move(s), dll);
}

// The call numbers of the hit task's ten anchors: the task runs from the
// call after the beam's, its timer and threshold summed as it sums them.
std::vector<int> AnchorCalls(int beam_call) {
  std::vector<int> out;
  volatile float timer = 0.0f, threshold = 1.6f;
  for (int call = beam_call + 1; out.size() < 10; ++call) {
    timer = timer + 0.033333335f;
    if (timer < threshold) continue;
    out.push_back(call);
    threshold = threshold + 0.1f;
  }
  return out;
}
// The call of the main program's first action at or above (or beyond) a time.
int MainCall(float seconds) { return 1 + CallsUntil(seconds); }
int MainCallAbove(float seconds) {
  volatile float s = 0.0f;
  int n = 0;
  while (!(s > seconds)) {
    s = s + 0.033333335f;
    ++n;
  }
  return 1 + n;
}

class Spell0150Play : public ::testing::TestWithParam<Case> {};

TEST_P(Spell0150Play, FollowsItsTimelineToTheEnd) {
  const Case& c = GetParam();
  Watch watch;
  Playthrough p = PlayCase(c, false, {}, &watch);
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  const bool large = Large(c.kind);
  const bool all_hit = !large || c.model == Model::Crossed;

  // The install of the kind-5 item by mode and kind, in the first call.
  auto installs = p.Calls("ResourceItemInstall");
  ASSERT_EQ(installs.size(), 1u);
  EXPECT_EQ(p.Call(installs[0]->frame), 1);
  const int item = c.mode != 1 ? 0 : c.kind == 4209 ? 1 : 2;
  EXPECT_EQ(p.host->PlainName(reinterpret_cast<void*>(static_cast<uintptr_t>(installs[0]->Words().at(2)))),
            "item:5." + std::to_string(item));

  // The caster's particles and sounds 0 to 2, the beam, its anchors.
  const int top = MainCallAbove(0.75f), hand = MainCall(1.75f), beam = MainCall(4.5f);
  const std::vector<int> anchors = AnchorCalls(beam);
  std::vector<std::pair<int, int>> sounds;
  for (const host::Event* e : p.Calls("SoundPlayAt")) sounds.push_back({p.Call(e->frame), p.SoundIndex(*e)});
  for (const host::Event* e : p.Calls("SoundPlay")) sounds.push_back({p.Call(e->frame), p.SoundIndex(*e)});
  std::sort(sounds.begin(), sounds.end());
  const std::vector<std::pair<int, int>> want_sounds = {
      {top, 0}, {hand, 1}, {beam, 2}, {anchors[0], 3}, {anchors[0], 4}};
  EXPECT_EQ(sounds, want_sounds);
  std::vector<std::pair<int, int>> starts;
  const auto& instances = p.Instances();
  for (size_t i = 0; i < instances.size(); ++i)
    starts.push_back({p.Call(instances[i].start_frame), instances[i].program_index});
  std::vector<std::pair<int, int>> want_starts = {{top, 3}, {hand, 0}};
  if (all_hit)
    for (int a : anchors) want_starts.push_back({a, c.mode == 1 ? 4 : 1});
  EXPECT_EQ(starts, want_starts);
  EXPECT_EQ(p.CallsOf("DrawHookAdd"), (std::vector<int>{beam, beam}));
  EXPECT_EQ(p.Calls("DrawRecordModel").size(), large ? 1u : 0u);
  // The mover takes one point per call while it moves: about 33, so that
  // the ribbon's three vertices a point stay within the 128 its primitive
  // holds (and the ring of 64 never wraps). A path that never hits keeps
  // its points unfaded: no quad joins them and no ribbon is drawn.
  if (all_hit) {
    EXPECT_GE(watch.ribbon_vertices, 3 * 30);
    EXPECT_LE(watch.ribbon_vertices, 128);
  } else {
    EXPECT_EQ(watch.ribbon_vertices, 0);
  }

  // The related character (none here: character 1) is placed for the
  // opening shot and put back at its home for the orbit.
  std::vector<int> placed;
  for (const host::Event* e : p.Calls("CharacterSetPosition")) placed.push_back(e->Int("character"));
  EXPECT_EQ(placed, (std::vector<int>{1, 1}));

  // Five hits on all targets, whether or not the tip hit, one per target.
  std::vector<int> hits;
  for (const host::Event* e : p.Calls("BattleHit")) {
    hits.push_back(p.Call(e->frame));
    EXPECT_EQ(e->Int("target"), -5);
    EXPECT_EQ(e->Int("source"), 0);
  }
  EXPECT_EQ(hits, (std::vector<int>(anchors.begin() + 5, anchors.end())));

  // The camera's shot by mode: projection 800 and a fixed roll for mode 1,
  // else projection 600 and a roll on every call of step 6.
  const int shot = CallsUntil(4.5f) + 13;
  std::vector<std::pair<int, float>> projections;
  for (const host::Event* e : p.Calls("CameraSetProjection")) projections.push_back({p.Call(e->frame), e->Float("projection")});
  EXPECT_EQ(projections, (std::vector<std::pair<int, float>>{{1, 600.0f}, {shot, c.mode == 1 ? 800.0f : 600.0f}}));
  const std::vector<int> rolls = p.CallsOf("CameraSetRoll");
  const int last = c.mode == 1 ? CallsUntil(7.5f) : CallsUntil(8.0f);
  if (c.mode == 1) {
    EXPECT_EQ(rolls, (std::vector<int>{shot}));
  } else {
    ASSERT_FALSE(rolls.empty());
    EXPECT_EQ(rolls.front(), shot + 1);
    EXPECT_EQ(rolls.back(), last);
  }
  // The screen shake from 6.3 s to the camera's end; the blur leaves then.
  const std::vector<int> shakes = p.CallsOf("ScreenShakeSet");
  ASSERT_FALSE(shakes.empty());
  EXPECT_EQ(shakes.front(), CallsUntil(6.3f));
  EXPECT_EQ(shakes.back(), last);
  // The shake keeps its last value: nothing sets it back.
  EXPECT_NE(p.Calls("ScreenShakeSet").back()->Float("y"), 0.0f);
  // The background's restore runs once: one linear fade from 0.5 back to 1
  // over 50 frames from 6.3 s.
  std::vector<int> rising;
  for (const host::Event* e : p.Calls("ColorFactorsSet")) {
    const float r = e->Floats(0).at(0);
    if (p.Call(e->frame) > CallsUntil(4.5f) && r > 0.5f && r < 0.9999f) rising.push_back(p.Call(e->frame));
  }
  ASSERT_FALSE(rising.empty());
  EXPECT_EQ(rising.front(), CallsUntil(6.3f));
  EXPECT_EQ(rising.size(), 49u);

  // The end: both hooks removed once, every primitive released (the host's
  // end check), the caster let go in the end routine, work areas freed.
  EXPECT_EQ(p.Calls("DrawHookRemove").size(), 2u);
  const auto attaches = p.Calls("ActorAttachMatrix");
  ASSERT_EQ(attaches.size(), 2u);
  EXPECT_EQ(attaches[0]->Words().at(1) != 0, true);
  EXPECT_EQ(attaches[1]->Words().at(1), 0u);
  EXPECT_EQ(attaches[1]->frame, p.result.frames);
  EXPECT_EQ(p.Calls("WorkAreaFree").size(), 2u);
  std::vector<int> caster_states;
  for (const host::Event* e : p.Calls("CharacterSetState"))
    if (e->Int("character") == 0) caster_states.push_back(e->Int("state"));
  EXPECT_EQ(caster_states, (std::vector<int>{0}));
  // The background is back at 1 once its fade has ended.
  EXPECT_EQ(p.host->world().scene.color_factors[0], 1.0f);
}

std::vector<Case> Cases() {
  const Case rows[] = {
      {"4232", 4232, 0, 1, 0, Model::Crossed},       {"4233", 4233, 0, 1, 0, Model::Crossed},
      {"4209 index 0", 4209, 0, 1, 0, Model::Crossed}, {"4209 index 2", 4209, 2, 1, 0, Model::Crossed},
      {"4209 index 5", 4209, 5, 1, 0, Model::Crossed}, {"4236", 4236, 0, 1, 0, Model::Crossed},
      {"4203", 4203, 0, 2, 0, Model::None},           {"other", 4217, 0, 0, 0, Model::None},
  };
  std::vector<Case> out;
  for (const Case& r : rows)
    for (int n : {1, 3, 8, 32}) {
      Case c = r;
      c.targets = n;
      out.push_back(c);
    }
  for (const Case& r : rows)
    if (Large(r.kind)) {
      Case c = r;
      c.targets = 3;
      c.model = Model::Missed;
      out.push_back(c);
    }
  return out;
}
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string n = std::string(info.param.name) + "_" + std::to_string(info.param.targets);
  if (info.param.model == Model::Missed) n += "_missed";
  std::replace(n.begin(), n.end(), ' ', '_');
  return n;
}
INSTANTIATE_TEST_SUITE_P(Rows, Spell0150Play, ::testing::ValuesIn(Cases()), CaseName);

// The eye of the opening and of the sweep's shot by the scene (and mode 2).
TEST(Spell0150Scenes, EyeHeights) {
  struct Row {
    int32_t scene, kind;
    float opening, sweep;  // the eye's y; the heights are 0 in this world
  };
  const Row rows[] = {{0, 4217, -8, -15},      {0xd40000, 4217, -28, -15}, {0x2470000, 4217, -8, -215},
                      {0x24a0000, 4217, -8, -115}, {0, 4203, -8, -35}};
  for (const Row& r : rows) {
    Case c = {"row", r.kind, 0, 0, 1, Model::None};
    egofam::PlaySetup s;
    s.world = WorldOf(c);
    s.world.scene.scene_id = r.scene;
    Playthrough p = egofam::Play("spell_0150", std::move(s));
    ASSERT_EQ(p.result.status, host::kEnded) << r.scene;
    std::map<int, float> eye;  // call -> point 1's y
    for (const host::Event* e : p.Calls("CameraSetPoint"))
      if (e->Int("point") == 1 && !eye.count(p.Call(e->frame))) eye[p.Call(e->frame)] = e->Floats("position").at(1);
    EXPECT_EQ(eye[1], r.opening) << r.scene;
    EXPECT_EQ(eye[CallsUntil(4.5f) + 13], r.sweep) << r.scene << " " << r.kind;
  }
}

// Paused in the beam's sweep: the mover, the particles and the tasks stand
// while the beam is still drawn, and the hits come that much later.
TEST(Spell0150Pause, TheSweepStandsWhileTheBeamIsDrawn) {
  const Case c = {"4232", 4232, 0, 1, 3, Model::Crossed};
  auto hit_frames = [](const Playthrough& r) {
    std::vector<int> out;
    for (const host::Event* e : r.Calls("BattleHit")) out.push_back(e->frame);
    return out;
  };
  std::vector<int> later;
  int from = 0;
  {
    Playthrough plain = PlayCase(c, false);
    ASSERT_EQ(plain.result.status, host::kEnded);
    later = hit_frames(plain);
    from = plain.load_frame + MainCall(4.5f) + 5;
  }
  for (int& f : later) f += 10;
  const int to = from + 9;  // ten frames
  Playthrough p = PlayCase(c, false, {{from, to}});
  egofam::ExpectCleanEnd(p);
  if (HasFatalFailure()) return;
  // The look-at nodes take the targets' centre less a point; the mover its
  // new point less the origin.
  const std::vector<float> centre = p.Calls("VecSub").front()->Floats("a");
  int draws = 0, hits = 0, starts = 0, points = 0;
  for (const host::Event& e : p.host->Events()) {
    if (e.frame < from || e.frame > to) continue;
    draws += e.Is(host::Routine::PrimCacheDrawFlags) ? 1 : 0;
    hits += e.Is(host::Routine::BattleHit) ? 1 : 0;
    starts += e.Is(host::Routine::PppInstanceStart) ? 1 : 0;
    points += e.Is(host::Routine::VecSub) && e.Floats(1) != centre ? 1 : 0;
  }
  EXPECT_GE(draws, 10 * 3);  // the ribbon, bolt and fan of every paused frame
  EXPECT_EQ(hits, 0);
  EXPECT_EQ(starts, 0);
  EXPECT_EQ(points, 0);  // the mover takes no point
  EXPECT_EQ(hit_frames(p), later);
}

// Both builds play each row to the same trace.
class Spell0150Builds : public ::testing::TestWithParam<Case> {};
TEST_P(Spell0150Builds, TracesAgree) {
  const Case& c = GetParam();
  Playthrough so = PlayCase(c, false);
  const host::TraceTape so_trace = so.CloseWithTape();
  Playthrough dll = PlayCase(c, true);
  egofam::ExpectCleanEnd(dll);
  EXPECT_TRUE(fxtest::SameTrace(so_trace, dll.CloseWithTape()));
}
INSTANTIATE_TEST_SUITE_P(Rows, Spell0150Builds,
                         ::testing::Values(Case{"4233", 4233, 0, 1, 8, Model::Crossed},
                                           Case{"4209_index_0", 4209, 0, 1, 3, Model::Missed},
                                           Case{"other", 4217, 0, 0, 32, Model::None}),
                         CaseName);

}  // namespace
