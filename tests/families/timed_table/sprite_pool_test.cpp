// The sprite pool of the spark-cloud members, linked into the test program
// and bound to a test host: particle steps by flag, gravity and drag, the
// cached-sprite draw and its animation, a full pool, and what a particle's
// death and the pool's release give back to the primitive cache.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "effects/families/timed_table/sprite_pool.h"
#include "frame/frame.h"
#include "frame/overlay.h"
#include "fxlib/effect.h"
#include "host/host.h"

// The runtime's view of the test program as an effect.
namespace {
int NoStart(EffectHandle) { return 1; }
}  // namespace
extern "C" {
constinit EffectOverlayTable EffectOverlay = {&NoStart, &StubReturnOne, &StubReturnOne, &StubReturnOne,
                                              &StubReturnOne, &StubReturnOne, &StubReturnOne, nullptr, {}};
}
constinit EffectDescription ThisEffect = {nullptr, nullptr, nullptr, 0};

namespace {

constexpr int kRecords = 4;
constexpr uint32_t kImageAt = 0x100;   // image of frame k at kImageAt + 0x20 k
constexpr uint8_t kBlend = 0x46;

class SpritePoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<host::HostCore>();
    InitMagicPRX(host_->Table());
    *LockFlag = 0;
    SpritePoolInit(&pool_, records_, kRecords);
    item_ = Item({1024, 512});
  }
  void TearDown() override { host_.reset(); }

  // A sprite item with one frame per duration; each image's blend code is kBlend.
  static std::vector<uint8_t> Item(const std::vector<uint16_t>& durations) {
    std::vector<uint8_t> b(0x200, 0);
    const uint16_t count = static_cast<uint16_t>(durations.size());
    std::memcpy(&b[kSpriteItemCountOffset], &count, 2);
    for (size_t k = 0; k < durations.size(); ++k) {
      const int16_t image = static_cast<int16_t>(kImageAt + 0x20 * k);
      std::memcpy(&b[kSpriteItemFirstEntry + 8 * k], &image, 2);
      std::memcpy(&b[kSpriteItemFirstEntry + 8 * k + 2], &durations[k], 2);
      const uint32_t blend_at = 8;
      std::memcpy(&b[image + 4], &blend_at, 4);
      b[image + blend_at + 4] = kBlend;
    }
    return b;
  }

  size_t Present() const { return host_->Get<host::PrimCache>().present.size(); }
  int RandomDraws() const { return host_->CountCalls("RandomInt"); }

  std::unique_ptr<host::HostCore> host_;
  SpriteParticle records_[kRecords] = {};
  SpritePool pool_ = {};
  std::vector<uint8_t> item_;
};

TEST_F(SpritePoolTest, AllocTakesTheFirstFreeRecordOnFrame0OfItsItem) {
  records_[0].active = 1;
  SpriteParticle* p = SpritePoolAlloc(&pool_, item_.data());
  ASSERT_EQ(p, &records_[1]);
  EXPECT_EQ(p->life, 60);
  EXPECT_EQ(p->position.w, 1.0f);
  EXPECT_EQ(p->velocity.x, 0.0f);
  const SpriteRecord& s = p->sprite;
  EXPECT_EQ(Host::HandleResolve(s.handle), item_.data());
  EXPECT_EQ(s.frameEntry, item_.data() + kSpriteItemFirstEntry);
  EXPECT_EQ(s.image, item_.data() + kImageAt);
  EXPECT_EQ(s.timer, 1024);
  EXPECT_EQ(s.scale, 1.0f);
  EXPECT_EQ(s.color[2], 128);
  EXPECT_EQ(s.alpha, 1.0f);
}

struct StepCase {
  const char* name;
  int32_t flags, total, life;
  int32_t start[4], end[4];
  float start_scale, end_scale;
  bool alive;
  int32_t life_after;
  float alpha;
  int32_t color[3];
  float scale;
};

TEST_F(SpritePoolTest, ParticleStepFollowsItsFlags) {
  const StepCase cases[] = {
      {"immortal at life 1", kSpriteImmortal, 10, 1, {}, {}, 0, 0, true, 1, 1.0f, {128, 128, 128}, 1.0f},
      {"alpha from life", kSpriteFadeLife, 10, 10, {}, {}, 0, 0, true, 9, 0.9f, {128, 128, 128}, 1.0f},
      {"colour and alpha from start to end", kSpriteColorLife, 10, 10, {0, 100, 99, 127}, {100, 0, 0, 0}, 0, 0,
       true, 9, 0.9f, {10, 90, 89}, 1.0f},
      {"alpha kept within 1", kSpriteColorLife, 10, 10, {0, 0, 0, 200}, {0, 0, 0, 200}, 0, 0, true, 9, 1.0f,
       {0, 0, 0}, 1.0f},
      {"scale from start to end", kSpriteScaleLife, 10, 10, {}, {}, 1.0f, 3.0f, true, 9, 1.0f, {128, 128, 128}, 1.2f},
      {"mortal at life 1 dies", 0, 10, 1, {}, {}, 0, 0, false, 0, 1.0f, {128, 128, 128}, 1.0f},
  };
  for (const StepCase& c : cases) {
    SpriteParticle p = {};
    SpriteRecordInit(&p.sprite, item_.data());
    p.active = 1;
    p.flags = c.flags;
    p.lifeTotal = c.total;
    p.life = c.life;
    std::memcpy(p.startColor, c.start, sizeof c.start);
    std::memcpy(p.endColor, c.end, sizeof c.end);
    p.startScale = c.start_scale;
    p.endScale = c.end_scale;
    p.position = Vec4{1.0f, 2.0f, 3.0f, 1.0f};
    p.velocity = Vec4{0.5f, -1.0f, 2.0f, 0.0f};
    EXPECT_EQ(SpriteParticleStep(&p), c.alive ? 1 : 0) << c.name;
    EXPECT_EQ(p.life, c.life_after) << c.name;
    if (!c.alive) continue;
    EXPECT_FLOAT_EQ(p.sprite.alpha, c.alpha) << c.name;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p.sprite.color[i], c.color[i]) << c.name << " colour " << i;
    EXPECT_FLOAT_EQ(p.sprite.scale, c.scale) << c.name;
    EXPECT_EQ(p.position.x, 1.5f) << c.name;
    EXPECT_EQ(p.position.z, 5.0f) << c.name;
  }
}

// Drag larger than the speed stops the particle for good; gravity then
// starts it again.
TEST_F(SpritePoolTest, DragLargerThanTheSpeedStopsTheParticle) {
  SpriteParticle* p = SpritePoolAlloc(&pool_, item_.data());
  p->flags = kSpriteImmortal;
  p->velocity = Vec4{0.3f, 0.4f, 0.0f, 0.0f};
  pool_.dragOn = 1;
  pool_.drag = 1.0f;
  SpritePoolStep(&pool_);
  EXPECT_EQ(p->velocity.x, 0.0f);
  EXPECT_EQ(p->velocity.y, 0.0f);
  EXPECT_FLOAT_EQ(p->position.x, 0.3f);
  SpritePoolStep(&pool_);
  EXPECT_FLOAT_EQ(p->position.x, 0.3f) << "it stays";
  pool_.gravityOn = 1;
  pool_.gravity = 2.0f;
  SpritePoolStep(&pool_);
  EXPECT_FLOAT_EQ(p->velocity.y, 1.0f) << "gravity 2, less drag 1";
  pool_.gravityOn = 0;
  p->velocity = Vec4{3.0f, 4.0f, 0.0f, 0.0f};
  SpritePoolStep(&pool_);
  EXPECT_FLOAT_EQ(p->velocity.x, 2.4f) << "speed 5 shortened to 4";
  EXPECT_FLOAT_EQ(p->velocity.y, 3.2f);
}

struct AnimCase {
  const char* name;
  std::vector<uint16_t> durations;
  int draws;
  std::vector<int> frames;  // frame index after each of the first draws
  int last;                 // frame index after all draws
};

// A frame gives way when its 16-bit timer runs down to exactly 0; a
// duration that is not a multiple of 512 passes 0 and never stops on it.
TEST_F(SpritePoolTest, AnimationAdvancesWhenTheTimerRunsDownToZero) {
  const AnimCase cases[] = {
      {"two steps, then one, wrapping", {1024, 512}, 5, {0, 1, 0, 0, 1}, 1},
      {"700 never stops on 0", {700, 512}, 300, {0, 0, 0}, 0},
  };
  for (const AnimCase& c : cases) {
    const std::vector<uint8_t> item = Item(c.durations);
    SpriteRecord s;
    SpriteRecordInit(&s, item.data());
    for (int i = 0; i < c.draws; ++i) {
      SpriteDrawCached(&s, nullptr, 0);
      if (static_cast<size_t>(i) < c.frames.size()) {
        EXPECT_EQ(s.frameIndex, c.frames[i]) << c.name << " draw " << i;
      }
      EXPECT_EQ(s.image, item.data() + kImageAt + 0x20 * s.frameIndex) << c.name;
      EXPECT_EQ(s.frameEntry, item.data() + kSpriteItemFirstEntry + 8 * s.frameIndex) << c.name;
    }
    EXPECT_EQ(s.frameIndex, c.last) << c.name;
  }
}

// Built once under (item, index) with the image's blend bits and the copy's
// mode bits, then updated and drawn; every cache call under the lock; the
// draw record carries the colour, the camera-facing matrix at the sprite's
// view-space position, the scratch and the copy.
TEST_F(SpritePoolTest, DrawBuildsOnceThenUpdates) {
  host_->Override<host::Routine::CameraGetViewMatrix>([](const host::args::CameraGetViewMatrix& a) {
    a.out.Store({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
  });
  SpriteRecord s;
  SpriteRecordInit(&s, item_.data());
  s.position = Vec4{10.0f, 20.0f, 30.0f, 1.0f};
  s.rotation = 0.5f;
  s.color[0] = 255, s.color[1] = 32, s.color[2] = 7;
  s.alpha = 0.5f;
  int scratch = 0;
  EXPECT_EQ(SpriteDrawCached(&s, &scratch, 3), &scratch);
  EXPECT_EQ(SpriteDrawCached(&s, &scratch, 3), &scratch);
  const auto builds = host_->CallsTo("PrimCacheBuildSprite");
  ASSERT_EQ(builds.size(), 1u);
  EXPECT_EQ(builds[0]->Int("bits"), (0x10000 | kBlend << 8) | 3);
  EXPECT_EQ(builds[0]->Word(1), host::Addr(&s)) << "the sprite where the host takes a sprite's state";
  EXPECT_EQ(builds[0]->Word(2), host::Addr(&SpritePoolDrawRecord)) << "the draw record after it";
  EXPECT_EQ(host_->CountCalls("PrimCacheUpdateSprite"), 1);
  EXPECT_EQ(host_->CountCalls("PrimCacheDraw"), 1);
  for (const char* r : {"PrimCacheFind", "PrimCacheBuildSprite", "PrimCacheUpdateSprite", "PrimCacheDraw"})
    for (const host::Event* e : host_->CallsTo(r)) EXPECT_EQ(e->lock, 1) << r;
  EXPECT_EQ(*LockFlag, 0);
  const auto& key = host_->Get<host::PrimCache>().keys.at(builds[0]->Words()[0] | uint64_t{builds[0]->Words()[1]} << 32);
  EXPECT_EQ(key.id, 3);

  const SpriteDrawParams& d = SpritePoolDrawRecord;
  EXPECT_EQ(d.color[0], 255);
  EXPECT_EQ(d.color[2], 7);
  EXPECT_EQ(d.color[3], 63) << "alpha 0.5 of 127, truncated";
  EXPECT_EQ(d.workBuffer, &scratch);
  ASSERT_NE(d.matrix, nullptr);
  ASSERT_NE(d.depthMatrix, nullptr);
  const float* m = d.matrix->m;
  EXPECT_FLOAT_EQ(m[0], std::cos(0.5f));
  EXPECT_FLOAT_EQ(m[1], std::sin(0.5f));
  EXPECT_FLOAT_EQ(m[4], -std::sin(0.5f));
  EXPECT_EQ(m[12], 11.0f);
  EXPECT_EQ(m[13], 22.0f);
  EXPECT_EQ(m[14], 33.0f);
  EXPECT_EQ(std::memcmp(d.depthMatrix, d.matrix, sizeof(Mat4)), 0);
}

TEST_F(SpritePoolTest, AMissingItemIsWarnedAboutAndNotDrawn) {
  SpriteRecord s;
  SpriteRecordInit(&s, nullptr);
  int scratch = 0;
  EXPECT_EQ(SpriteDrawCached(&s, &scratch, 0), nullptr);
  ASSERT_EQ(host_->Get<host::Lifecycle>().debug_texts.size(), 1u);
  EXPECT_NE(host_->Get<host::Lifecycle>().debug_texts[0].find("0641"), std::string::npos);
  EXPECT_EQ(host_->CountCalls("PrimCacheMakeKey"), 0);
}

// A full pool emits nothing (and draws no random value); a place freed by a
// death is taken again.
TEST_F(SpritePoolTest, AFullPoolDropsTheEmission) {
  for (int i = 0; i < kRecords; ++i) {
    SpriteParticle* p = SpriteEmitScattered(&pool_, item_.data(), Vec4{}, 1.0f, 1.0f);
    ASSERT_NE(p, nullptr);
    p->life = i == 0 ? 1 : 10;
  }
  const int drawn = RandomDraws();
  EXPECT_EQ(SpriteEmitScattered(&pool_, item_.data(), Vec4{}, 1.0f, 1.0f), nullptr);
  EXPECT_EQ(RandomDraws(), drawn);
  SpritePoolStep(&pool_);
  EXPECT_EQ(SpriteEmitScattered(&pool_, item_.data(), Vec4{}, 1.0f, 1.0f), &records_[0]);
  EXPECT_EQ(RandomDraws(), drawn + 7) << "three position spreads, three velocity spreads, the angle";
}

// A particle's death releases its cached sprite; the pool's release gives
// back those of the living and frees them.
TEST_F(SpritePoolTest, DeathAndReleaseGiveTheCachedSpritesBack) {
  for (int i = 0; i < 3; ++i) SpritePoolAlloc(&pool_, item_.data())->life = i == 0 ? 2 : 50;
  SpritePoolDraw(&pool_, nullptr);
  EXPECT_EQ(Present(), 3u);
  SpritePoolStep(&pool_);
  SpritePoolStep(&pool_);
  EXPECT_EQ(records_[0].active, 0);
  EXPECT_EQ(Present(), 2u);
  SpritePoolRelease(&pool_);
  EXPECT_EQ(Present(), 0u);
  for (const SpriteParticle& p : records_) EXPECT_EQ(p.active, 0);
  for (const host::Event* e : host_->CallsTo("PrimCacheRelease")) EXPECT_EQ(e->lock, 1);
  EXPECT_TRUE(host_->Findings().empty()) << host_->Findings()[0];
}

}  // namespace
