// The camera's and the screen's part of the world: the battle camera until
// an effect moves it (and after CameraResetPoint), and the screen values
// the effects change and give back.
#pragma once

#include <cstdint>

#include "host/world_file.h"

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
  // Every field by its name in a world file, with its range
  // (host/world_file.h): floats any finite float but the projection.
  template <class V>
  void Fields(V& v) {
    v("eye", eye);
    v("look", look);
    v("projection", projection, {.value = {1, 1000000}});
    v("capture_ready", capture_ready);
    v("screen_level", screen_level);
    v("color_scale", color_scale);
    v("screen_factors", screen_factors);
    v("screen_params3", screen_params3);
    v("screen_param_a", screen_param_a);
    v("screen_param_b", screen_param_b);
    v("screen_param_c", screen_param_c);
  }
};

}  // namespace host
