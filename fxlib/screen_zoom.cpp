/*
 * Draws a copy of the screen that zooms toward a point, one drawing per task call. A start
 * function fills the record and queues ScreenZoomTask, which on each drawn frame first has
 * ScreenPointProject refresh screenX, screenY and ScreenZoomCentre, then turns the frame counters
 * into a scale. The task keeps its countdowns in the record, so the record must stay in place
 * until kZoomEnded is set. ScreenZoomCentre is one global shared by all zooms, so its value
 * belongs to whichever projected last.
 */
#include "fxlib/screen_zoom.h"

#include "frame/host_table.h"
#include "fxlib/camera_track.h"
#include "fxlib/curves.h"

constinit Vec4 ScreenZoomCentre = {};

namespace {
constexpr float kScreenAspect = 0.8125f;  // 416 / 512
}  // namespace

void ScreenPointProject(ScreenZoom* z) {
  Vec4 p = {0.0f, 0.0f, 0.0f, 1.0f};
  bool world_point = true;
  switch (z->pointMode) {
    case kZoomPointActor:
      ActorReferencePoint(z->targetPosition, &p, z->pointArg);
      break;
    case kZoomPointBone:
      ActorPartPosition(z->targetPosition, z->pointArg, nullptr, &p);
      break;
    case kZoomPointBoneOffset:
      ActorPartPosition(z->targetPosition, z->pointArg, &z->boneVector, &p);
      break;
    case kZoomPointTrack: {
      // -1 (and any index that names no track) follows the current track.
      CameraTrack* t = CameraTrackAt(static_cast<uint32_t>(z->pointArg));
      // 0xffff asks for the current track; if that gives none either, track 0 stands in, so t is
      // not null below.
      if (t == nullptr) t = CameraTrackAt(0xffff);
      if (t == nullptr) t = &CameraTracks.tracks[0];
      p = t->target;
      if (t->useMatrix != 0) Host::VecTransform(&p, &t->matrix, &t->target);
      break;
    }
    case kZoomPointCallback:
      if (z->pointCallback != nullptr) z->pointCallback(z);
      world_point = false;
      break;
    default:
      world_point = false;
      break;
  }
  if (world_point) {
    Host::VecCopy(&ScreenZoomCentre, &p);
    // w must be 1 for the view matrix's translation to act on the point.
    ScreenZoomCentre.w = 1.0f;
    Mat4 projection, view, m;
    Host::CameraGetProjectionMatrix(&projection);
    Host::CameraGetViewMatrix(&view);
    Host::MatMultiply(&m, &projection, &view);
    int32_t s[2] = {0, 0};
    Host::ProjectPointToScreen(s, &m, &ScreenZoomCentre, 0);
    // The shift drops the 1/16 pixel fraction before the origin is taken off: s = {32768, 32768}
    // gives 2048 - 1792 = 256 and 2048 - 1840 = 208, the middle of the screen.
    z->screenX = (s[0] >> 4) - kScreenOriginX;
    z->screenY = (s[1] >> 4) - kScreenOriginY;
    return;
  }
  ScreenZoomCentre = Vec4{static_cast<float>(z->screenX) * (1.0f / 512.0f),
                          static_cast<float>(z->screenY) / 416.0f, 0.0f, 0.0f};
}

void ScreenZoomTask(TaskNode* node) {
  ScreenZoom* z = TaskData<ScreenZoom>(node);
  // Nothing is projected or drawn during the delay: a delay of 2 uses up two calls and the third
  // one draws.
  if (z->delay > 0) {
    z->delay -= 1;
    return;
  }
  uint32_t display[4] = {};
  Host::DisplayGetBufferState(display);
  ScreenPointProject(z);
  // A zoom without frames stands at its end.
  const float s = z->totalFrames > 0
                      ? static_cast<float>(z->totalFrames - z->framesLeft) / static_cast<float>(z->totalFrames)
                      : 1.0f;
  const float e = 1.0f - s;
  const float* w = z->zoomWeights;
  // The curve runs from w[0] at s = 0 to w[2] at s = 1; weights 0, 0, 0.25 give q = 0.0625 at half
  // time.
  const float q = w[0] * e * e + 2.0f * w[1] * e * s + w[2] * s * s;
  const float sx = static_cast<float>(z->screenX), sy = static_cast<float>(z->screenY);
  // The point cancels out of x1 - x0 and y1 - y0, so both scales come to 1 / (1 - 2q): q = 0.25
  // doubles the picture. At q = 0.5 the divisor is zero, which is why the weights stay below 0.5.
  const float x0 = sx * (1.0f / 256.0f) * q;
  const float x1 = 1.0f - (512.0f - sx) * (1.0f / 256.0f) * q;
  const float y0 = sy * (1.0f / 208.0f) * q * kScreenAspect;
  const float y1 = (1.0f - (416.0f - sy) * (1.0f / 208.0f) * q) * kScreenAspect;
  Host::ScreenPassBegin(0);
  Host::ScreenPassSetColor(static_cast<float>(z->color[0]) / 128.0f, static_cast<float>(z->color[1]) / 128.0f,
                           static_cast<float>(z->color[2]) / 128.0f, static_cast<float>(z->color[3]) / 128.0f);
  Host::ScreenPassSetScale(1.0f / (x1 - x0), kScreenAspect / (y1 - y0));
  Host::ScreenPassSetOffset(ScreenZoomCentre.x, ScreenZoomCentre.y, ScreenZoomCentre.z, ScreenZoomCentre.w);
  // The count comes after the drawing, so the call that finds framesLeft at 0 has already drawn s
  // = 1 and goes on into the fade.
  if (z->framesLeft > 0) {
    z->framesLeft -= 1;
    return;
  }
  // The record itself is changed: alpha 128 with 8 fade frames is drawn as 128, 64, 32 and so on,
  // reaching 0 in the last drawing. Starting the same record again needs its alpha set anew.
  z->color[3] = static_cast<uint8_t>(z->color[3] >> 1);
  if (z->fadeFrames > 0) {
    z->fadeFrames -= 1;
    return;
  }
  z->zoomFlags |= kZoomEnded;
  TaskFree(node);
}

TaskNode* ScreenZoomStart(ScreenZoom* z, int32_t frames) {
  z->totalFrames = frames;
  z->framesLeft = frames;
  z->fadeFrames = 8;
  z->zoomFlags = 0;
  return TaskStart(&ScreenZoomTask, TaskWord(z), 0);
}

namespace {
// A grey zoom from a cleared record toward the point `mode` names with
// `position` and `arg`.
TaskNode* GreyZoomStart(ScreenZoom* z, uint8_t alpha, ScreenZoomPoint mode, int32_t position, int32_t arg,
                        const float (&weights)[3], int32_t delay, int32_t frames) {
  *z = ScreenZoom{};
  z->color[0] = z->color[1] = z->color[2] = 128;
  z->color[3] = alpha;
  z->pointMode = mode;
  z->targetPosition = position;
  z->pointArg = arg;
  z->delay = delay;
  for (int k = 0; k < 3; ++k) z->zoomWeights[k] = weights[k];
  return ScreenZoomStart(z, frames);
}
}  // namespace

TaskNode* ScreenZoomTrackStart(ScreenZoom* z, uint8_t alpha, const float (&weights)[3], int32_t delay,
                               int32_t frames) {
  // Argument 0 names track 0 itself, even while another track is the current one.
  return GreyZoomStart(z, alpha, kZoomPointTrack, 0, 0, weights, delay, frames);
}

TaskNode* ScreenZoomBoneStart(ScreenZoom* z, uint8_t alpha, int32_t position, int32_t bone,
                              const float (&weights)[3], int32_t delay, int32_t frames) {
  return GreyZoomStart(z, alpha, kZoomPointBone, position, bone, weights, delay, frames);
}
