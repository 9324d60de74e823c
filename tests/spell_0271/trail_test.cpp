// The sprite trail of effect 0271, run in-process: nothing drawn on the
// first call, zero-length segments using up sprite numbers, the sprites'
// keys by write index and number, and the billboard record each sprite hands
// over.
#include <cstring>
#include <vector>

#include "effects/spell_0271/trail.h"
#include "fxlib/sprites.h"
#include "host/domains/draw/draw.h"
#include "tests/common/fx_fixture.h"

namespace fxtest {
namespace {

alignas(16) uint8_t Scratch[64];

class Spell0271Trail : public FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    UseSprites({{{512, 512, 512}, true}});
    CaptureSprites();
    IdentityCamera();
    EffectSpriteWorkBuffer = Scratch;
    SpriteTrailInit(&trail_, 1);
    trail_.spriteCount = 16;
    trail_.spacing = 1.5f;
    trail_.tailScale = 0.7f;
  }
  // One call with the point (x, 0, 0); the sprite ids it keyed.
  std::vector<int> Push(float x) {
    drawn_.clear();
    Mark();
    Mat4 n{};
    for (int i = 0; i < 4; ++i) n.m[5 * i] = i < 3 ? 0.12f : 1.0f;
    const Vec4 p{x, 0.0f, 0.0f, 1.0f};
    Spell0271TrailDraw(&trail_, &n, &p);
    std::vector<int> ids;
    const auto keys = host().CallsTo("PrimCacheMakeKey");
    for (size_t i = keys.size() - drawn_.size(); i < keys.size(); ++i) ids.push_back(keys[i]->Int("id"));
    return ids;
  }
  SpriteTrail trail_{};
};

TEST_F(Spell0271Trail, DrawsFromTheSecondCall) {
  EXPECT_TRUE(Push(0.0f).empty());
  EXPECT_EQ(CallsSinceMark("RecordPush"), 0);
  const std::vector<int> ids = Push(20.0f);
  // Sprite j sits 1.5 j back along the 20-unit segment: the first 14 fit.
  ASSERT_EQ(ids.size(), 14u);
  for (int j = 0; j < 14; ++j) EXPECT_EQ(ids[j], 2 * 65536 + j);
  EXPECT_EQ(CallsSinceMark("RecordPush"), 14);
  EXPECT_EQ(CallsSinceMark("RecordPop"), 14);
  for (const DrawnSprite& d : drawn_) EXPECT_EQ(d.lock, 1);
}

// A position pushed k times in a row costs the first k - 1 sprite numbers.
TEST_F(Spell0271Trail, StandingStillUsesUpSpriteNumbers) {
  Push(0.0f);
  Push(10.0f);
  Push(10.0f);
  const std::vector<int> ids = Push(10.0f);
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(ids.front(), 4 * 65536 + 2);
}

TEST_F(Spell0271Trail, SeventeenPushesInPlaceDrawNothing) {
  for (int i = 0; i < 16; ++i) Push(5.0f);
  EXPECT_TRUE(Push(5.0f).empty());
  EXPECT_EQ(CallsSinceMark("RecordPush"), 0);
}

TEST_F(Spell0271Trail, HandsOverTheBillboard) {
  Push(0.0f);
  Push(20.0f);
  const auto& packets = host().Get<host::Draw>().packets;
  ASSERT_FALSE(packets.empty());
  const host::PacketDraw& last = packets.back();
  EXPECT_EQ(last.routine, "RecordPop");
  ASSERT_EQ(last.bytes.size(), 100u);
  float frame[4];
  std::memcpy(frame, last.bytes.data() + 0x10, 16);
  EXPECT_EQ(frame[0], 136.0f);
  EXPECT_EQ(frame[1], 120.0f);
  EXPECT_EQ(frame[2], 128.0f);
  EXPECT_EQ(frame[3], 128.0f);
  uint32_t mode, two;
  std::memcpy(&mode, last.bytes.data() + 0x40, 4);
  std::memcpy(&two, last.bytes.data() + 0x44, 4);
  EXPECT_EQ(mode, 0xa8020d00u);  // the display's buffer state has bit 0 set
  EXPECT_EQ(two, 2u);
  // Sprite 13 of 16: u = 14 / 16 between the head size 1.0 and the tail 0.7.
  float wh[2];
  std::memcpy(wh, last.bytes.data() + 0x58, 8);
  const float u = 14.0f / 16.0f, size = (1.0f - u) * 1.0f + u * 0.7f;
  EXPECT_FLOAT_EQ(wh[0], 1.5f * size);
  EXPECT_FLOAT_EQ(wh[1], 1.5f * size);
}

}  // namespace
}  // namespace fxtest
