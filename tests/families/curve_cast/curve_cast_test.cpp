// The curve-cast family in process: the camera fields its programs write as
// the camera node reads them, the bone position, and the curves' parameter
// records.
#include <cstring>

#include "effects/families/curve_cast/curve_cast.h"
#include "frame/fmath.h"
#include "tests/common/ego_fixture.h"

namespace {

class CurveCastTest : public egotest::EgoSceneTest {
 protected:
  // The last value a camera routine sent.
  float Last(const char* routine, const char* param) { return host().CallsTo(routine).back()->Float(param); }
};

// Both values and their bases (0, v, 0) go to CameraSetParams2 as (0, v);
// the projection is the new one from the next evaluation on and stays;
// EgoAngleStore's roll is twice the angle, a roll set by base and turn
// angle their sum, both kept by later evaluations.
TEST_F(CurveCastTest, CameraFieldsAsTheCameraReadsThem) {
  static EgoCam cam;
  cam = EgoCam{};
  EgoCamSetup<kEgoCamRows>({&cam, &SceneRoot, 600.0f});
  Pass(&cam);
  EXPECT_EQ(Last("CameraSetProjection", "projection"), 600.0f);

  CurveCamPair(&cam, 60.0f);
  CurveCamProjectionTo(&cam, 786.0f);
  for (int i = 0; i < 3; ++i) {
    Pass(&cam);
    EXPECT_EQ(Last("CameraSetProjection", "projection"), 786.0f) << i;
    EXPECT_EQ(Last("CameraSetParams2", "x"), 0.0f);
    EXPECT_EQ(Last("CameraSetParams2", "y"), 60.0f);
  }
  CurveCamProjectionTo(&cam, 400.0f);
  Pass(&cam);
  EXPECT_EQ(Last("CameraSetProjection", "projection"), 400.0f);

  const struct {
    int32_t angle;
    float roll;
  } stores[] = {{1000, 2000.0f * kPi / 32768.0f}, {-16, -32.0f * kPi / 32768.0f}, {0, 0.0f}};
  for (const auto& s : stores) {
    EgoAngleStoreWith(&cam, s.angle);
    for (int i = 0; i < 2; ++i) {
      Pass(&cam);
      EXPECT_NEAR(Last("CameraSetRoll", "radians"), s.roll, 1e-6f) << s.angle;
    }
  }
  const struct {
    float base;
    int16_t word;
    float roll;
  } rolls[] = {{kPi / 16.0f, 2048, kPi / 8.0f}, {kPi / 64.0f, 512, kPi / 32.0f}, {0.0f, 0, 0.0f}};
  for (const auto& r : rolls) {
    CurveCamRoll(&cam, r.base, r.word);
    Pass(&cam);
    EXPECT_NEAR(Last("CameraSetRoll", "radians"), r.roll, 1e-6f) << r.word;
  }
}

// The bone position of the node's object, with no offset.
TEST_F(CurveCastTest, BonePositionAsksTheNodesObject) {
  static EgoChr chr;
  chr = EgoChr{};
  EgoChrCreate(&chr, &SceneRoot, 2);
  float out[4] = {0.0f, 0.0f, 0.0f, 7.0f};
  CurveBonePosition(&chr, 290, out);
  auto calls = host().CallsTo("ActorGetBonePosition");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]->Word(0), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(chr.object)));
  EXPECT_EQ(calls[0]->Int("bone"), 290);
  EXPECT_EQ(calls[0]->Word(2), 0u);
  const std::vector<float> answered = calls[0]->Floats("out");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], answered.at(i)) << i;
}

// The two constant records the host's curve drawing reads, word by word.
TEST(CurveParams, Bytes) {
  auto f = [](float v) { return __builtin_bit_cast(uint32_t, v); };
  const uint32_t a[20] = {
      0xff808080u,   0xff960000u, 0,       f(500.0f), 0,       0,       0,           f(10.0f), f(3.0f), f(0.4f),
      f(0.5235988f), f(0.15f),    f(0.7f), f(6.4f),   f(0.6f), f(0.6f), 0x005f0001u, 0,        0,       0};
  const uint32_t b[20] = {
      0xff808080u,   0x80963c64u, 0,       f(300.0f),     0,       0,       0,           f(10.0f), f(4.5f), f(0.6f),
      f(0.6981317f), f(0.15f),    f(0.2f), f(4.2666669f), f(0.8f), f(0.6f), 0x003f7f01u, 0,        0,       0};
  EXPECT_EQ(std::memcmp(CurveParamsA, a, 80), 0);
  EXPECT_EQ(std::memcmp(CurveParamsB, b, 80), 0);
  // Word 8 is the time per key of the lines that follow the curves.
  float per_key;
  std::memcpy(&per_key, reinterpret_cast<const uint8_t*>(CurveParamsA) + kEgoThKeyTimeOffset, 4);
  EXPECT_EQ(per_key, 3.0f);
}

}  // namespace
