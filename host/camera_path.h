// The test host's cameras, for tests to read: each camera's eye, look-at
// point, roll, projection value and second parameters as they stood at the
// end of every frame, the shakes, and the view matrix the host derives.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/test_host.h"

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

struct CameraModelState {
  // [0] is the battle camera (CameraAcquire, CameraGetState); capture cameras
  // (CaptureCreate) follow in creation order.
  std::vector<std::unique_ptr<CameraRecord>> cameras;
  int take_control_frame = -1;  // first CameraTakeControl
  int32_t take_control_value = 0;
  std::vector<ShakeStartCall> shake_starts;
  std::map<int, std::pair<float, float>> screen_shake;  // ScreenShakeSet, the last value of each frame

  const CameraRecord& Battle() const { return *cameras[0]; }
  CameraPose At(int frame) const { return cameras[0]->At(frame); }
  // The camera a handle names, or null.
  CameraRecord* Find(uint32_t handle) const;
  // The screen shake in force at the end of frame f ((0, 0) before the first).
  std::pair<float, float> ShakeAt(int frame) const;
};

CameraModelState& CameraOf(const TestHost& host);

// The view matrix of a pose (rows, row 3 the translation, points as row
// vectors as VecTransform uses them): view x to the right, y down (world y
// grows downward), z from the eye toward the look-at point, turned by the
// roll about z.
void ViewMatrixOf(const CameraPose& pose, float out[16]);

// The battle camera's projection value (the screen distance the host's
// projection uses).
float CameraProjectionValue(const TestHost& host);

}  // namespace host
