// Sprite animation, the cached-sprite draw, the particle pool and the sprite
// rings.
#include <cmath>
#include <cstring>
#include <vector>

#include "frame/frame.h"
#include "fxlib/particle_pool.h"
#include "fxlib/sprite_ring.h"
#include "fxlib/sprites.h"
#include "host/host.h"
#include "tests/common/fx_fixture.h"

namespace fxtest {
namespace {

// Checks sprite stepping, the cached sprite draw, and the pools of sprite records that move,
// change colour and expire over time. By default the tests share three made-up sprites, reached by
// handles 1 to 3. The usual path is to set up a record array, take a record from it, fill in its
// animation and motion, then run phase 0 once per frame and compare the captured draws and the
// record's fields. Draws are cached under a model and a slot, so other tests count the releases
// that must follow when records change sprites or a pool ends.
class SpriteTest : public FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    // Each entry lists frame durations and whether the animation loops; handles count from 1. A
    // duration of 1024 shows a frame for two steps and 512 for one.
    UseSprites({{{1024, 1024, 1024}, true}, {{512, 512}, false}, {{512}, true}});
  }
};

// --- animation ---

struct AnimCase {
  const char* name;
  int handle;
  std::vector<int> shown;  // frame index of the entry returned by each step
  // Playing flag after each step; it drops on the step that finds no further frame, one step after
  // the last frame was first shown.
  std::vector<int> playing;
};

TEST_F(SpriteTest, AnimationSteps) {
  const AnimCase cases[] = {
      {.name = "looping, two steps per frame", .handle = 1, .shown = {0, 0, 1, 1, 2, 2, 0, 0},
       .playing = {1, 1, 1, 1, 1, 1, 1, 1}},
      {.name = "non-looping, holds its last frame", .handle = 2, .shown = {0, 1, 1, 1}, .playing = {1, 1, 0, 0}},
      {.name = "one looping frame", .handle = 3, .shown = {0, 0, 0}, .playing = {1, 1, 1}},
  };
  for (const AnimCase& c : cases) {
    // The state starts before the first frame, so the first step returns frame 0 rather than
    // moving on to frame 1.
    SpriteAnimState a{c.handle, 1, -1, kSpriteTimerStep};
    const uint8_t* r = SpriteResource(c.handle);
    for (size_t i = 0; i < c.shown.size(); ++i) {
      const SpriteFrameEntry* e = SpriteAnimStep(&a);
      ASSERT_NE(e, nullptr) << c.name;
      EXPECT_EQ(reinterpret_cast<const uint8_t*>(e), r + kSpriteFirstEntry + 8 * c.shown[i]) << c.name << " step " << i;
      EXPECT_EQ(a.frameIndex, c.shown[i]) << c.name << " step " << i;
      EXPECT_EQ(a.playing, c.playing[i]) << c.name << " step " << i;
    }
  }
}

TEST_F(SpriteTest, UnresolvedOrEmptyAnimationDrawsNothing) {
  // Replaces the shared sprites: handle 1 now names a sprite without frames, and 99 names none.
  UseSprites({{{}, false}});
  CaptureSprites();
  for (int handle : {1, 99}) {
    SpriteAnimState a{handle, 1, -1, kSpriteTimerStep};
    const SpriteFrameEntry* e = SpriteAnimStep(&a);
    EXPECT_EQ(e, nullptr) << handle;
    SpriteDraw(&a, e, &EffectSpriteParams, 0);
  }
  // An animation of no frames has ended at its first step, so a sprite that
  // lives until its animation ends is freed.
  SpriteAnimState empty{1, 1, -1, kSpriteTimerStep};
  SpriteAnimStep(&empty);
  EXPECT_EQ(empty.playing, 0);
  ParticleRecord records[1] = {};
  ParticlePoolInit(records, 1);
  ParticleRecord* p = ParticleAlloc();
  ASSERT_NE(p, nullptr);
  p->anim = SpriteAnimState{1, 1, -1, kSpriteTimerStep};
  p->lifetime = -1;
  RunPhase0();
  RunPhase0();
  EXPECT_EQ(p->used, 0);
  // The pool points at records on this test's stack, so its task is freed before they go out of
  // scope.
  TaskFree(EffectParticlePool.task);
  EXPECT_TRUE(drawn_.empty());
  EXPECT_EQ(host().CountCalls("PrimCacheMakeKey"), 0);
}

// With the host's own primitive cache: built once under the key (model, slot)
// with the image's blend bits and the depth matrix's mode bits, afterwards
// updated and drawn; every cache call under the lock.
TEST_F(SpriteTest, DrawBuildsOnceThenUpdates) {
  *LockFlag = 0;
  SpriteAnimState a{1, 1, -1, kSpriteTimerStep};
  Mat4 m{}, depth{};
  SpriteDrawParams p{};
  p.matrix = &m;
  for (int i = 0; i < 3; ++i) {
    // A depth matrix accompanies the first draw alone, so the bits checked below are those stored
    // when the primitive was built.
    p.depthMatrix = i == 0 ? &depth : nullptr;
    SpriteDraw(&a, SpriteAnimStep(&a), &p, 7);
  }
  const host::PrimCache& cache = host().Get<host::PrimCache>();
  ASSERT_EQ(cache.present.size(), 1u);
  const uint64_t key = cache.present.begin()->first;
  EXPECT_EQ(cache.keys.at(key).id, 7);
  for (const host::Event* k : host().CallsTo("PrimCacheMakeKey"))
    EXPECT_EQ(k->Words()[0], reinterpret_cast<uintptr_t>(SpriteResource(1))) << "the owner is the sprite's model";
  const host::PrimEntry& e = cache.present.at(key);
  EXPECT_EQ(e.built_by, "PrimCacheBuildSprite");
  // 0x41 shifted by 8 gives 0x4100, so the expected word is 0x14103.
  EXPECT_EQ(e.bits, (0x10000u | 0x41u << 8) | 3u) << "blend code 0x41 and a depth matrix";
  // Three draws make one build and two updates; the build itself is not counted as a draw.
  EXPECT_EQ(e.updates, 2);
  EXPECT_EQ(e.draws, 2);
  EXPECT_EQ(cache.lock_faults, 0);
  EXPECT_EQ(*LockFlag, 0);
  EXPECT_TRUE(host().Findings().empty()) << host().Findings()[0];
  {
    HostLock lock;
    Host::PrimCacheRelease(key);
  }
}

TEST_F(SpriteTest, DrawParamsResetEveryFrame) {
  // Static because the global work-buffer pointer keeps its address after the test returns.
  static uint8_t work[64];
  EffectSpriteWorkBuffer = work;
  EffectSpriteParams.color[0] = 9;
  EffectSpriteParams.word18 = 5;
  ASSERT_NE(SpriteDrawParamsResetStart(), nullptr);
  TaskRunPhase(1);
  SpriteDrawParams want{};
  want.drawFlags = kSpriteDrawFlag;
  want.workBuffer = work;
  EXPECT_EQ(std::memcmp(&EffectSpriteParams, &want, sizeof want), 0);
}

// --- the particle pool ---

class ParticlePoolTest : public SpriteTest {
 protected:
  void SetUp() override {
    SpriteTest::SetUp();
    CaptureSprites();
    IdentityCamera();
    // Cleared here as well as at declaration, because DelayAndLifetime runs SetUp again for each
    // case.
    std::memset(records_, 0, sizeof records_);
    ASSERT_NE(ParticlePoolInit(records_, kCount), nullptr);
  }
  // A particle on a looping sprite at the origin with scale 1.
  ParticleRecord* Emit(int handle = 1) {
    // Needs a free record, as the result is filled in at once. The check is an EXPECT because a
    // fatal assertion cannot be used in a function that returns a value.
    ParticleRecord* r = ParticleAlloc();
    EXPECT_NE(r, nullptr);
    r->anim = SpriteAnimState{handle, 1, -1, kSpriteTimerStep};
    r->position = Vec4{0, 0, 0, 1};
    r->baseScale = 1.0f;
    return r;
  }
  // Runs n more updates, one frame each; the number of draws of each.
  std::vector<int> Updates(int n) {
    // frame_ keeps counting across calls, so successive calls continue the same run of frames.
    // Each count is the growth of drawn_ during one update.
    std::vector<int> per;
    for (int f = 1; f <= n; ++f) {
      size_t before = drawn_.size();
      host().SetFrame(++frame_);
      RunPhase0();
      per.push_back(static_cast<int>(drawn_.size() - before));
    }
    return per;
  }
  static constexpr int kCount = 4;
  ParticleRecord records_[kCount] = {};
  int frame_ = 0;
};

TEST_F(ParticlePoolTest, DelayAndLifetime) {
  struct Case {
    const char* name;
    int handle;
    int32_t delay, lifetime;
    std::vector<int> draws;  // per update
    int freed_after;         // updates after which the record is free (0: never)
  };
  const Case cases[] = {
      {.name = "delay 2 first draws on the third update", .handle = 1, .delay = 2, .lifetime = 0, .draws = {0, 0, 1, 1},
       .freed_after = 0},
      {.name = "lifetime 3: three draws, freed on the third", .handle = 1, .delay = 0, .lifetime = 3,
       .draws = {1, 1, 1, 0}, .freed_after = 3},
      {.name = "lifetime -1: until the animation stops, not drawn then", .handle = 2, .delay = 0, .lifetime = -1,
       .draws = {1, 1, 0, 0}, .freed_after = 3},
  };
  for (const Case& c : cases) {
    // A new host and pool for each case, so a record left alive by one case, as the delay case
    // does, cannot add draws to the next.
    Bind(host::World{});
    SetUp();
    ParticleRecord* r = Emit(c.handle);
    r->delay = c.delay;
    r->lifetime = c.lifetime;
    for (size_t u = 0; u < c.draws.size(); ++u) {
      EXPECT_EQ(Updates(1)[0], c.draws[u]) << c.name << ", update " << u + 1;
      const bool freed = c.freed_after != 0 && static_cast<int>(u) + 1 >= c.freed_after;
      EXPECT_EQ(r->used == 0, freed) << c.name << ", update " << u + 1;
    }
    EXPECT_EQ(EffectParticlePool.liveCount, c.freed_after != 0 ? 0 : 1) << c.name;
  }
}

TEST_F(ParticlePoolTest, ColourAndScaleRamps) {
  ParticleRecord* r = Emit();
  // Update k shows 128 * (k - 1) / 4 while the ramp runs: 0, 32, 64, 96, then 128.
  r->colorFrames = 4;
  for (int i = 0; i < 4; ++i) {
    r->colorFrom[i] = 0;
    r->colorTo[i] = 128;
  }
  // The factor grows from 1 to 3 over two frames and multiplies the base: 2 * 1, 2 * 2, 2 * 3,
  // then holds at 6.
  r->baseScale = 2.0f;
  r->scaleFactor = 3.0f;
  r->scaleFrames = 2;
  Updates(7);
  ASSERT_EQ(drawn_.size(), 7u);
  const int colours[] = {0, 32, 64, 96, 128, 128, 128};  // colorTo from the sixth update on
  const float scales[] = {2.0f, 4.0f, 6.0f, 6.0f, 6.0f, 6.0f, 6.0f};
  for (int u = 0; u < 7; ++u) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(drawn_[u].color[i], colours[u]) << "update " << u + 1;
    EXPECT_FLOAT_EQ(drawn_[u].matrix.m[0], scales[u]) << "update " << u + 1;
    EXPECT_FLOAT_EQ(drawn_[u].matrix.m[10], scales[u]) << "update " << u + 1;
  }
  EXPECT_EQ(r->colorFrames, 0);
  EXPECT_EQ(r->scaleFrames, 0);
}

TEST_F(ParticlePoolTest, SpinWrapsOnceByAFullTurn) {
  ParticleRecord* r = Emit();
  r->spin = 3.0f;
  r->spinSpeed = 0.5f;
  Updates(1);
  EXPECT_FLOAT_EQ(r->spin, 3.5f - kTwoPi);
  const Mat4& m = drawn_[0].matrix;
  // cos(3.5) equals cos(3.5 - 2 pi), so this holds whether the matrix was made before or after the
  // wrap.
  EXPECT_NEAR(m.m[0], std::cos(3.5f), 1e-5);
}

TEST_F(ParticlePoolTest, MotionDragAndDepthOffset) {
  ParticleRecord* r = Emit();
  r->velocity[0] = 1.0f;
  r->acceleration[1] = 2.0f;
  // Drag halves the acceleration before it is added to the velocity, and the velocity moves the
  // position in the same update; adding first would give v.y = 2 after one update.
  r->drag = 0.5f;
  r->particleFlags = kParticleDrag | kParticleDepthOffset;
  r->depthOffset = -7.0f;
  Updates(2);
  // Update 1: a = 1, v = (1, 1), p = (1, 1); update 2: a = 0.5, v = (1, 1.5), p = (2, 2.5).
  EXPECT_FLOAT_EQ(r->acceleration[1], 0.5f);
  EXPECT_FLOAT_EQ(r->position.x, 2.0f);
  EXPECT_FLOAT_EQ(r->position.y, 2.5f);
  ASSERT_EQ(drawn_.size(), 2u);
  EXPECT_FLOAT_EQ(drawn_[1].matrix.m[12], 2.0f) << "row 3 is the view-space position";
  EXPECT_FLOAT_EQ(drawn_[1].matrix.m[13], 2.5f);
  ASSERT_TRUE(drawn_[0].depth);
  EXPECT_FLOAT_EQ(drawn_[0].depthMatrix.m[14], drawn_[0].matrix.m[14] - 7.0f);
  EXPECT_EQ(drawn_[0].bits & 0xff, 3) << "built with the depth matrix's mode bits";
  EXPECT_EQ(drawn_[0].lock, 1);
}

TEST_F(ParticlePoolTest, NothingMovesWhileTheHostHolds) {
  // Pairs of frame and state: held from frame 1, let go at frame 3. The velocity is applied once,
  // so held frames are not made up later.
  host().world().signals.on_hold = {{1, 1}, {3, 0}};
  ParticleRecord* r = Emit();
  r->velocity[2] = 1.0f;
  EXPECT_EQ(Updates(3), (std::vector<int>{0, 0, 1}));
  EXPECT_FLOAT_EQ(r->position.z, 1.0f);
}

TEST_F(ParticlePoolTest, RoundRobinAllocation) {
  ParticleRecord* a = ParticleAlloc();
  ParticleRecord* b = ParticleAlloc();
  EXPECT_EQ(a, &records_[0]);
  EXPECT_EQ(b, &records_[1]);
  a->colorTo[0] = 1;
  a->scaleFactor = 9.0f;
  a->used = 0;
  ParticleAlloc();  // 2
  ParticleAlloc();  // 3, the cursor wraps
  EXPECT_EQ(EffectParticlePool.modelBatches, 1);
  EXPECT_EQ(ParticleAlloc(), a) << "the freed record comes round again";
  EXPECT_EQ(a->colorTo[0], 0x80);
  EXPECT_EQ(a->scaleFactor, 1.0f);
  const int32_t cursor = EffectParticlePool.cursor;
  // With no free record the search goes right round, which leaves the cursor where it was.
  EXPECT_EQ(ParticleAlloc(), nullptr);
  EXPECT_EQ(EffectParticlePool.cursor, cursor);
}

// Every primitive a particle was drawn with is released at the end, also
// those of records that since took another sprite, and a pool whose model
// cache is full releases at each further wrap instead of saving.
TEST_F(ParticlePoolTest, RestoreReleasesEveryCachedSprite) {
  for (int i = 0; i < kCount; ++i) Emit(1 + i % 2)->lifetime = 1;
  Updates(1);
  for (int i = 0; i < kCount; ++i) Emit(3)->lifetime = 1;  // wraps once: models 1, 2, 1, 2 saved
  Updates(1);
  // Four records, each drawn with two sprites: the first sprites stay cached after their particles
  // are gone.
  EXPECT_EQ(present_.size(), 8u);
  ParticlePoolRestoreModels();
  EXPECT_TRUE(present_.empty()) << present_.size() << " sprites still cached";

  // Fill the cache: each failed search on a full pool wraps too.
  for (int i = 0; i < kCount; ++i) Emit(1);
  while (EffectParticlePool.modelBatches < kParticleModelBatches) ParticleAlloc();
  void* const after_cache = ParticleModelCache[kParticleBatchSize * kParticleModelBatches - 1];
  // Puts four primitives back in the cache, so that the wrap in the failed allocation has
  // something to release.
  Updates(1);
  EXPECT_EQ(ParticleAlloc(), nullptr);
  EXPECT_EQ(EffectParticlePool.modelBatches, kParticleModelBatches);
  // The last entry must be unchanged: the model cache is full, so the wrap may not write a further
  // batch.
  EXPECT_EQ(ParticleModelCache[kParticleBatchSize * kParticleModelBatches - 1], after_cache);
  EXPECT_TRUE(present_.empty()) << "the wrap with a full cache released the batch at once";
  Updates(1);
  EXPECT_EQ(present_.size(), static_cast<size_t>(kCount)) << "live particles build their sprites again";
  ParticlePoolRestoreModels();
  EXPECT_TRUE(present_.empty());
}

// --- sprite rings ---

class SpriteRingTest : public SpriteTest {
 protected:
  void SetUp() override {
    SpriteTest::SetUp();
    CaptureSprites();
    IdentityCamera();
  }
};

TEST_F(SpriteRingTest, ColourRampOverTheLifetime) {
  SpriteRingRecord records[3] = {};
  ASSERT_NE(SpriteRingInit(records, 3), nullptr);
  SpriteRingRecord* r = SpriteRingAlloc();
  ASSERT_EQ(r, &records[0]);
  r->anim = SpriteAnimState{1, 1, -1, kSpriteTimerStep};
  r->position = Vec4{0, 0, 0, 1};
  r->scale = 1.0f;
  r->lifetime = 16;
  r->colorFrames = 16;
  const uint8_t from[4] = {200, 0, 16, 255}, to[4] = {0, 160, 32, 0};
  for (int i = 0; i < 4; ++i) {
    r->colorFrom[i] = from[i];
    r->colorTo[i] = to[i];
  }
  for (int f = 1; f <= 17; ++f) {
    host().SetFrame(f);
    RunPhase0();
  }
  ASSERT_EQ(drawn_.size(), 16u);
  // Draw c mixes in integers, for example 200 * 11 / 16 = 137 at c = 5. The end colour is not
  // quite reached: the last draw has c = 15, giving 12 in the first channel.
  for (int c = 0; c < 16; ++c)
    for (int i = 0; i < 4; ++i) EXPECT_EQ(drawn_[c].color[i], (from[i] * (16 - c) + to[i] * c) / 16) << c;
  EXPECT_EQ(r->used, 0) << "freed after the 16th draw";
  EXPECT_EQ(drawn_.back().frame, 16);
}

TEST_F(SpriteRingTest, AllocationWrapsAndFillsUp) {
  SpriteRingRecord records[3] = {};
  SpriteRingInit(records, 3);
  EXPECT_EQ(SpriteRingAlloc(), &records[0]);
  EXPECT_EQ(SpriteRingAlloc(), &records[1]);
  // Freed behind the cursor, yet the next allocation still takes record 2; record 0 comes up once
  // the cursor has wrapped.
  records[0].used = 0;
  EXPECT_EQ(SpriteRingAlloc(), &records[2]);
  EXPECT_EQ(SpriteRingAlloc(), &records[0]);
  EXPECT_EQ(SpriteRingAlloc(), nullptr);
  EXPECT_EQ(records[0].colorFrom[3], 0x80);
}

TEST_F(SpriteRingTest, ReleaseCoversEveryModelAndIndex) {
  SpriteRingRecord records[3] = {};
  SpriteRingInit(records, 3);
  for (int i = 0; i < 3; ++i) records[i].anim.handle = 1 + i;
  SpriteRingRelease();
  // Three slots times three models: each slot is released for each model in the array, not just
  // for its own.
  EXPECT_EQ(releases_.size(), 9u);
}

// Falling from y = 7 by 3 a frame plus a fall speed growing by 1: frame 1
// reaches 11, past the ground at 10.
TEST_F(SpriteRingTest, BounceLandsOnTheGround) {
  struct Case {
    const char* name;
    uint16_t flags;
    float y1, vx1, y2, vx2;
  };
  // Second frame with the ground ignored: 11 + 3 + 2 = 16. Otherwise the ground is touched again,
  // so the slide factor halves the x speed a second time, from 0.5 to 0.25.
  const Case cases[] = {
      {.name = "lands exactly on the ground and slides on", .flags = 0, .y1 = 10.0f, .vx1 = 0.5f, .y2 = 10.0f,
       .vx2 = 0.25f},
      {.name = "falls through without the ground test", .flags = kBounceNoGround, .y1 = 11.0f, .vx1 = 1.0f, .y2 = 16.0f,
       .vx2 = 1.0f},
  };
  for (const Case& c : cases) {
    BounceRingRecord records[1] = {};
    // records lives for one pass of the loop, so the ring is filled in by hand here and its task
    // is freed at the end of the pass.
    EffectBounceRing = BounceRing{records, 1, 0, TaskStart(&BounceRingDrawTask, 0, 0)};
    BounceRingRecord& r = records[0];
    r.used = 1;
    r.anim = SpriteAnimState{1, 1, -1, kSpriteTimerStep};
    r.position = Vec4{0.0f, 7.0f, 0.0f, 1.0f};
    r.velocity[0] = 1.0f;
    r.velocity[1] = 3.0f;
    r.fallStep = 1.0f;
    r.bounceFactor = 0.5f;
    r.slideFactor = 0.5f;
    r.groundY = 10.0f;
    r.scale = 1.0f;
    r.bounceFlags = c.flags;
    RunPhase0();
    EXPECT_FLOAT_EQ(r.position.y, c.y1) << c.name;
    EXPECT_FLOAT_EQ(r.velocity[0], c.vx1) << c.name;
    RunPhase0();
    EXPECT_FLOAT_EQ(r.position.y, c.y2) << c.name;
    EXPECT_FLOAT_EQ(r.velocity[0], c.vx2) << c.name;
    ASSERT_EQ(drawn_.size(), 2u) << c.name;
    for (const DrawnSprite& d : drawn_) {
      EXPECT_FALSE(d.depth) << c.name;
      EXPECT_EQ(d.color, (std::array<uint8_t, 4>{0x80, 0x80, 0x80, 0x80})) << c.name << ": grey without a ramp";
    }
    TaskFree(EffectBounceRing.task);
    drawn_.clear();
  }
}

// The splash of a landing: from the floor at y = -0.5 it rises at 3.8 a
// frame against a gravity of 0.5, is highest (-13.1) on its 7th frame, back
// on the floor on its 15th, where its gravity doubles and its horizontal
// speed drops to 0.9 times; at the contact where the doubled gravity exceeds
// the rebound it stops rising and rests on the floor.
TEST_F(SpriteRingTest, BounceSpritesRiseLandAndRest) {
  BounceSprite records[2] = {};
  ASSERT_NE(BounceSpritePoolInit(records, 2), nullptr);
  BounceSprite* b = BounceSpriteAlloc();
  ASSERT_EQ(b, &records[0]);
  EXPECT_EQ(b->slideFactor, 1.0f);
  EXPECT_EQ(b->colorTo[3], 0x80);
  b->anim = SpriteAnimState{1, 1, -1, kSpriteTimerStep};
  b->position = Vec4{0.0f, -0.5f, 0.0f, 1.0f};
  b->velocity[0] = 1.0f;
  // Negative is upwards, since y grows towards the ground. Without a contact, y after f frames is
  // -0.5 - 3.8f + 0.25f(f + 1), which gives -13.1 at 7, -1.2 at 14 and 2.5, past the floor, at 15.
  b->velocity[1] = -3.8f;
  b->fallStep = 0.5f;
  b->bounceFactor = 2.0f;
  b->slideFactor = 0.9f;
  b->groundY = -0.5f;
  b->scale = 1.0f;
  // Longer than the 60 frames played, so the sprite is drawn in each of them, also at rest.
  b->lifetime = 100;
  std::vector<float> y;
  for (int f = 1; f <= 60; ++f) {
    RunPhase0();
    y.push_back(b->position.y);
    if (f == 14) {
      EXPECT_EQ(b->fallStep, 0.5f);
    }
    if (f == 15) {
      EXPECT_EQ(b->fallStep, 1.0f) << "the gravity doubles at the contact";
      EXPECT_FLOAT_EQ(b->velocity[0], 0.9f);
      EXPECT_EQ(b->fallSpeed, 0.0f);
    }
  }
  EXPECT_NEAR(y[6], -13.1f, 1e-4);
  for (int f = 1; f <= 14; ++f) EXPECT_LT(y[f - 1], -0.5f) << f;
  // Exact, because a contact sets y to the ground height instead of leaving the computed 2.5.
  EXPECT_EQ(y[14], -0.5f);
  // Gravity 0.5 doubled three times (4.0) exceeds the rebound of 3.8: from
  // that contact on the splash stays down, its gravity at the bounce factor.
  EXPECT_EQ(b->velocity[1], 0.0f);
  // The contacts fall on frames 15, 22 and 25 as the gravity goes 0.5, 1, 2, 4, so by frame 50 the
  // sprite has long been at rest.
  for (int f = 50; f <= 60; ++f) EXPECT_EQ(y[f - 1], -0.5f) << f;
  EXPECT_EQ(b->fallStep, 2.0f);
  EXPECT_EQ(drawn_.size(), 60u);
  EXPECT_EQ(BounceSpriteAlloc(), &records[1]);
  EXPECT_EQ(BounceSpriteAlloc(), nullptr);
  TaskFree(EffectBounceSpritePool.task);
}

TEST_F(SpriteRingTest, BounceSpritePoolReleasesEveryModelAndIndex) {
  BounceSprite records[3] = {};
  BounceSpritePoolInit(records, 3);
  for (int i = 0; i < 3; ++i) records[i].anim.handle = 1 + i;
  BounceSpritePoolRelease();
  EXPECT_EQ(releases_.size(), 9u);
  for (const auto& [key, n] : releases_) {
    EXPECT_EQ(n, 1);
  }
  TaskFree(EffectBounceSpritePool.task);
}

TEST_F(SpriteRingTest, ShardPoolReleasesOnce) {
  static uint8_t shards[kShardSpriteRecords * kShardSpriteRecordSize];
  TaskNode* task = TaskStart(&SpriteRingDrawTask, 0, 0);
  const uint16_t free_before = Tasks.freeCount;
  ShardSpritePoolRelease(&task, shards);
  EXPECT_EQ(task, nullptr);
  EXPECT_EQ(Tasks.freeCount, free_before + 1);
  EXPECT_EQ(releases_.size(), 300u);
  const auto keys = host().CallsTo("PrimCacheMakeKey");
  ASSERT_EQ(keys.size(), 300u);
  // Three keys per record, 1000 apart: record 5 uses calls 15 to 17 with slots 5, 1005 and 2005.
  for (int i = 0; i < kShardSpriteRecords; ++i)
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(keys[3 * i + k]->Words()[0], reinterpret_cast<uintptr_t>(shards + kShardSpriteRecordSize * i));
      EXPECT_EQ(keys[3 * i + k]->Words()[1], static_cast<uint32_t>(i + 1000 * k));
    }
  // The first call left task null; a second release must add nothing to the 300.
  ShardSpritePoolRelease(&task, shards);
  EXPECT_EQ(host().CountCalls("PrimCacheRelease"), 300);
}

}  // namespace
}  // namespace fxtest
