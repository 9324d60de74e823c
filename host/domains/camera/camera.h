// Camera and screen. The battle camera is one host record: CameraAcquire and
// CameraGetState answer it whatever their mode words say; each CaptureCreate
// makes a capture camera of its own, starting from the battle camera's pose;
// CaptureIsReady answers the world's capture state and CaptureDraw must name
// a capture camera.
// CameraSetPoint point 0 is the look-at point and point 1 the eye;
// CameraResetPoint puts a point back where the world's camera places it.
// Every change is recorded at the frame it happens in, so the pose a camera
// had at the end of any frame can be read back (CameraRecord::At).
//
// CameraGetViewMatrix fills the view matrix of the battle camera's current
// eye, look-at point and roll (ViewMatrixOf). CameraGetProjectionMatrix fills
// the identity: this host applies the projection value itself when it
// projects (ProjectPointToScreen) and draws. CameraGetProjection answers the
// battle camera's projection value. ShakeStart and ScreenShakeSet are
// recorded.
//
// The screen: its level, colour scale, factors and the values the dimming
// effects save and restore live in the world's camera part; screen passes
// (Begin, SetColor, SetScale, SetOffset, each right after the one before)
// and fade rectangles are recorded; a screen dimmed with ScreenFadeTo and
// never brought back with ScreenFadeBack is an end-check finding.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/core/host_core.h"

namespace host {

struct CameraPose {
  float eye[4] = {0, 0, 0, 1};
  float look[4] = {0, 0, 0, 1};  // CameraSetPoint point 0; the eye is point 1
  float roll = 0.0f;             // radians about the viewing direction
  float projection = 1024.0f;
  float params2[2] = {0.0f, 0.0f};  // CameraSetParams2
};

struct CameraRecord {
  std::string name;  // trace name of the handle: "camera:battle", "camera:capture.0"
  uint8_t* handle;   // the plug-in's handle of it: a record of the host's handed to it
  CameraPose pose;   // as it stands now
  CameraPose initial;
  std::map<int, CameraPose> by_frame;  // the pose at the end of each frame in which it changed
  int sets = 0;                        // calls that changed it
  // The pose at the end of frame f.
  CameraPose At(int frame) const;
};

struct ShakeStartCall {
  int frame;
  int32_t a;
  float b;
  int32_t c, d, e;
};

struct ScreenPass {
  int frame;
  float color[4];
  float scale[2];
  float offset[4];
};

struct FadeRect {
  int frame;
  float color[4];
  int32_t bits;
};

class Cameras : public Domain {
 public:
  using Domain::Domain;
  std::string_view Name() const override { return "camera and screen"; }
  void Install() override;
  void EndChecks() override;

  // [0] is the battle camera (CameraAcquire, CameraGetState); capture cameras
  // (CaptureCreate) follow in creation order.
  std::vector<std::unique_ptr<CameraRecord>> cameras;
  int take_control_frame = -1;  // first CameraTakeControl
  int32_t take_control_value = 0;
  std::vector<ShakeStartCall> shake_starts;
  std::map<int, std::pair<float, float>> screen_shake;  // ScreenShakeSet, the last value of each frame
  std::vector<ScreenPass> passes;                       // complete screen passes
  std::vector<FadeRect> fade_rects;
  // ScreenTintSet: (frame, colour word, blend code, third word), in order.
  std::vector<std::array<int32_t, 4>> tints;
  int dimmed = 0;                                       // ScreenFadeTo not yet brought back

  const CameraRecord& Battle() const { return *cameras[0]; }
  CameraPose At(int frame) const { return cameras[0]->At(frame); }
  // The camera a handle names, or null.
  CameraRecord* Find(uint32_t handle) const;
  // The screen shake in force at the end of frame f ((0, 0) before the first).
  std::pair<float, float> ShakeAt(int frame) const;
  // The battle camera's projection value (the screen distance the host's
  // projection uses).
  float ProjectionValue() const { return Battle().pose.projection; }

 private:
  void InstallCameras();
  void InstallPoses();
  void InstallScreen();
  void InstallPasses();
  CameraRecord* Handle(std::string_view routine, uint32_t camera);
  void Changed(CameraRecord& cam);
  CameraRecord* Make(const std::string& name, const CameraPose& pose);
  void PassStep(std::string_view routine, int step);

  int pass_stage_ = 0;  // 0 none, 1 after Begin, 2 after Color, 3 after Scale
  uint64_t pass_calls_[4] = {};  // the event number of each step routine's last call (0: none)
  ScreenPass pending_{};
};

}  // namespace host
