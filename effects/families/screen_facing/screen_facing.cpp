/*
 * Pins an instance ahead of the camera from the camera's current matrices, optionally sizing it
 * against the zoom.
 */
#include "effects/families/screen_facing/screen_facing.h"

#include "frame/host_table.h"

namespace {
constexpr float kScreenDistance = 5.0f;
constexpr float kScreenWidth = 1024.0f;
}  // namespace

void ScreenFacingPlace(PppInstance* p) {
  Mat4 projection, view;
  Host::CameraGetProjectionMatrix(&projection);
  Host::CameraGetViewMatrix(&view);
  Host::MatTranspose(&p->matrix, &view);
  const Vec4 ahead = {0.0f, 0.0f, kScreenDistance, 1.0f};
  Host::VecTransform(&p->translation, &p->matrix, &ahead);
  p->translation.w = 1.0f;
}

void ScreenFacingInstanceStep(PppInstance* p, float factor) {
  ScreenFacingPlace(p);
  // Dividing by the projection distance cancels the zoom: with factor 0.01, a distance of 1024
  // gives 0.01 and 512 gives 0.02.
  const float s = kScreenWidth / Host::CameraGetProjection() * factor;
  p->scale = Vec4{s, s, s, s};
}
