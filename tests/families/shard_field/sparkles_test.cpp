// The shard field's sparkles, run in-process on the effect runtime: they
// come only from shards past their delay, small ones while a shard has more
// than 10 life frames left and large ones while it has more than 50.
#include <cmath>

#include "effects/families/shard_field/shard_field.h"
#include "fxlib/particle_pool.h"
#include "tests/common/fx_fixture.h"

const ShardFieldMember ShardFieldThis = {fxtest::kPackage, fxtest::kPackage, nullptr, nullptr, nullptr, nullptr,
                                         nullptr};

namespace {

using SparkleTest = fxtest::FxTest;

ParticleRecord Particles[512];

TEST_F(SparkleTest, OnlyFromShardsPastTheirDelayWithLifeLeft) {
  static ShardFieldWorkArea work;
  work = ShardFieldWorkArea{};
  ShardFieldWork = &work;
  ParticlePoolInit(Particles, 512);
  // Shard k stands at x = 1000 k. Shards 0 to 49 wait; 50 to 69 move with too
  // little life for any sparkle, 70 to 84 with enough for small ones only,
  // 85 to 99 with enough for both.
  work.shardCount = kShardFieldShards;
  for (int k = 0; k < kShardFieldShards; ++k) {
    ShardFieldShard& s = work.shards[k];
    s.position = Vec4{1000.0f * static_cast<float>(k), 0.0f, 0.0f, 1.0f};
    s.delay = k < 50 ? 20 : 0;
    s.lifeTotal = s.lifeCounter = k < 70 && k >= 50 ? 8 : k < 85 ? 30 : 100;
    s.hold = 100;
    s.fadeTotal = s.fadeCounter = 20;
  }
  int32_t countdown = 0;
  for (int frame = 0; frame < 15; ++frame) ShardFieldStep(&countdown);
  int small = 0, large = 0;
  for (const ParticleRecord& p : Particles) {
    if (p.used == 0) continue;
    const int k = static_cast<int>(std::lround(p.position.x / 1000.0f));
    ASSERT_GE(k, 0);
    ASSERT_LT(k, kShardFieldShards);
    EXPECT_LE(std::fabs(p.position.x - work.shards[k].position.x), 5.0f);
    EXPECT_GE(k, 70) << "a sparkle from shard " << k;
    if (p.lifetime == 19) ++small;
    if (p.lifetime == 32) {
      ++large;
      EXPECT_GE(k, 85) << "a large sparkle from shard " << k;
      EXPECT_EQ(p.particleFlags & kParticleDepthOffset, kParticleDepthOffset);
      EXPECT_EQ(p.depthOffset, -100.0f);
      EXPECT_EQ(p.colorTo[3], 64);
    }
  }
  EXPECT_GT(small, 0);
  EXPECT_GT(large, 0);
  TaskPoolInit();
}

}  // namespace
