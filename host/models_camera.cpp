// Camera handles and the recorded camera path.
//
// The battle camera is one host record: CameraAcquire and CameraGetState
// answer it whatever their mode words say; each CaptureCreate makes a capture
// camera of its own, starting from the battle camera's pose. CameraSetPoint
// point 0 is the look-at point and point 1 the eye; CameraResetPoint puts a
// point back where the world's camera_eye / camera_look place it. Every
// change is recorded at the frame it happens in, so the pose a camera had at
// the end of any frame can be read back (CameraRecord::At).
//
// CameraGetViewMatrix fills the view matrix of the battle camera's current
// eye, look-at point and roll (ViewMatrixOf). CameraGetProjectionMatrix fills
// the identity: this host applies the projection value itself when it
// projects (ProjectPointToScreen) and draws. CameraGetProjection answers the
// battle camera's projection value.
//
// ShakeStart and ScreenShakeSet (the latter of the screen's domain, modelled
// here with the camera's shake) are recorded only.
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "host/camera_path.h"

namespace host {
namespace {

std::map<const TestHost*, std::weak_ptr<CameraModelState>>& Registry() {
  static std::map<const TestHost*, std::weak_ptr<CameraModelState>> r;
  return r;
}

void Cross(const float a[3], const float b[3], float out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

bool Normalise(float v[3]) {
  double n = std::sqrt(static_cast<double>(v[0]) * v[0] + static_cast<double>(v[1]) * v[1] +
                       static_cast<double>(v[2]) * v[2]);
  if (n < 1e-6) return false;
  for (int i = 0; i < 3; ++i) v[i] = static_cast<float>(v[i] / n);
  return true;
}

struct Cameras {
  TestHost* host;
  std::shared_ptr<CameraModelState> st;

  CameraRecord* Handle(const Call& c, int n) {
    CameraRecord* cam = st->Find(c.W(n));
    if (cam == nullptr)
      host->Finding(std::string(c.routine().name) + " with a camera handle the host never gave (frame " +
                    std::to_string(host->frame()) + ")");
    return cam;
  }
  void Changed(CameraRecord& cam) {
    ++cam.sets;
    cam.by_frame[host->frame()] = cam.pose;
  }
  CameraRecord* Make(const std::string& name, const CameraPose& pose) {
    auto cam = std::make_unique<CameraRecord>();
    cam->name = name;
    cam->pose = cam->initial = pose;
    host->NameObject(cam.get(), name);
    st->cameras.push_back(std::move(cam));
    return st->cameras.back().get();
  }
};

}  // namespace

CameraPose CameraRecord::At(int frame) const {
  auto it = by_frame.upper_bound(frame);
  if (it == by_frame.begin()) return initial;
  return std::prev(it)->second;
}

CameraRecord* CameraModelState::Find(uint32_t handle) const {
  for (const auto& cam : cameras)
    if (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(cam.get())) == handle) return cam.get();
  return nullptr;
}

std::pair<float, float> CameraModelState::ShakeAt(int frame) const {
  auto it = screen_shake.upper_bound(frame);
  if (it == screen_shake.begin()) return {0.0f, 0.0f};
  return std::prev(it)->second;
}

CameraModelState& CameraOf(const TestHost& host) {
  auto it = Registry().find(&host);
  std::shared_ptr<CameraModelState> st = it == Registry().end() ? nullptr : it->second.lock();
  if (!st) throw std::logic_error("no cameras for this host");
  return *st;
}

float CameraProjectionValue(const TestHost& host) { return CameraOf(host).Battle().pose.projection; }

void ViewMatrixOf(const CameraPose& pose, float out[16]) {
  float f[3] = {pose.look[0] - pose.eye[0], pose.look[1] - pose.eye[1], pose.look[2] - pose.eye[2]};
  if (!Normalise(f)) f[0] = 0, f[1] = 0, f[2] = 1;
  const float down[3] = {0, 1, 0};
  float x[3], y[3];
  Cross(down, f, x);
  if (!Normalise(x)) {
    // Looking straight up or down: the world's z stands in for the down axis.
    const float z[3] = {0, 0, 1};
    Cross(z, f, x);
    Normalise(x);
  }
  Cross(f, x, y);
  const float c = std::cos(pose.roll), s = std::sin(pose.roll);
  float xr[3], yr[3];
  for (int i = 0; i < 3; ++i) {
    xr[i] = x[i] * c + y[i] * s;
    yr[i] = y[i] * c - x[i] * s;
  }
  const float* axis[3] = {xr, yr, f};
  for (int col = 0; col < 3; ++col) {
    for (int row = 0; row < 3; ++row) out[4 * row + col] = axis[col][row];
    out[12 + col] = -(pose.eye[0] * axis[col][0] + pose.eye[1] * axis[col][1] + pose.eye[2] * axis[col][2]);
  }
  out[3] = out[7] = out[11] = 0.0f;
  out[15] = 1.0f;
}

void InstallCameraModels(TestHost& h) {
  auto m = std::make_shared<Cameras>();
  m->host = &h;
  m->st = std::make_shared<CameraModelState>();
  Registry()[&h] = m->st;

  CameraPose start;
  std::memcpy(start.eye, h.world().camera_eye, sizeof start.eye);
  std::memcpy(start.look, h.world().camera_look, sizeof start.look);
  start.projection = h.world().camera_projection;
  m->Make("camera:battle", start);

  auto battle = [m](Call&) { return Result::Ptr(m->st->cameras[0].get()); };
  h.SetModel("CameraAcquire", battle);
  h.SetModel("CameraGetState", battle);
  h.SetModel("CaptureCreate", [m](Call&) {
    size_t n = m->st->cameras.size() - 1;
    return Result::Ptr(m->Make("camera:capture." + std::to_string(n), m->st->cameras[0]->pose));
  });

  h.SetModel("CameraSetPoint", [m](Call& c) {
    CameraRecord* cam = m->Handle(c, 0);
    const float* p = c.P<const float>(2);
    if (cam == nullptr) return Result::None();
    if (p == nullptr || (c.I(1) != 0 && c.I(1) != 1)) {
      m->host->Finding("CameraSetPoint of point " + std::to_string(c.I(1)) + (p == nullptr ? " with no point" : "") +
                       " (frame " + std::to_string(m->host->frame()) + ")");
      return Result::None();
    }
    std::memcpy(c.I(1) == 0 ? cam->pose.look : cam->pose.eye, p, 16);
    m->Changed(*cam);
    return Result::None();
  });
  h.SetModel("CameraResetPoint", [m](Call& c) {
    CameraRecord* cam = m->Handle(c, 0);
    if (cam == nullptr) return Result::None();
    const World& w = m->host->world();
    if (c.I(1) == 0)
      std::memcpy(cam->pose.look, w.camera_look, 16);
    else if (c.I(1) == 1)
      std::memcpy(cam->pose.eye, w.camera_eye, 16);
    else {
      m->host->Finding("CameraResetPoint of point " + std::to_string(c.I(1)));
      return Result::None();
    }
    m->Changed(*cam);
    return Result::None();
  });
  h.SetModel("CameraSetRoll", [m](Call& c) {
    if (CameraRecord* cam = m->Handle(c, 0)) {
      cam->pose.roll = c.F(1);
      m->Changed(*cam);
    }
    return Result::None();
  });
  h.SetModel("CameraSetProjection", [m](Call& c) {
    if (CameraRecord* cam = m->Handle(c, 0)) {
      cam->pose.projection = c.F(1);
      m->Changed(*cam);
    }
    return Result::None();
  });
  h.SetModel("CameraSetParams2", [m](Call& c) {
    if (CameraRecord* cam = m->Handle(c, 0)) {
      cam->pose.params2[0] = c.F(1);
      cam->pose.params2[1] = c.F(2);
      m->Changed(*cam);
    }
    return Result::None();
  });
  h.SetModel("CameraTakeControl", [m](Call& c) {
    if (m->st->take_control_frame < 0) m->st->take_control_frame = m->host->frame();
    m->st->take_control_value = c.I(0);
    return Result::None();
  });
  h.SetModel("CameraGetProjection", [m](Call&) { return Result::Float(m->st->cameras[0]->pose.projection); });
  h.SetModel("CameraGetViewMatrix", [m](Call& c) {
    if (float* out = c.P<float>(0)) ViewMatrixOf(m->st->cameras[0]->pose, out);
    return Result::None();
  });
  h.SetModel("CameraGetProjectionMatrix", [](Call& c) {
    if (float* out = c.P<float>(0))
      for (int i = 0; i < 16; ++i) out[i] = i % 5 == 0 ? 1.0f : 0.0f;
    return Result::None();
  });

  h.SetModel("ShakeStart", [m](Call& c) {
    m->st->shake_starts.push_back({m->host->frame(), c.I(0), c.F(1), c.I(2), c.I(3), c.I(4)});
    return Result::None();
  });
  h.SetModel("ScreenShakeSet", [m](Call& c) {
    m->st->screen_shake[m->host->frame()] = {c.F(0), c.F(1)};
    return Result::None();
  });
}

}  // namespace host
