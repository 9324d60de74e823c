// Effect 0431 played through the test host: the summoned model and three
// marker models made at 40, the circle drawn from 40 to 103, three markers
// on triangles of the target's captured model when it has enough of them,
// at random points around the target when it has too few, the staggered
// marker programs from 104 each installing the cue item, the hit on all
// targets at 104, the markers drawn from 104 to 163, the models restored
// and the extras released when the 169-frame script ends, and the same
// calls from the shared object and the DLL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/common/on_loaded_fixture.h"
#include "tests/common/play.h"

namespace onloaded {
namespace {

constexpr int kFirst = 1;  // fixture frame of script frame 0

// Target 1 with a captured model of `triangles` triangles, each a small
// triangle in the model's own space around (2k, 16, 0).
host::World SurfaceWorld(int triangles) {
  host::World w = BaseWorld(1);
  host::DrawWorld::TrianglePart part;
  for (int k = 0; k < triangles; ++k) {
    const float x = 2.0f * static_cast<float>(k);
    part.vertices.push_back({x, 16.0f, 0.0f, 1.0f});
    part.vertices.push_back({x, 17.0f, 0.0f, 1.0f});
    part.vertices.push_back({x + 1.0f, 16.0f, 0.0f, 1.0f});
    const uint16_t v = static_cast<uint16_t>(3 * k);
    part.triangles.push_back({v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 2)});
  }
  w.draw.triangle_model = {part};
  w.draw.surface_actors = {"actor:1"};
  return w;
}

std::vector<const Strike*> MarkerPrograms(const PlayRun& run) {
  std::vector<const Strike*> out;
  for (const Strike& s : run.strikes)
    if (s.program == 2) out.push_back(&s);
  return out;
}

void CheckTimeline(const PlayRun& run, const std::string& label) {
  ASSERT_EQ(run.result.status, host::kEnded) << label << run.result.message;
  EXPECT_EQ(run.FramesOf("ObjectCreate"), (std::vector<int>(4, kFirst + 40))) << label;
  std::vector<std::pair<int, int>> sounds;
  for (const HostCall* c : run.Of("SoundPlay")) sounds.push_back({c->frame - kFirst, c->item});
  EXPECT_EQ(sounds, (std::vector<std::pair<int, int>>{{40, 0}})) << label;
  EXPECT_EQ(run.FramesOf("DrawSpriteEx"), FrameRange(kFirst + 40, kFirst + 103)) << label;
  const auto submits = run.FramesOf("DrawRecordSubmit");
  ASSERT_EQ(submits.size(), 3u * 60u) << label;
  EXPECT_EQ(submits.front(), kFirst + 104) << label;
  EXPECT_EQ(submits.back(), kFirst + 163) << label;
  const auto hits = run.Of("BattleHit");
  ASSERT_EQ(hits.size(), 1u) << label;
  EXPECT_EQ(hits[0]->frame, kFirst + 104) << label;
  EXPECT_EQ(static_cast<int32_t>(hits[0]->words[1]), -5) << label << ": all targets";

  // The caster's programs at 101, the markers' from 104 with delays 0, 0..4
  // and 0..4, each installing cue item 0 into (7, 1) on its first step
  // after the script's cue into (7, 0) at 60.
  ASSERT_EQ(run.strikes.size(), 5u) << label;
  EXPECT_EQ(run.strikes[0].program, 1) << label;
  EXPECT_EQ(run.strikes[0].first_step, kFirst + 101) << label;
  EXPECT_EQ(run.strikes[1].program, 0) << label;
  EXPECT_EQ(run.strikes[1].first_step, kFirst + 101) << label;
  const auto markers = MarkerPrograms(run);
  ASSERT_EQ(markers.size(), 3u) << label;
  EXPECT_EQ(markers[0]->first_step, kFirst + 104) << label;
  std::vector<int> installs = {kFirst + 60};
  for (const Strike* m : markers) {
    EXPECT_GE(m->first_step, kFirst + 104) << label;
    EXPECT_LE(m->first_step, kFirst + 108) << label;
    EXPECT_FALSE(m->per_frame) << label << ": placed once";
    installs.push_back(m->first_step);
  }
  std::sort(installs.begin(), installs.end());
  EXPECT_EQ(run.FramesOf("ResourceItemInstall"), installs) << label;

  // The end: the models restored and the extras released at 169.
  EXPECT_EQ(run.FramesOf("ActorRestore"), (std::vector<int>(4, kFirst + 169))) << label;
  EXPECT_EQ(run.FramesOf("ExtraResourceRelease").size(), 2u) << label;
  EXPECT_GE(run.EndReport(), kFirst + 169) << label;
}

// Enough triangles: each marker sits on the centroid of a different one of
// the model's triangles.
TEST(Spell0431, MarkersOnTheTargetsTriangles) {
  for (int triangles : {3, 4, 9}) {
    const std::string label = std::to_string(triangles) + " triangles";
    const PlayRun run = Play("spell_0431", SurfaceWorld(triangles));
    CheckTimeline(run, label);
    std::vector<int> on;
    for (const Strike* m : MarkerPrograms(run)) {
      const float k = (m->base.x - 1.0f / 3.0f) / 2.0f;
      const int i = static_cast<int>(std::lround(k));
      EXPECT_NEAR(k, static_cast<float>(i), 1e-4) << label;
      EXPECT_NEAR(m->base.y, 16.0f + 1.0f / 3.0f, 1e-4) << label;
      EXPECT_NEAR(m->base.z, 0.0f, 1e-4) << label;
      EXPECT_GE(i, 0) << label;
      EXPECT_LT(i, triangles) << label;
      on.push_back(i);
    }
    ASSERT_EQ(on.size(), 3u) << label;
    EXPECT_NE(on[0], on[1]) << label;
    EXPECT_NE(on[0], on[2]) << label;
    EXPECT_NE(on[1], on[2]) << label;
    // With three triangles, one marker per third: marker i on triangle i.
    if (triangles == 3) {
      EXPECT_EQ(on, (std::vector<int>{0, 1, 2})) << label;
    }
  }
}

// The searches relax in order: near triangles that face the caster win
// over far ones; with the near ones turned away (failing the facing test)
// the search within 1000 that still tests facing picks the far ones before
// the last search, which takes any.
TEST(Spell0431, SearchesRelaxInOrder) {
  struct Case {
    const char* name;
    bool near_turned_away;
    float want_from, want_to;  // the markers' x
  };
  for (const Case c : {Case{"near facing", false, 0.0f, 6.0f}, Case{"near turned away", true, 49.0f, 56.0f}}) {
    host::World w = BaseWorld(1);
    host::DrawWorld::TrianglePart part;
    auto add = [&](float x, bool turned_away) {
      const uint16_t v = static_cast<uint16_t>(part.vertices.size());
      part.vertices.push_back({x, 16.0f, 0.0f, 1.0f});
      part.vertices.push_back({x, 17.0f, 0.0f, 1.0f});
      part.vertices.push_back({x + 1.0f, 16.0f, 0.0f, 1.0f});
      if (turned_away)
        part.triangles.push_back({v, static_cast<uint16_t>(v + 2), static_cast<uint16_t>(v + 1)});
      else
        part.triangles.push_back({v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 2)});
    };
    for (float x : {0.0f, 2.0f, 4.0f}) add(x, c.near_turned_away);
    for (float x : {50.0f, 52.0f, 54.0f}) add(x, false);
    w.draw.triangle_model = {part};
    w.draw.surface_actors = {"actor:1"};
    const PlayRun run = Play("spell_0431", w);
    ASSERT_EQ(run.result.status, host::kEnded) << c.name << run.result.message;
    const auto markers = MarkerPrograms(run);
    ASSERT_EQ(markers.size(), 3u) << c.name;
    for (const Strike* m : markers) {
      EXPECT_GE(m->base.x, c.want_from) << c.name;
      EXPECT_LE(m->base.x, c.want_to) << c.name;
    }
  }
}

// Too few triangles (two, or a model recorded as a plain part list): the
// markers stand 5000 units and more from the target's point 17.
TEST(Spell0431, FallbackWithTooFewTriangles) {
  host::World two = SurfaceWorld(2);
  host::World none = BaseWorld(1);
  for (const auto& [name, w] : {std::pair{"two triangles", two}, std::pair{"part list", none}}) {
    const PlayRun run = Play("spell_0431", w);
    CheckTimeline(run, name);
    const Vec3 q = Point(w, 1, 17);
    for (const Strike* m : MarkerPrograms(run)) {
      const float d = std::hypot(m->base.x - q.x, m->base.y - q.y, m->base.z - q.z);
      EXPECT_GE(d, 4999.0f) << name;
    }
  }
}

// The summoned model is shown from 40 to 104; the marker models stay hidden.
TEST(Spell0431, SummonedModelShownFromFortyTo104) {
  const PlayRun run = Play("spell_0431", SurfaceWorld(4));
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  std::vector<std::pair<int, std::string>> summoned;
  for (const HostCall* c : run.Of("ActorSetHidden"))
    if (c->args.find("object:12313.") != std::string::npos) summoned.push_back({c->frame - kFirst, c->args});
  ASSERT_EQ(summoned.size(), 3u);
  EXPECT_EQ(summoned[0].first, 40);
  EXPECT_EQ(summoned[0].second.substr(summoned[0].second.size() - 3), ",1]");
  EXPECT_EQ(summoned[1].first, 40);
  EXPECT_EQ(summoned[1].second.substr(summoned[1].second.size() - 3), ",0]");
  EXPECT_EQ(summoned[2].first, 104);
  for (const HostCall* c : run.Of("ActorSetHidden"))
    if (c->args.find("object:12319.") != std::string::npos) {
      EXPECT_EQ(c->args.substr(c->args.size() - 3), ",1]");
    }
}

// The moved vertices go to the start of the host's draw buffer, the
// triangle list behind them from 0x80000: a model with more vertices than
// fit before the list (five parts of 28000) has only the first 32768 moved,
// and nothing is written past the buffer (the host's guard behind it is an
// end check).
TEST(Spell0431, VerticesBoundedByTheDrawBuffer) {
  host::World w = SurfaceWorld(4);
  host::DrawWorld::TrianglePart big = w.draw.triangle_model[0];
  big.vertices.resize(28000, {0.0f, 0.0f, 0.0f, 1.0f});
  w.draw.triangle_model = std::vector<host::DrawWorld::TrianglePart>(5, big);
  const PlayRun run = Play("spell_0431", w);
  ASSERT_EQ(run.result.status, host::kEnded) << run.result.message;
  int moved = 0;
  for (const HostCall* c : run.Of("VecTransform"))
    if (c->frame == kFirst + 40) ++moved;
  EXPECT_LE(moved, 32768 + 64);
  EXPECT_GE(moved, 32768);
  EXPECT_EQ(MarkerPrograms(run).size(), 3u);
}

TEST(Spell0431, SharedObjectAndDllMakeTheSameCalls) {
  for (int triangles : {0, 4}) {
    Request rq;
    rq.plugin = "spell_0431";
    rq.world = triangles == 0 ? BaseWorld(1) : SurfaceWorld(triangles);
    ExpectSameTraces(rq);
  }
}

}  // namespace
}  // namespace onloaded
