// The bone-mark members 0664 and 0665: marks pinned to bones of the fixed
// host actors 0 and 1 (the host's bone b of fixed actor a lies b units
// above it, turned by 0.05 b about y and tilted; see World), most of them
// laid flat at height -0.01 in an upright frame facing along the bone.
// Table frames count from the frame that ran table frame 0.
#include <array>
#include <cmath>
#include <cstring>
#include <functional>

#include "tests/families/timed_table/members_fixture.h"

namespace timed {
namespace {

struct Step {
  int frame;
  const void* record;
  int alpha;
};

struct Recorded {
  std::shared_ptr<std::vector<Step>> steps = std::make_shared<std::vector<Step>>();
  std::shared_ptr<std::vector<std::pair<int, std::array<float, 16>>>> worlds =
      std::make_shared<std::vector<std::pair<int, std::array<float, 16>>>>();
};

// Every instance step with the record's opacity, and every matrix copied
// into the world matrix.
std::function<void(host::HostCore&)> Record(Recorded r) {
  return [r](host::HostCore& h) {
    host::HostCore* host = &h;
    h.Observe<host::Routine::PppInstanceStep>([host, r](const host::args::PppInstanceStep& a) {
      const auto* record = fxtest::Ptr<const PppHostInstance>(a.instance);
      r.steps->push_back({host->frame(), record, record->levels[3]});
    });
    h.Observe<host::Routine::MatCopy>([host, r](const host::args::MatCopy& a) {
      if (a.out.address() != host::Addr(host->data().world)) return;
      r.worlds->push_back({host->frame(), a.in.Load()});
    });
  };
}

host::World MarksWorld(int targets, int end, bool table_b = false) {
  host::World w = SignalWorld(targets, end);
  if (table_b) w.signals.schedule[2] = {{1, 1}};
  return w;
}

// The upright frame of fixed actor `actor`'s bone `bone` facing along
// (sin a, 0, cos a) for a = 0.05 bone (0664's marks) or along the bone's
// first row turned back, (-cos a, 0, sin a) (0665's burst), at height -0.01,
// times diag(s) as the host multiplies.
std::array<float, 16> GroundFrame(int actor, int bone, float s, bool back) {
  const double a = 0.05 * bone, sa = std::sin(a), ca = std::cos(a);
  const double x = 5.0 * actor - 50.0, z = 40.0;
  const double side[3] = {back ? sa : ca, 0.0, back ? ca : -sa};
  const double d[3] = {back ? -ca : sa, 0.0, back ? sa : ca};
  const double rows[4][4] = {{side[0], 0, side[2], 0}, {0, 1, 0, 0}, {d[0], 0, d[2], 0}, {x, -0.01, z, 1}};
  std::array<float, 16> m;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[4 * i + j] = static_cast<float>(j < 3 ? rows[i][j] * s : rows[i][j]);
  return m;
}

void ExpectMatrixNear(const std::array<float, 16>& got, const std::array<float, 16>& want) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], want[i], 1e-5) << "element " << i;
}

class BoneMarksTargets : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Targets, BoneMarksTargets, ::testing::ValuesIn(kTargetCounts));

TEST_P(BoneMarksTargets, Spell0664TimelineAndRingFade) {
  Recorded rec;
  Played p = Play("spell_0664", {.world = MarksWorld(GetParam(), 2990, true), .models = Record(rec), .max_frames = 3100});
  ExpectCleanEnd(p, 0);
  // The first start and the last release of every record, by table frame.
  std::map<const void*, std::pair<Started, int>> records;
  std::vector<const void*> order;
  for (const Started& s : StartedInstances(p)) {
    if (!records.count(s.record)) {
      records[s.record] = {s, s.released};
      order.push_back(s.record);
    }
    records[s.record].second = s.released - p.loaded;
  }
  struct Row {
    int start, program, last;
  };
  const Row rows[] = {{0, 13, 549},   {23, 6, 2988},  {600, 3, 699},  {615, 3, 699},   {640, 4, 699},
                      {670, 4, 699},  {680, 5, 905},  {680, 5, 905},  {906, 13, 2971}, {906, 13, 2988}};
  ASSERT_EQ(order.size(), 10u);
  for (size_t i = 0; i < order.size(); ++i) {
    const auto& [first, last] = records[order[i]];
    EXPECT_EQ(first.frame, rows[i].start) << i;
    EXPECT_EQ(first.program, rows[i].program) << i;
    EXPECT_EQ(last, rows[i].last) << i;
  }
  // Ring 1 (the first ring row) loses 409 of its opacity per frame after
  // table frame 2960 and ends when it is below 1; ring 2 stays opaque.
  std::vector<std::pair<int, int>> fade;
  for (const Step& s : *rec.steps)
    if (s.record == order[8] && s.frame - p.loaded > 2955) fade.push_back({s.frame - p.loaded, s.alpha});
  std::vector<std::pair<int, int>> want;
  for (int f = 2956; f <= 2960; ++f) want.push_back({f, 4096});
  for (int f = 2961; f <= 2970; ++f) want.push_back({f, 4096 - 409 * (f - 2960)});
  EXPECT_EQ(fade, want);
  // The mark lies flat under actor 1's bone 3 at scale 0.1.
  ASSERT_FALSE(rec.worlds->empty());
  EXPECT_EQ(rec.worlds->front().first, p.loaded);
  ExpectMatrixNear(rec.worlds->front().second, GroundFrame(1, 3, 0.1f, false));
}

TEST_P(BoneMarksTargets, Spell0665ReusesRing1sRecordAndPlacesItsMarks) {
  Recorded rec;
  Played p = Play("spell_0665", {.world = MarksWorld(GetParam(), 1300), .models = Record(rec), .max_frames = 1400});
  ExpectCleanEnd(p, 0);
  const std::vector<Started> started = StartedInstances(p);
  // Ring 1's record: from 150 (looping) to row 2's end at 589, then row 7's
  // start at 1100.
  const void* ring1 = nullptr;
  for (const Started& s : started)
    if (s.frame == 150) ring1 = s.record;
  ASSERT_NE(ring1, nullptr);
  std::vector<const Started*> ring;
  for (const Started& s : started)
    if (s.record == ring1) ring.push_back(&s);
  size_t again = 0;
  while (again < ring.size() && ring[again]->frame < 1100) ++again;
  ASSERT_TRUE(again > 0 && again < ring.size());
  EXPECT_EQ(ring.front()->frame, 150);
  EXPECT_EQ(ring[again]->frame, 1100);
  EXPECT_EQ(ring[again - 1]->released - p.loaded, 589) << "row 2 releases it on its last frame";

  struct Mark {
    int frame, program;
    Vec4 at;
    float scale;
    int32_t ry;
  };
  const Mark marks[] = {{30, 7, {-44.55f, -0.01f, -0.529997f, 1.0f}, 0.015557f, 0},
                        {470, 7, {-50.0f, -0.01f, 40.0f, 1.0f}, 0.010597f, 0},
                        {1140, 11, {1.91f, -0.01f, -4.18f, 1.0f}, 0.005454f, 19110}};
  for (const Mark& m : marks) {
    const Started* s = nullptr;
    for (const Started& e : started)
      if (e.frame == m.frame && e.program == m.program) s = &e;
    ASSERT_NE(s, nullptr) << m.frame;
    EXPECT_EQ(s->record->position.x, m.at.x) << m.frame;
    EXPECT_EQ(s->record->position.y, m.at.y) << m.frame;
    EXPECT_EQ(s->record->position.z, m.at.z) << m.frame;
    EXPECT_EQ(s->record->scale.x, m.scale) << m.frame;
    EXPECT_EQ(s->record->rotation[1], m.ry) << m.frame;
  }
  // The burst's frame faces along actor 0's bone 7 turned back.
  const std::array<float, 16> burst = GroundFrame(0, 7, 0.230595f, true);
  bool seen = false;
  for (const auto& [frame, m] : *rec.worlds)
    if (frame - p.loaded == 730 && std::fabs(m[5] - 0.230595f) < 1e-6) {
      ExpectMatrixNear(m, burst);
      seen = true;
    }
  EXPECT_TRUE(seen);
}

// Signal 1 early: the rows that never started release nothing.
TEST(BoneMarks, AnEarlyFlushReleasesNoUnstartedRecord) {
  const std::pair<const char*, host::World> plays[] = {{"spell_0664", MarksWorld(3, 100, true)},
                                                       {"spell_0665", MarksWorld(3, 100)}};
  for (const auto& [name, world] : plays) {
    Played p = Play(name, {.world = world});
    ExpectCleanEnd(p, 0);
    EXPECT_EQ(TableFramesOf(p, "PppInstanceRelease").back(), 98) << name;
  }
}

TEST(BoneMarks, BothBuildsTraceTheSame) {
  const std::pair<const char*, host::World> plays[] = {{"spell_0664", MarksWorld(3, 960, true)},
                                                       {"spell_0665", MarksWorld(3, 1200)}};
  for (const auto& [name, world] : plays) {
    const host::TraceTape so = Play(name, {.world = world, .max_frames = 1300}).Tape();
    Played dll = Play(name, {.world = world, .dll = true, .max_frames = 1300});
    ExpectCleanEnd(dll, 0);
    EXPECT_TRUE(fxtest::SameTrace(so, dll.Tape())) << name;
  }
}

}  // namespace
}  // namespace timed
