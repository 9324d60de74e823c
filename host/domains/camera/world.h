// The camera's and the screen's part of the world: the battle camera until
// an effect moves it (and after CameraResetPoint), and the screen values
// the effects change and give back.
#pragma once

#include <cstdint>

namespace host {

struct CameraWorld {
  float eye[4] = {0.0f, -60.0f, -300.0f, 1.0f};
  float look[4] = {0.0f, -30.0f, 0.0f, 1.0f};
  float projection = 1024.0f;  // distance of the screen plane, in pixels
  int32_t capture_ready = 0;   // CaptureIsReady's answer
  float screen_level = 1.0f;                             // ScreenGetLevel / ScreenSetLevel
  float color_scale[4] = {1.0f, 1.0f, 1.0f, 1.0f};       // ScreenSetColorScale
  float screen_factors[6] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};  // last ScreenApplyFactors
  // The values the dimming effects save and restore: ScreenGetParams3,
  // ScreenGetParamA/B/C and their setters.
  float screen_params3[3] = {0.25f, 0.5f, 0.75f};
  float screen_param_a = 1.5f, screen_param_b = 2.5f, screen_param_c = 3.5f;
};

}  // namespace host
