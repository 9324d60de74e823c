// Trail ribbons and trail shots.
#include <cmath>
#include <vector>

#include "fxlib/ppp_instances.h"
#include "fxlib/sprites.h"
#include "fxlib/tracked_list.h"
#include "fxlib/trail_ribbon.h"
#include "tests/common/fx_fixture.h"

namespace fxtest {
namespace {

Mat4 Identity() {
  Mat4 m{};
  for (int i = 0; i < 4; ++i) m.m[5 * i] = 1.0f;
  return m;
}

// 0, 1, ..., n - 1.
std::vector<float> Ramp(int n) {
  std::vector<float> xs(n);
  for (int i = 0; i < n; ++i) xs[i] = static_cast<float>(i);
  return xs;
}

class TrailTest : public FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    UseSprites({{{512}, true}});
    CaptureSprites();
    IdentityCamera();
  }
  // A ribbon from the origin, fed `moves` points one unit apart along x;
  // the sprites of the last draw.
  std::vector<DrawnSprite> Trail(float spacing, int count, int moves) {
    static TrailRibbon r;
    const Vec4 start{0, 0, 0, 1};
    TrailRibbonInit(&r, 1, &start);
    r.spacing = spacing;
    r.spriteCount = count;
    const Mat4 m = Identity();
    for (int i = 1; i <= moves; ++i) {
      drawn_.clear();
      const Vec4 p{static_cast<float>(i), 0, 0, 1};
      TrailRibbonDraw(&r, &m, &p);
    }
    return drawn_;
  }
};

TEST_F(TrailTest, FreshRibbonDrawsNothing) {
  EXPECT_TRUE(Trail(1.0f, 10, 0).empty());
  TrailRibbon r;
  const Vec4 start{3, 4, 5, 1};
  TrailRibbonInit(&r, 1, &start);
  r.spacing = 1.0f;
  r.spriteCount = 10;
  const Mat4 m = Identity();
  TrailRibbonDraw(&r, &m, &start);
  EXPECT_TRUE(drawn_.empty()) << "every segment has length 0";
}

// Where the sprites sit along a trail whose points are one unit apart: at
// most one segment is taken per sprite, so a spacing above the segment
// length puts the extra sprites on segment starts.
TEST_F(TrailTest, SpacingAlongTheTrail) {
  struct Case {
    const char* name;
    float spacing;
    int count;
    std::vector<float> xs;
  };
  const Case cases[] = {
      {.name = "spacing = distance per frame: one sprite per position", .spacing = 1.0f, .count = 10,
       .xs = {12, 11, 10, 9, 8, 7, 6, 5, 4, 3}},
      {.name = "half the distance: two sprites per segment", .spacing = 0.5f, .count = 6,
       .xs = {12, 11.5f, 11, 10.5f, 10, 9.5f}},
      {.name = "one and a half", .spacing = 1.5f, .count = 5, .xs = {12, 10.5f, 10, 9, 7.5f}},
      {.name = "more sprites than the ring: the walk ends after 31 segments", .spacing = 1.0f, .count = 40,
       .xs = {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    const std::vector<DrawnSprite> d = Trail(c.spacing, c.count, 12);
    ASSERT_EQ(d.size(), c.xs.size()) << c.name;
    for (size_t k = 0; k < d.size(); ++k) {
      EXPECT_FLOAT_EQ(d[k].matrix.m[12], c.xs[k]) << c.name << ", sprite " << k;
      EXPECT_EQ(d[k].lock, 1);
    }
  }
}

TEST_F(TrailTest, ColourAndSizeRunFromHeadToTail) {
  static TrailRibbon r;
  const Vec4 start{0, 0, 0, 1};
  TrailRibbonInit(&r, 1, &start);
  r.spacing = 1.0f;
  r.spriteCount = 4;
  r.scaleHead = 2.0f;
  r.scaleTail = 1.0f;
  const uint8_t head[4] = {200, 100, 0, 0}, tail[4] = {0, 100, 200, 128};
  for (int i = 0; i < 4; ++i) {
    r.colorHead[i] = head[i];
    r.colorTail[i] = tail[i];
  }
  Mat4 m = Identity();
  m.m[5] = 3.0f;
  for (int i = 1; i <= 6; ++i) {
    drawn_.clear();
    const Vec4 p{static_cast<float>(i), 0, 0, 1};
    TrailRibbonDraw(&r, &m, &p);
  }
  // Sprite 0 has alpha 0 and is not drawn.
  ASSERT_EQ(drawn_.size(), 3u);
  const std::vector<uint64_t> keys = [&] {
    std::vector<uint64_t> k;
    for (const host::Event* e : host().CallsTo("PrimCacheMakeKey")) {
      EXPECT_EQ(e->Words()[0], reinterpret_cast<uintptr_t>(&r)) << "the ribbon owns its sprites";
      k.push_back(e->Words()[1]);
    }
    return k;
  }();
  EXPECT_EQ(std::vector<uint64_t>(keys.end() - 3, keys.end()), (std::vector<uint64_t>{1, 2, 3}));
  for (int k = 1; k <= 3; ++k) {
    const DrawnSprite& d = drawn_[k - 1];
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d.color[i], (head[i] * (4 - k) + tail[i] * k) / 4) << k;
    const float f = (k + 1) / 4.0f, s = (1 - f) * 2.0f + f * 1.0f;
    EXPECT_FLOAT_EQ(d.matrix.m[0], s) << k;
    EXPECT_FLOAT_EQ(d.matrix.m[5], 3.0f * s) << k;
    EXPECT_FLOAT_EQ(d.matrix.m[12], 6.0f - k) << k;
    EXPECT_FALSE(d.depth);
  }
}

// --- sprite trails ---

// The ring of a sprite trail: an index the ring does not hold writes slot 0;
// the index wraps after slot 31; each written slot is marked filled.
TEST_F(TrailTest, SpriteTrailPushWrapsAndMarksSlots) {
  struct Case {
    int32_t writeIndex;
    int32_t written;
    int32_t next;
  };
  const Case cases[] = {{0, 0, 1}, {30, 30, 31}, {31, 31, 0}, {32, 0, 1}, {-1, 0, 1}};
  for (const Case& c : cases) {
    static SpriteTrail t;
    SpriteTrailInit(&t, 1);
    t.writeIndex = c.writeIndex;
    const Vec4 p{1, 2, 3, 1};
    EXPECT_EQ(SpriteTrailPush(&t, &p), c.written) << c.writeIndex;
    EXPECT_EQ(t.writeIndex, c.next) << c.writeIndex;
    EXPECT_EQ(t.slotFlags[c.written], 1) << c.writeIndex;
    EXPECT_EQ(t.slots[c.written].y, 2.0f);
  }
}

// Where a sprite trail's walk ends: at the first slot never filled, or once
// it has gone round the ring; segments of length 0 take a sprite number and
// draw nothing. The points lie one unit apart along x.
TEST_F(TrailTest, SpriteTrailWalkEndsAtAnEmptySlotOrRoundTheRing) {
  struct Case {
    const char* name;
    std::vector<float> xs;  // the positions pushed, oldest first
    int count;
    size_t drawn;
  };
  const Case cases[] = {
      {"one position is no segment", {0}, 16, 0},
      {"two positions: the segment's start and no further", {0, 1}, 16, 1},
      {"the walk stops at the oldest filled slot", {0, 1, 2, 3, 4}, 16, 4},
      {"a standing point skips a sprite number", {0, 1, 1, 2}, 16, 2},
      {"40 positions: the ring's 31 segments at the most", Ramp(40), 64, 31},
  };
  for (const Case& c : cases) {
    static SpriteTrail t;
    SpriteTrailInit(&t, 1);
    // Slots never filled hold a far point: a walk into them would draw.
    for (Vec4& slot : t.slots) slot = Vec4{100, 0, 0, 1};
    t.spacing = 1.0f;
    t.spriteCount = c.count;
    const Mat4 m = Identity();
    for (float x : c.xs) {
      drawn_.clear();
      const Vec4 p{x, 0, 0, 1};
      SpriteTrailDraw(&t, &m, &p, {.project = false, .depthCopy = false, .keyedQuads = true, .wholeLengths = false});
    }
    EXPECT_EQ(drawn_.size(), c.drawn) << c.name;
  }
}

// --- trail shots ---

// The release gives back the cached sprites (ribbon, 0) to (ribbon, n - 1),
// each once and under the lock, whether or not they were drawn.
TEST_F(TrailTest, ReleaseGivesBackTheRibbonsSprites) {
  for (int n : {8, 56, 128}) {
    static TrailRibbon r;
    const Vec4 start{0, 0, 0, 1};
    TrailRibbonInit(&r, 1, &start);
    r.spacing = 0.5f;
    r.spriteCount = 8;
    const Mat4 m = Identity();
    for (int i = 1; i <= 6; ++i) {
      const Vec4 p{static_cast<float>(i), 0, 0, 1};
      TrailRibbonDraw(&r, &m, &p);
    }
    ASSERT_FALSE(present_.empty());
    releases_.clear();
    Mark();
    TrailRibbonRelease(&r, n);
    EXPECT_TRUE(present_.empty()) << n;
    EXPECT_EQ(releases_.size(), static_cast<size_t>(n));
    const auto keys = host().CallsTo("PrimCacheMakeKey");
    ASSERT_GE(keys.size(), static_cast<size_t>(n));
    for (int id = 0; id < n; ++id) {
      const auto& k = keys[keys.size() - static_cast<size_t>(n) + static_cast<size_t>(id)];
      EXPECT_EQ(k->Int("id"), id) << n;
    }
  }
}

class TrailShotTest : public TrailTest {
 protected:
  TrailShot* Shot(Vec4 from, Vec4 target, uint16_t flags) {
    shot_ = TrailShot{};
    shot_.instance.translation = from;
    shot_.target = target;
    shot_.manager = &EffectPppManager;
    shot_.shotFlags = flags;
    shot_.width = 1.0f;
    shot_.flightCallback = [](TrailShot*) { ++flights; };
    shot_.arrivalCallback = [](TrailShot* s) {
      ++arrivals;
      arrival_at = s->instance.translation;
    };
    TrailRibbonInit(&shot_.ribbon, 1, &from);
    shot_.ribbon.spacing = 1.0f;
    shot_.ribbon.spriteCount = 12;
    flights = arrivals = 0;
    return &shot_;
  }
  static inline TrailShot shot_;
  static inline int flights, arrivals;
  static inline Vec4 arrival_at;
};

TEST_F(TrailShotTest, AimsAtTheTarget) {
  struct Case {
    Vec4 target;
    float dir[3];
  };
  const Case cases[] = {
      {{10, 0, 0, 1}, {1, 0, 0}},
      {{0, 0, -10, 1}, {0, 0, -1}},
      {{0, 10, 0, 1}, {0, 1, 0}},
      {{3, 4, 0, 1}, {0.6f, 0.8f, 0}},
      {{-6, 0, 8, 1}, {-0.6f, 0, 0.8f}},
  };
  for (const Case& c : cases) {
    TrailShot* s = Shot({0, 0, 0, 1}, c.target, 0);
    TaskNode* n = TrailRibbonTaskStart(s, 2.0f);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->data, TaskWord(s));
    EXPECT_EQ(n->phase, 0);
    EXPECT_NEAR(s->velocity.x, 2 * c.dir[0], 1e-5);
    EXPECT_NEAR(s->velocity.y, 2 * c.dir[1], 1e-5);
    EXPECT_NEAR(s->velocity.z, 2 * c.dir[2], 1e-5);
    EXPECT_LE(std::fabs(s->instance.angles.y), kPi);
    EXPECT_EQ(s->speed, 2.0f);
    TaskFree(n);
  }
}

TEST_F(TrailShotTest, FlightAfterItsDelay) {
  TrailShot* s = Shot({0, 0, 0, 1}, {0, 0, -10, 1}, 0);
  TaskNode* n = TrailRibbonTaskStart(s, 2.0f);
  s->delay = 2;
  std::vector<float> z;
  for (int call = 1; call <= 8; ++call) {
    RunPhase0();
    z.push_back(s->instance.translation.z);
  }
  // Two calls of delay, one flight frame without a move, then 2 a frame;
  // the seventh call finds the target within one step and arrives.
  const std::vector<float> want = {0, 0, 0, -2, -4, -6, -10, -10};
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(z[i], want[i], 1e-4) << "call " << i + 1;
  EXPECT_EQ(flights, 4);
  EXPECT_EQ(arrivals, 1);
  EXPECT_FLOAT_EQ(arrival_at.w, 1.0f);
  EXPECT_TRUE(s->shotFlags & kTrailShotEnded);
  EXPECT_EQ(Tasks.freeCount, kTaskPoolSize) << "the task freed itself";
  (void)n;
}

TEST_F(TrailShotTest, ArrivalReleasesTheInstanceUnlessKept) {
  for (uint16_t flags : {uint16_t{0}, kTrailShotKeepInstance}) {
    TrailShot* s = Shot({0, 0, 0, 1}, {0, 0, 0.5f, 1}, flags);
    ASSERT_EQ(TrackedListAppend(&EffectPppManager.instances, &s->instance), 1);
    TrailRibbonTaskStart(s, 1.0f);
    Mark();
    RunPhase0();
    EXPECT_EQ(arrivals, 1) << "within one step of the start: arrives on the first call";
    EXPECT_FLOAT_EQ(s->instance.translation.z, 0.5f);
    EXPECT_EQ(CallsSinceMark("PppInstanceRelease"), flags == 0 ? 1 : 0) << flags;
    EXPECT_TRUE(s->shotFlags & kTrailShotEnded);
    TrackedListClear(&EffectPppManager.instances);
  }
}

TEST_F(TrailShotTest, RibbonFadesAtTheTarget) {
  TrailShot* s = Shot({0, 0, 0, 1}, {0, 0, 0.5f, 1}, kTrailShotRibbon | kTrailShotKeepInstance);
  TaskNode* n = TrailRibbonTaskStart(s, 1.0f);
  RunPhase0();
  EXPECT_EQ(arrivals, 1);
  EXPECT_EQ(n->callback, &TrailShotFadeTask);
  EXPECT_FALSE(s->shotFlags & kTrailShotEnded);
  std::vector<int> counts;
  for (int call = 1; call <= 5; ++call) {
    Mark();
    RunPhase0();
    counts.push_back(s->ribbon.spriteCount);
    EXPECT_EQ(CallsSinceMark("CameraGetViewMatrix"), call <= 4 ? 1 : 0) << "drawn on calls 1 to 4";
  }
  EXPECT_EQ(counts, (std::vector<int>{6, 3, 1, 0, 0}));
  EXPECT_TRUE(s->shotFlags & kTrailShotEnded) << "ends on the fifth call";
  EXPECT_EQ(Tasks.freeCount, kTaskPoolSize);
}

}  // namespace
}  // namespace fxtest
