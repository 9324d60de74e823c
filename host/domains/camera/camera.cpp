/*
 * Keeps the cameras and screen state the plug-in works with, and a record by frame of what it did
 * to them. Install makes the battle camera first, because the rest of the code takes cameras[0] to
 * be it, and then registers the handlers. Pose setters resolve a handle, edit the current pose and
 * then file a copy under the present frame, from which At reads back. Screen settings are written
 * into the world itself, so later getters see them. Screen passes go through a small state machine
 * that accepts a step only directly after the one before it, and EndChecks reports what was left
 * open.
 */
#include "host/domains/camera/camera.h"

#include <cmath>
#include <cstring>

namespace host {
namespace {

using R = Routine;

// out must not be the same array as a or b, since its first elements are written before the inputs
// are last read.
void Cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// Returns false and leaves v as it was when its length is below 1e-6, so callers can choose
// another direction instead of dividing by almost nothing. (3, 0, 4) becomes (0.6, 0, 0.8).
bool Normalise(float v[3]) {
  double n = std::sqrt(static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1] +
                       static_cast<double>(v[2]) * v[2]);
  if (n < 1e-6) return false;
  for (int i = 0; i < 3; ++i) v[i] = static_cast<float>(v[i] / n);
  return true;
}

}  // namespace

CameraPose CameraRecord::At(int frame) const {
  // upper_bound finds the first change after the frame, so the entry before it is the latest one
  // at or before it. With changes at frames 3 and 7, frame 5 gives the pose of 3, frame 7 its own,
  // and frame 2 the initial pose.
  auto it = by_frame.upper_bound(frame);
  if (it == by_frame.begin()) return initial;
  return std::prev(it)->second;
}

CameraRecord* Cameras::Find(uint32_t handle) const {
  for (const auto& cam : cameras)
    if (Addr(cam->handle) == handle) return cam.get();
  return nullptr;
}

std::pair<float, float> Cameras::ShakeAt(int frame) const {
  // Same lookup as CameraRecord::At: a shake value holds until a later frame sets another.
  auto it = screen_shake.upper_bound(frame);
  if (it == screen_shake.begin()) return {0.0f, 0.0f};
  return std::prev(it)->second;
}

namespace {

// The view matrix of a pose (rows, row 3 the translation, points as row
// vectors as VecTransform uses them): view x to the right, y down (world y
// grows downward), z from the eye toward the look-at point, turned by the
// roll about z; each element handed to put(index, value).
template <class Put>
void ViewMatrixOf(const CameraPose& pose, const Put& put) {
  float f[3] = {pose.look[0] - pose.eye[0], pose.look[1] - pose.eye[1], pose.look[2] - pose.eye[2]};
  // An eye that coincides with its look-at point gives no direction, so the view falls back to +z.
  if (!Normalise(f)) f[0] = 0, f[1] = 0, f[2] = 1;
  const float down[3] = {0, 1, 0};
  float x[3], y[3];
  // With f = (0, 0, 1) this gives x = (1, 0, 0), and the cross product below gives y = (0, 1, 0),
  // so an unrolled view along +z keeps the world's axes.
  Cross(down, f, x);
  if (!Normalise(x)) {
    // Looking straight up or down: the world's z stands in for the down axis.
    const float z[3] = {0, 0, 1};
    // Cannot vanish as well, because f is almost parallel to y here. For f = (0, 1, 0) it gives x
    // = (-1, 0, 0) and then y = (0, 0, 1).
    Cross(z, f, x);
    Normalise(x);
  }
  // Needs no normalising, as f and x are already unit length and perpendicular.
  Cross(f, x, y);
  const float c = std::cos(pose.roll), s = std::sin(pose.roll);
  // Kept apart from x and y because both rolled axes need the unrolled ones. A roll of pi/2 makes
  // xr equal y and yr equal -x.
  float xr[3], yr[3];
  for (int i = 0; i < 3; ++i) {
    xr[i] = x[i] * c + y[i] * s;
    yr[i] = y[i] * c - x[i] * s;
  }
  const float* axis[3] = {xr, yr, f};
  for (int col = 0; col < 3; ++col) {
    for (int row = 0; row < 3; ++row) put(4 * row + col, axis[col][row]);
    // Minus the eye's component along the axis, so the eye itself lands on the view's origin. An
    // eye at (0, 0, -10) looking along +z puts 10 in element 14, and the world's origin then lies
    // 10 in front of it.
    put(12 + col, -(pose.eye[0] * axis[col][0] + pose.eye[1] * axis[col][1] + pose.eye[2] * axis[col][2]));
  }
  // The last column is 0, 0, 0, 1, so the matrix only rotates and moves points and leaves w alone.
  put(3, 0.0f), put(7, 0.0f), put(11, 0.0f);
  put(15, 1.0f);
}

}  // namespace

// Find for handles that come from the plug-in: an unknown one is noted and gives null, which the
// caller must test before touching a pose.
CameraRecord* Cameras::Handle(std::string_view routine, uint32_t camera) {
  CameraRecord* cam = Find(camera);
  if (cam == nullptr)
    host().Finding(std::string(routine) + " with a camera handle the host never gave (frame " +
                   std::to_string(host().frame()) + ")");
  return cam;
}

// Call this after editing cam.pose, since it files a copy. Several changes in one frame overwrite
// the same entry and leave the last pose, while sets counts each of them.
void Cameras::Changed(CameraRecord& cam) {
  ++cam.sets;
  cam.by_frame[host().frame()] = cam.pose;
}

CameraRecord* Cameras::Make(const std::string& name, const CameraPose& pose) {
  auto cam = std::make_unique<CameraRecord>();
  cam->name = name;
  // initial is what At answers for frames before the first recorded change, so it must be set
  // along with the pose.
  cam->pose = cam->initial = pose;
  cam->handle = host().Hand(16);
  host().NameObject(cam->handle, name);
  cameras.push_back(std::move(cam));
  // The pointer stays good when more cameras are added: the vector moves its unique_ptrs, not the
  // records they own.
  return cameras.back().get();
}

void Cameras::Install() {
  const CameraWorld& w = host().world().camera;
  CameraPose start;
  std::memcpy(start.eye, w.eye, sizeof start.eye);
  std::memcpy(start.look, w.look, sizeof start.look);
  start.projection = w.projection;
  // Must come before the handlers can run, because they use cameras[0] unchecked.
  Make("camera:battle", start);
  InstallCameras();
  InstallPoses();
  InstallScreen();
  InstallPasses();
}

void Cameras::InstallCameras() {
  HostCore& h = host();
  Own<R::CameraAcquire>([this](const args::CameraAcquire&) { return cameras[0]->handle; });
  Own<R::CameraGetState>([this](const args::CameraGetState&) { return cameras[0]->handle; });
  Own<R::CaptureCreate>([this](const args::CaptureCreate&) {
    // Leaves the battle camera out of the numbering, so the first capture is "camera:capture.0".
    // Its pose is the battle camera's at the moment of the call, and later changes to either do
    // not reach the other.
    const size_t n = cameras.size() - 1;
    return Make("camera:capture." + std::to_string(n), cameras[0]->pose)->handle;
  });
  // Whether the host has a capture ready is the world's; a capture is drawn
  // through a capture camera of its own.
  Own<R::CaptureIsReady>([&h](const args::CaptureIsReady&) { return h.world().camera.capture_ready; });
  Own<R::CaptureDraw>([this, &h](const args::CaptureDraw& a) {
    const CameraRecord* cam = Handle("CaptureDraw", a.camera);
    // A null cam has already been reported by Handle, so one bad call gives one finding.
    if (cam != nullptr && cam == cameras[0].get())
      h.Finding("CaptureDraw of the battle camera (frame " + std::to_string(h.frame()) + ")");
  });
  Own<R::CameraTakeControl>([this, &h](const args::CameraTakeControl& a) {
    // The frame is that of the first call only, with -1 meaning none so far; the mode below is
    // that of the latest call.
    if (take_control_frame < 0) take_control_frame = h.frame();
    take_control_value = a.mode;
  });
  Own<R::CameraGetProjection>([this](const args::CameraGetProjection&) { return cameras[0]->pose.projection; });
  Own<R::CameraGetViewMatrix>([this](const args::CameraGetViewMatrix& a) {
    if (a.out) ViewMatrixOf(cameras[0]->pose, [&out = a.out](int i, float v) { out.Put(static_cast<size_t>(i), v); });
  });
  Own<R::CameraGetProjectionMatrix>([](const args::CameraGetProjectionMatrix& a) {
    if (a.out) a.out.Store(kIdentityMatrix);
  });
  Own<R::ShakeStart>([this, &h](const args::ShakeStart& a) {
    shake_starts.push_back({h.frame(), a.mode, a.angle, a.frames, a.a, a.b});
  });
  Own<R::ScreenShakeSet>([this, &h](const args::ScreenShakeSet& a) { screen_shake[h.frame()] = {a.x, a.y}; });
}

void Cameras::InstallPoses() {
  HostCore& h = host();
  Own<R::CameraSetPoint>([this, &h](const args::CameraSetPoint& a) {
    CameraRecord* cam = Handle("CameraSetPoint", a.camera);
    if (cam == nullptr) return;
    // Checked before anything is written, so a refused call leaves the pose, the history and the
    // change count untouched.
    if (!a.position || (a.point != 0 && a.point != 1)) {
      h.Finding("CameraSetPoint of point " + std::to_string(a.point) + (!a.position ? " with no point" : "") +
                " (frame " + std::to_string(h.frame()) + ")");
      return;
    }
    // Copies 16 bytes, all four floats of the point, including the fourth one that the view matrix
    // does not use.
    a.position.Bytes().CopyOut(0, a.point == 0 ? cam->pose.look : cam->pose.eye, 16);
    Changed(*cam);
  });
  Own<R::CameraResetPoint>([this, &h](const args::CameraResetPoint& a) {
    CameraRecord* cam = Handle("CameraResetPoint", a.camera);
    if (cam == nullptr) return;
    // The points come from the world's camera for capture cameras too, not from the pose the
    // capture started with.
    const CameraWorld& w = h.world().camera;
    if (a.point == 0) {
      std::memcpy(cam->pose.look, w.look, 16);
    } else if (a.point == 1) {
      std::memcpy(cam->pose.eye, w.eye, 16);
    } else {
      h.Finding("CameraResetPoint of point " + std::to_string(a.point));
      return;
    }
    Changed(*cam);
  });
  Own<R::CameraSetRoll>([this](const args::CameraSetRoll& a) {
    if (CameraRecord* cam = Handle("CameraSetRoll", a.camera)) {
      cam->pose.roll = a.radians;
      Changed(*cam);
    }
  });
  Own<R::CameraSetProjection>([this](const args::CameraSetProjection& a) {
    if (CameraRecord* cam = Handle("CameraSetProjection", a.camera)) {
      cam->pose.projection = a.projection;
      Changed(*cam);
    }
  });
  Own<R::CameraSetParams2>([this](const args::CameraSetParams2& a) {
    if (CameraRecord* cam = Handle("CameraSetParams2", a.camera)) {
      cam->pose.params2[0] = a.x;
      cam->pose.params2[1] = a.y;
      Changed(*cam);
    }
  });
}

void Cameras::InstallScreen() {
  HostCore& h = host();
  // Held as a writable reference: the setters below change the world's own values, and the getters
  // answer whatever was set last.
  CameraWorld& w = h.world().camera;
  Own<R::ScreenGetLevel>([&w](const args::ScreenGetLevel&) { return w.screen_level; });
  Own<R::ScreenSetLevel>([&w](const args::ScreenSetLevel& a) { w.screen_level = a.level; });
  Own<R::ScreenSetColorScale>([&w](const args::ScreenSetColorScale& a) {
    w.color_scale[0] = a.r, w.color_scale[1] = a.g, w.color_scale[2] = a.b, w.color_scale[3] = a.a;
  });
  Own<R::ScreenApplyFactors>([&w](const args::ScreenApplyFactors& a) {
    const float f[6] = {a.a, a.b, a.c, a.d, a.e, a.f};
    std::memcpy(w.screen_factors, f, sizeof f);
  });
  Own<R::ScreenGetParams3>([&w](const args::ScreenGetParams3& a) {
    const GuestBytes* out[3] = {&a.a, &a.b, &a.c};
    for (int i = 0; i < 3; ++i)
      if (*out[i]) out[i]->PutF32(0, w.screen_params3[i]);
  });
  Own<R::ScreenSetParams3>([&w](const args::ScreenSetParams3& a) {
    w.screen_params3[0] = a.a, w.screen_params3[1] = a.b, w.screen_params3[2] = a.c;
  });
  Own<R::ScreenGetParamA>([&w](const args::ScreenGetParamA&) { return w.screen_param_a; });
  Own<R::ScreenGetParamB>([&w](const args::ScreenGetParamB&) { return w.screen_param_b; });
  Own<R::ScreenGetParamC>([&w](const args::ScreenGetParamC&) { return w.screen_param_c; });
  Own<R::ScreenSetParamA>([&w](const args::ScreenSetParamA& a) { w.screen_param_a = a.value; });
  Own<R::ScreenSetParamB>([&w](const args::ScreenSetParamB& a) { w.screen_param_b = a.value; });
  Own<R::ScreenSetParamC>([&w](const args::ScreenSetParamC& a) { w.screen_param_c = a.value; });
  Own<R::ScreenFadeTo>([this](const args::ScreenFadeTo&) { ++dimmed; });
  Own<R::ScreenFadeBack>([this](const args::ScreenFadeBack&) {
    // Stops at 0, so a fade back with nothing dimmed does not cancel out a later ScreenFadeTo.
    if (dimmed > 0) --dimmed;
  });
  Own<R::ScreenFadeRect>([this, &h](const args::ScreenFadeRect& a) {
    fade_rects.push_back({h.frame(), {a.r, a.g, a.b, a.a}, a.blendBits});
  });
  Own<R::ScreenTintSet>([this, &h](const args::ScreenTintSet& a) { tints.push_back({h.frame(), a.colour, a.a, a.b}); });
  Own<R::DisplayGetBufferState>([](const args::DisplayGetBufferState& a) { StoreInt32(a.out, 1); });
}

// A step of a screen pass: Begin, Color, Scale, Offset, each right after the
// one before it.
void Cameras::PassStep(std::string_view routine, int step) {
  HostCore& h = host();
  // The event before this call's is a call of the step before.
  const bool follows =
      step > 0 && pass_stage_ == step && pass_calls_[step - 1] != 0 && pass_calls_[step - 1] + 1 == h.EventNumber();
  // Stage holds the number of the step expected next, 0 when no pass is open. A Begin is accepted
  // in any stage: an unfinished pass is reported, and its pending values are dropped for a fresh
  // start.
  if (step == 0) {
    if (pass_stage_ != 0)
      h.Finding("ScreenPassBegin before the last screen pass was complete" + std::string(" (frame ") +
                std::to_string(h.frame()) + ")");
    pass_stage_ = 1;
    pending_ = ScreenPass{};
    pending_.frame = h.frame();
    return;
  }
  // A step is accepted only if its event number is one above that of the step before. With Begin
  // as event 40, SetColor must be event 41; another event in between breaks the pass. The stage
  // then returns to 0, so the remaining steps are reported too, until a new Begin.
  if (!follows) {
    h.Finding(std::string(routine) + " outside a screen pass (frame " + std::to_string(h.frame()) + ")");
    pass_stage_ = 0;
    return;
  }
  pass_stage_ = step + 1;
}

void Cameras::InstallPasses() {
  static constexpr Routine kSteps[] = {R::ScreenPassBegin, R::ScreenPassSetColor, R::ScreenPassSetScale,
                                       R::ScreenPassSetOffset};
  HostCore& h = host();
  // The watches note the event number of each step call, which PassStep compares for the step that
  // follows. k is captured by value so that each watch keeps its own slot.
  for (int k = 0; k < 4; ++k) h.Watch(kSteps[k], [this, k, &h](const uint32_t*) { pass_calls_[k] = h.EventNumber(); });
  // Mode 0 begins the four-step pass; another mode begins 2-D drawing (the
  // rectangles and fades that follow), which has no further steps.
  Own<R::ScreenPassBegin>([this](const args::ScreenPassBegin& a) {
    if (a.mode == 0) PassStep("ScreenPassBegin", 0);
  });
  Own<R::ScreenPassSetColor>([this](const args::ScreenPassSetColor& a) {
    PassStep("ScreenPassSetColor", 1);
    const float c[4] = {a.r, a.g, a.b, a.a};
    // Stored even if the step was refused. That does no harm, because a refused step closes the
    // pass and the next mode 0 Begin clears pending_ before anything can be recorded.
    std::memcpy(pending_.color, c, sizeof c);
  });
  Own<R::ScreenPassSetScale>([this](const args::ScreenPassSetScale& a) {
    PassStep("ScreenPassSetScale", 2);
    pending_.scale[0] = a.x, pending_.scale[1] = a.y;
  });
  Own<R::ScreenPassSetOffset>([this](const args::ScreenPassSetOffset& a) {
    PassStep("ScreenPassSetOffset", 3);
    const float o[4] = {a.x, a.y, a.z, a.w};
    std::memcpy(pending_.offset, o, sizeof o);
    // Stage 4 is reached only when all four steps were accepted in order, so passes holds complete
    // passes only. The reset below lets the next Begin start without a finding.
    if (pass_stage_ == 4) passes.push_back(pending_);
    pass_stage_ = 0;
  });
}

// Meant for the end of a run, when an open stage or a dim count above 0 can no longer be completed
// by a later call.
void Cameras::EndChecks() {
  if (pass_stage_ != 0) host().Finding("a screen pass was left incomplete");
  if (dimmed > 0) host().Finding("the screen was dimmed with ScreenFadeTo and never brought back");
}

}  // namespace host
