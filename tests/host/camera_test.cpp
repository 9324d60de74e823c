// The cameras: handles, the recorded camera path and the view matrix.
#include <cmath>
#include <vector>

#include "host/host.h"
#include "model_fixture.h"

namespace {

using hm::Call;
using namespace hostdef;
using World = host::World;

// Treats p as a row vector, so out = p * m with the translation in m[12..14]: a point with w = 1
// is moved by it. All of p is read again for each j, so out must not be the same array as p.
void Transform(const float m[16], const float p[4], float out[4]) {
  for (int j = 0; j < 4; ++j) out[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + p[3] * m[12 + j];
}

TEST(Camera, PathRecordsThePoseAtTheEndOfEveryFrame) {
  host::HostCore h;
  void* cam = Call<void*>(CameraAcquire, 0, 0, 7);
  EXPECT_EQ(Call<void*>(CameraGetState, 0), cam);
  // Per frame: eye x, look-at x, roll, projection sent (in that order, as a
  // camera track sends them); frame 2 sends twice and the last one counts.
  struct Frame {
    int frame;
    float eye_x, look_x, roll, projection;
  };
  // Frame 3 is left out on purpose: the path has to answer it from frame 2's last pose, eye x 30
  // rather than 20.
  const Frame frames[] = {
      {.frame = 1, .eye_x = 10, .look_x = 1, .roll = 0.0f, .projection = 1024},
      {.frame = 2, .eye_x = 20, .look_x = 2, .roll = 0.1f, .projection = 900},
      {.frame = 2, .eye_x = 30, .look_x = 3, .roll = 0.2f, .projection = 800},
      {.frame = 4, .eye_x = 40, .look_x = 4, .roll = -0.3f, .projection = 600},
  };
  for (const Frame& f : frames) {
    // The frame is set before the camera calls because the pose is filed under the frame current
    // when they are made.
    h.SetFrame(f.frame);
    const float eye[4] = {f.eye_x, -50, -200, 1}, look[4] = {f.look_x, -20, 0, 1};
    // Point 1 is the eye and point 0 the look-at point.
    Call(CameraSetPoint, cam, 1, eye);
    Call(CameraSetPoint, cam, 0, look);
    Call(CameraSetRoll, cam, f.roll);
    Call(CameraSetProjection, cam, f.projection);
  }
  const auto& st = h.Get<host::Cameras>();
  // A default World supplies the expected pose for frame 0, before the camera has been sent
  // anything; h was built without a world of its own.
  const World w;
  const Frame expect[] = {
      {.frame = 0, .eye_x = w.camera.eye[0], .look_x = w.camera.look[0], .roll = 0.0f,
       .projection = w.camera.projection},
      {.frame = 1, .eye_x = 10, .look_x = 1, .roll = 0.0f, .projection = 1024},
      {.frame = 2, .eye_x = 30, .look_x = 3, .roll = 0.2f, .projection = 800},
      {.frame = 3, .eye_x = 30, .look_x = 3, .roll = 0.2f, .projection = 800},
      {.frame = 4, .eye_x = 40, .look_x = 4, .roll = -0.3f, .projection = 600},
      {.frame = 9, .eye_x = 40, .look_x = 4, .roll = -0.3f, .projection = 600},
  };
  // Exact comparison holds because the path hands back the floats as they were sent. Frame 9 lies
  // past the last record and must repeat frame 4.
  for (const Frame& e : expect) {
    host::CameraPose p = st.At(e.frame);
    EXPECT_EQ(p.eye[0], e.eye_x) << e.frame;
    EXPECT_EQ(p.look[0], e.look_x) << e.frame;
    EXPECT_EQ(p.roll, e.roll) << e.frame;
    EXPECT_EQ(p.projection, e.projection) << e.frame;
  }
  // The query takes no handle and answers the last projection sent, 600 from frame 4.
  EXPECT_EQ(Call<float>(CameraGetProjection), 600.0f);
  // A point reset puts the world's point back.
  h.SetFrame(5);
  Call(CameraResetPoint, cam, 1);
  EXPECT_EQ(st.At(5).eye[2], w.camera.eye[2]);
  // Only point 1 was reset, so the look-at x still carries over from frame 4.
  EXPECT_EQ(st.At(5).look[0], 4.0f);
  EXPECT_TRUE(h.Findings().empty()) << hm::AllFindings(h);
}

TEST(Camera, ViewMatrixPutsTheEyeAtTheOriginLookingAlongZ) {
  struct Case {
    float eye[4], look[4], roll;
  };
  // The last case looks along the world's y axis, where a view basis taken from that axis alone
  // would collapse; the matrix must stay orthonormal there too.
  const Case cases[] = {
      {.eye = {0, 0, -100, 1}, .look = {0, 0, 0, 1}, .roll = 0.0f},
      {.eye = {30, -80, -120, 1}, .look = {5, -10, 40, 1}, .roll = 0.0f},
      {.eye = {30, -80, -120, 1}, .look = {5, -10, 40, 1}, .roll = 0.7f},
      {.eye = {0, -100, 0, 1}, .look = {0, 0, 0, 1}, .roll = 0.0f},  // straight down
  };
  for (const Case& c : cases) {
    host::HostCore h;
    void* cam = Call<void*>(CameraAcquire, 0, 0, 7);
    Call(CameraSetPoint, cam, 1, c.eye);
    Call(CameraSetPoint, cam, 0, c.look);
    Call(CameraSetRoll, cam, c.roll);
    float v[16], e[4], l[4];
    Call(CameraGetViewMatrix, v);
    Transform(v, c.eye, e);
    Transform(v, c.look, l);
    // The eye-to-look distance is the depth the look-at point must get in the view. For the second
    // case the difference is (-25, 70, 160), so d is the root of 31125, about 176.4.
    const float d = std::sqrt((c.look[0] - c.eye[0]) * (c.look[0] - c.eye[0]) +
                              (c.look[1] - c.eye[1]) * (c.look[1] - c.eye[1]) +
                              (c.look[2] - c.eye[2]) * (c.look[2] - c.eye[2]));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(e[i], 0.0f, 1e-3) << i;
    EXPECT_NEAR(l[0], 0.0f, 1e-3);
    EXPECT_NEAR(l[1], 0.0f, 1e-3);
    // Comparing with plus d also fixes the direction: what the camera looks at has positive view
    // z.
    EXPECT_NEAR(l[2], d, 1e-3);
    // The rotation part is orthonormal.
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) {
        // Dots columns a and b of the upper 3x3 part. With row vectors, the columns are the view's
        // axes expressed in world coordinates.
        float dot = v[a] * v[b] + v[4 + a] * v[4 + b] + v[8 + a] * v[8 + b];
        EXPECT_NEAR(dot, a == b ? 1.0f : 0.0f, 1e-5);
      }
    // Without roll, a point below the look-at point (world y grows downward)
    // is below it in the view; a quarter roll turns it onto the view's x.
    const float below[4] = {c.look[0], c.look[1] + 10, c.look[2], 1};
    float b[4];
    Transform(v, below, b);
    // Of the four cases only the first passes this test. Straight down has eye y -100, and there a
    // step in world y runs along the line of sight instead of down the view.
    if (c.eye[0] == 0 && c.eye[1] == 0) {
      EXPECT_NEAR(b[1], 10.0f, 1e-4);
    }
  }
  host::HostCore h;
  void* cam = Call<void*>(CameraAcquire, 0, 0, 7);
  const float eye[4] = {0, 0, -100, 1}, look[4] = {0, 0, 0, 1}, below[4] = {0, 10, 0, 1};
  Call(CameraSetPoint, cam, 1, eye);
  Call(CameraSetPoint, cam, 0, look);
  // Half pi, a quarter turn: the 10 units below the look-at point must leave view y entirely and
  // show up in view x.
  Call(CameraSetRoll, cam, 1.5707964f);
  float v[16], b[4], p[16];
  Call(CameraGetViewMatrix, v);
  Transform(v, below, b);
  // The absolute value leaves open which way a positive roll turns.
  EXPECT_NEAR(std::fabs(b[0]), 10.0f, 1e-4);
  EXPECT_NEAR(b[1], 0.0f, 1e-4);
  Call(CameraGetProjectionMatrix, p);
  // Indices 0, 5, 10 and 15 are the diagonal, so the expected projection matrix is the identity.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], i % 5 == 0 ? 1.0f : 0.0f);
}

TEST(Camera, CaptureCamerasAreTheirOwnAndUnknownHandlesAreFindings) {
  host::HostCore h;
  void* battle = Call<void*>(CameraAcquire, 1, 0, 7);
  void* capture = Call<void*>(CaptureCreate, 1, 1, 7);
  ASSERT_NE(capture, battle);
  const float eye[4] = {1, 2, 3, 1};
  h.SetFrame(3);
  Call(CameraSetPoint, capture, 1, eye);
  const auto& st = h.Get<host::Cameras>();
  // Must stop the test on failure, since the next check indexes cameras[1], the capture camera
  // made second.
  ASSERT_EQ(st.cameras.size(), 2u);
  EXPECT_EQ(st.cameras[1]->At(3).eye[2], 3.0f);
  // The path read through st itself still shows the world's eye, so the point sent to the capture
  // camera did not reach it.
  EXPECT_EQ(st.At(3).eye[2], World().camera.eye[2]);
  // Checked before the bad handle below, which adds a finding deliberately.
  EXPECT_TRUE(h.Findings().empty()) << hm::AllFindings(h);
  static float not_a_camera[4];
  Call(CameraSetRoll, not_a_camera, 1.0f);
  EXPECT_TRUE(hm::HasFinding(h, "CameraSetRoll with a camera handle the host never gave"));
  // Shakes are recorded per frame.
  Call(ShakeStart, 4, 3.1415927f, 30, 10, 4);
  h.SetFrame(4);
  Call(ScreenShakeSet, 1.5f, -2.0f);
  h.SetFrame(6);
  Call(ScreenShakeSet, 0.0f, 0.0f);
  ASSERT_EQ(st.shake_starts.size(), 1u);
  // The frame was last set to 3, before the shake was started.
  EXPECT_EQ(st.shake_starts[0].frame, 3);
  // Starting a shake does not move the screen by itself; the offset stays zero until
  // ScreenShakeSet in frame 4, which then holds through frame 5.
  EXPECT_EQ(st.ShakeAt(3), std::make_pair(0.0f, 0.0f));
  EXPECT_EQ(st.ShakeAt(5), std::make_pair(1.5f, -2.0f));
  EXPECT_EQ(st.ShakeAt(6), std::make_pair(0.0f, 0.0f));
}

// A screen pass's steps each come right after the one before: Begin(0),
// Color, Scale, Offset. Any event in between (another call, an overlay
// call, a clear of the record) leaves the pass, and so does a step without
// its pass.
TEST(Camera, ScreenPassStepsComeEachRightAfterTheOneBefore) {
  enum Step { kBegin, kBegin2D, kColor, kScale, kOffset, kOther, kOverlay, kClear };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    size_t passes;
    // Names the first step that finds itself outside a pass. In "a call between" that is Scale, as
    // Color still came right after Begin.
    const char* finding;  // nullptr: none
  };
  const Case cases[] = {
      {"whole", {kBegin, kColor, kScale, kOffset}, 1, nullptr},
      {"two in a row", {kBegin, kColor, kScale, kOffset, kBegin, kColor, kScale, kOffset}, 2, nullptr},
      {"a call between", {kBegin, kColor, kOther, kScale, kOffset}, 0, "ScreenPassSetScale outside a screen pass"},
      {"an overlay call between", {kBegin, kOverlay, kColor}, 0, "ScreenPassSetColor outside a screen pass"},
      {"a clear between", {kBegin, kClear, kColor}, 0, "ScreenPassSetColor outside a screen pass"},
      {"no begin", {kColor}, 0, "ScreenPassSetColor outside a screen pass"},
      {"a 2-D begin", {kBegin2D, kColor}, 0, "ScreenPassSetColor outside a screen pass"},
      {"out of order", {kBegin, kScale}, 0, "ScreenPassSetScale outside a screen pass"},
  };
  for (const Case& c : cases) {
    // A new host for each case, so passes and findings from one sequence cannot count towards the
    // next.
    host::HostCore h;
    for (Step s : c.steps) {
      switch (s) {
        case kBegin: Call(ScreenPassBegin, 0); break;
        case kBegin2D: Call(ScreenPassBegin, 1); break;
        case kColor: Call(ScreenPassSetColor, 1.0f, 0.5f, 0.25f, 1.0f); break;
        case kScale: Call(ScreenPassSetScale, 2.0f, 3.0f); break;
        case kOffset: Call(ScreenPassSetOffset, 0.0f, 1.0f, 2.0f, 3.0f); break;
        // Stands for an ordinary host call unrelated to the pass; its answer is not used.
        case kOther: Call<int>(EffectSignalTest, 0); break;
        case kOverlay: h.RecordOverlay(3); break;
        case kClear: h.ClearEvents(); break;
      }
    }
    // A broken sequence must leave no partial pass behind, even when it started correctly.
    EXPECT_EQ(h.Get<host::Cameras>().passes.size(), c.passes) << c.name;
    if (c.finding != nullptr)
      EXPECT_TRUE(hm::HasFinding(h, c.finding)) << c.name << ": " << hm::AllFindings(h);
    else
      EXPECT_TRUE(h.Findings().empty()) << c.name << ": " << hm::AllFindings(h);
  }
}

}  // namespace
