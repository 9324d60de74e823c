// The shard field as effect 0606 plays it: every shard drawn from the
// field's first frame as three quads, the hit in the task's 12th call, each
// shard waiting, holding and fading with its size shrinking toward half over
// its life, and meshes with fewer or more entries or no spread in z.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "host/host.h"
#include "tests/common/play.h"

namespace {

struct Quad {
  int frame;
  uint32_t owner;  // the key's owner number: one per shard record
  int id;          // i + 1000 x part
  int part;
  int alpha;
  std::vector<float> m;  // the world-view matrix (the shard's own with an identity view)
};

std::vector<Quad> Quads(const host::HostCore& h) {
  std::vector<Quad> out;
  for (const host::Event* e : h.CallsTo("DrawQuadEx")) {
    const uint64_t key = e->Key(0);
    out.push_back({e->frame, static_cast<uint32_t>(key >> 32), static_cast<int>(key & 0xffffffffu),
                   e->Int("part"), e->Int("alpha"), e->Floats("m")});
  }
  return out;
}

fxtest::Played PlayField(host::World w) {
  fxtest::PlayRequest rq{.plugin = "spell_0606", .world = std::move(w)};
  rq.setup = [](host::HostCore& h) {
    h.Override<host::Routine::CameraGetViewMatrix>(
        [](const host::args::CameraGetViewMatrix& a) { a.out.Store(host::kIdentityMatrix); });
  };
  rq.extra_frames = 2;
  return fxtest::PlayPlugin(rq);
}

void ExpectClean(const fxtest::Played& p) {
  EXPECT_EQ(p.result.status, host::kEnded) << p.result.message;
  EXPECT_TRUE(p.result.failures.empty()) << p.result.failures.front();
}

// Size of a shard's matrix: the root of the sum of squares of its 3 x 3 part.
float Size(const std::vector<float>& m) {
  float s = 0.0f;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) s += m[4 * r + c] * m[4 * r + c];
  return std::sqrt(s);
}

class FieldTargets : public ::testing::TestWithParam<int> {};

TEST_P(FieldTargets, EveryShardDrawnFromTheStartAndOneHitOnAllTargets) {
  fxtest::Played p = PlayField(fxtest::WorldWithTargets(GetParam()));
  ExpectClean(p);
  const std::vector<Quad> quads = Quads(p.H());
  ASSERT_FALSE(quads.empty());
  const int first = quads.front().frame;
  std::map<int, std::set<uint32_t>> owners;  // part -> shards drawn in the first frame
  std::set<int> ids;
  for (const Quad& q : quads)
    if (q.frame == first) {
      owners[q.part].insert(q.owner);
      ids.insert(q.id);
      EXPECT_EQ(q.id / 1000, q.part);
      EXPECT_EQ(q.alpha, 128);
    }
  for (int part = 0; part < 3; ++part) EXPECT_EQ(owners[part].size(), 100u) << "part " << part;
  EXPECT_EQ(ids.size(), 300u);
  // The hit: once, on all targets (-5), in the field task's 12th call.
  const auto hits = p.H().CallsTo("BattleHit");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]->frame, first + 11);
  EXPECT_EQ(hits[0]->Int("source"), 0);
  EXPECT_EQ(hits[0]->Int("target"), -5);
  EXPECT_EQ(hits[0]->Int("kind"), 0);
}

// With no target the field lies at the origin and asks no actor for a height.
INSTANTIATE_TEST_SUITE_P(Targets, FieldTargets, ::testing::Values(0, 1, 3, 8, 32));

// Per shard (owner) its part-0 draws in frame order.
std::map<uint32_t, std::vector<const Quad*>> ByShard(const std::vector<Quad>& quads) {
  std::map<uint32_t, std::vector<const Quad*>> out;
  for (const Quad& q : quads)
    if (q.part == 0) out[q.owner].push_back(&q);
  return out;
}

// Frames a shard stands still at the start.
int Delay(const std::vector<const Quad*>& d) {
  int n = 0;
  while (n + 1 < static_cast<int>(d.size()) && d[n + 1]->m[12] == d[0]->m[12] && d[n + 1]->m[14] == d[0]->m[14]) ++n;
  return n;
}

TEST(ShardStates, WaitHoldThenFadeWhileTheSizeShrinksTowardHalf) {
  fxtest::Played p = PlayField(fxtest::WorldWithTargets(3));
  ExpectClean(p);
  const std::vector<Quad> quads = Quads(p.H());
  ASSERT_FALSE(quads.empty());
  const int first = quads.front().frame, last = quads.back().frame;
  int longest = 0;
  for (const auto& [owner, d] : ByShard(quads)) {
    const int delay = Delay(d);
    longest = std::max(longest, delay);
    EXPECT_LE(delay, 12);
    const float full = Size(d[0]->m);
    int held = 0;
    for (size_t k = 0; k < d.size(); ++k) {
      EXPECT_EQ(d[k]->frame, first + static_cast<int>(k)) << "drawn every frame until gone";
      const float size = Size(d[k]->m) / full;
      if (static_cast<int>(k) <= delay) {
        EXPECT_EQ(d[k]->alpha, 128);
        EXPECT_FLOAT_EQ(size, 1.0f);
        continue;
      }
      // Moving: the size follows the whole life, from 1.0 toward 0.5.
      EXPECT_LT(size, Size(d[k - 1]->m) / full + 1e-6f);
      EXPECT_GT(size, 0.5f);
      if (d[k]->alpha == 128) {
        ++held;
        EXPECT_LT(size, 1.0f) << "the size shrinks while the shard holds";
      } else {
        EXPECT_LT(d[k]->alpha, d[k - 1]->alpha) << "the fade runs down";
        EXPECT_GT(d[k]->alpha, 0);
      }
    }
    EXPECT_GE(held, 45);
    EXPECT_LE(held, 65);
    // A shard not cut off by the release fades for 19 to 29 drawn frames.
    if (d.back()->frame < last) {
      const int fading = static_cast<int>(d.size()) - 1 - delay - held;
      EXPECT_GE(fading, 19);
      EXPECT_LE(fading, 29);
    }
  }
  EXPECT_GE(longest, 10) << "the far end of the mesh in z waits 10 frames and more";
}

struct MeshCase {
  const char* name;
  int entries;
  bool flat;
  size_t shards;
  int longestDelay;  // at most
};

class Meshes : public ::testing::TestWithParam<MeshCase> {};

TEST_P(Meshes, TheFieldTakesAtMostOneHundredShards) {
  const MeshCase& c = GetParam();
  host::World w = fxtest::WorldWithTargets(3);
  w.resources.shard_mesh_entries = c.entries;
  w.resources.shard_mesh_flat = c.flat;
  fxtest::Played p = PlayField(w);
  ExpectClean(p);
  const std::vector<Quad> quads = Quads(p.H());
  ASSERT_FALSE(quads.empty());
  const auto shards = ByShard(quads);
  EXPECT_EQ(shards.size(), c.shards);
  int longest = 0;
  for (const auto& [owner, d] : shards) longest = std::max(longest, Delay(d));
  EXPECT_LE(longest, c.longestDelay);
  EXPECT_EQ(p.H().CallsTo("BattleHit").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, Meshes,
                         ::testing::Values(MeshCase{"fewer", 40, false, 40, 12}, MeshCase{"more", 150, false, 100, 12},
                                           MeshCase{"flat", 100, true, 100, 2}),
                         [](const ::testing::TestParamInfo<MeshCase>& info) { return std::string(info.param.name); });

}  // namespace
