// The step that holds an instance in front of the camera at a constant size
// on screen, with the size factor each plug-in gives it.
#include <cstring>
#include <vector>

#include "effects/families/screen_facing/screen_facing.h"
#include "tests/common/fx_fixture.h"

namespace {

using ScreenFacing = fxtest::FxTest;

// A view matrix with no symmetry, so that a missing transpose shows.
constexpr float kView[16] = {0.0f, 1.0f, 0.0f,  0.0f,  -1.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, 1.0f,  0.0f,  3.0f,  -7.0f, 11.0f, 1.0f};

TEST_F(ScreenFacing, FacesTheCameraAtTheFactorsSize) {
  const struct {
    float factor, projection;
  } cases[] = {{0.003f, 1024.0f}, {0.003f, 512.0f}, {0.0018f, 1024.0f}, {0.01f, 2048.0f}};
  for (const auto& c : cases) {
    host::World w;
    w.camera.projection = c.projection;
    Bind(w);
    host().Override<host::Routine::CameraGetViewMatrix>(
        [](const host::args::CameraGetViewMatrix& a) { a.out.Store(kView); });
    PppInstance p{};
    p.translation.w = 0.0f;
    ScreenFacingInstanceStep(&p, c.factor);

    // The instance's matrix is the view matrix transposed.
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) EXPECT_EQ(p.matrix.m[4 * r + k], kView[4 * k + r]) << r << "," << k;
    // Its base: (0, 0, 5, 1) through that matrix (5 x row 2 + row 3), w 1.
    EXPECT_FLOAT_EQ(p.translation.x, 5.0f * kView[2] + kView[3]);
    EXPECT_FLOAT_EQ(p.translation.y, 5.0f * kView[6] + kView[7]);
    EXPECT_FLOAT_EQ(p.translation.z, 5.0f * kView[10] + kView[11]);
    EXPECT_EQ(p.translation.w, 1.0f);
    // All four scale floats: 1024 / projection x factor.
    const float s = 1024.0f / c.projection * c.factor;
    EXPECT_EQ(p.scale.x, s);
    EXPECT_EQ(p.scale.y, s);
    EXPECT_EQ(p.scale.z, s);
    EXPECT_EQ(p.scale.w, s);
    // Both camera matrices are read.
    EXPECT_EQ(host().CallsTo("CameraGetProjectionMatrix").size(), 1u);
    EXPECT_EQ(host().CallsTo("CameraGetViewMatrix").size(), 1u);
  }
}

}  // namespace
