#include "effects/families/screen_facing/screen_facing.h"

#include "frame/host_table.h"

namespace {
constexpr float kScreenDistance = 5.0f;
constexpr float kScreenWidth = 1024.0f;
// Effect 0610's size factor and the turn of its second flash.
constexpr float kTurnedFacingFactor = 0.0018f;
constexpr float kTurnedFacingAngle = 0.8796459f;

// The instance's matrix from the camera and its base in front of it.
void FaceCamera(PppInstance* p) {
  Mat4 projection, view;
  Host::CameraGetProjectionMatrix(&projection);
  Host::CameraGetViewMatrix(&view);
  Host::MatTranspose(&p->matrix, &view);
  const Vec4 ahead = {0.0f, 0.0f, kScreenDistance, 1.0f};
  Host::VecTransform(&p->translation, &p->matrix, &ahead);
  p->translation.w = 1.0f;
}
}  // namespace

void ScreenFacingInstanceStep(PppInstance* p, float factor) {
  FaceCamera(p);
  const float s = kScreenWidth / Host::CameraGetProjection() * factor;
  p->scale = Vec4{s, s, s, s};
}

void ScreenFacingTurnedStep(PppInstance* p) {
  ScreenFacingInstanceStep(p, kTurnedFacingFactor);
  Mat4 turn;
  Host::MatIdentity(&turn);
  Host::MatRotateZ(&turn, &turn, kTurnedFacingAngle);
  Host::MatMultiply(&p->matrix, &p->matrix, &turn);
}

void ScreenFacingKeepScaleStep(PppInstance* p) { FaceCamera(p); }
