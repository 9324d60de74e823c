// The screen capture task.
#include "effects/families/free_model_stage/screen_capture.h"

#include "effects/families/ego_member.h"
#include "frame/host_table.h"

namespace {

// Films the scene through a camera of its own into slots 0 and 1. The setup puts the task into the
// second list and joins a position, a scale and an angle node into a pivot matrix that carries the
// eye and aim points. Each task call but the last hands those points to the camera, then moves the
// pivot and counts down. The setup has to come first, since the task works through the pointers it
// stores in the record.
constexpr int32_t kSlotWidth = 512;
constexpr int32_t kSlotHeight = 416;

// Hands the capture camera this frame's points and moves the pivot on.
void FrameWork(ScreenCaptureRecord* r) {
  Host::CameraSetPoint(r->CaptureCamera, 1, &r->eye->value);
  Host::CameraSetPoint(r->CaptureCamera, 0, &r->aim->value);
  // The points go out before the pivot moves, so a change made here shows only once the nodes are
  // evaluated again. Over the 80 calls the aim drifts by -3.2 and the angle goes from -4096 to
  // -4096 + 80 * 144 = 7424.
  r->CaptureAimNode.offset.x -= 0.04f;
  r->CaptureAngleNode.value.y += kScreenCaptureTurn;
  --r->countdown;
}

}  // namespace

void ScreenCaptureSetup(ScreenCaptureRecord* r, EgoNodeHeader* parent, EgoMat* hold) {
  EgoTaskInsert(&EgoSecondTaskList, &r->item, &ScreenCaptureTask, r);
  r->CaptureCamera = Host::CaptureCreate(1, 1, 7);
  Host::CaptureSetMode(0, 1, 0);
  Host::CaptureSetMode(1, 1, 1);
  Host::CaptureSetRegionEx(0, 0, 0, kSlotWidth, kSlotHeight, 0, -1);
  Host::CaptureSetRegion(0, 0, 0, kSlotWidth, kSlotHeight);
  Host::CaptureSetRegionEx(1, 0, 0, kSlotWidth, kSlotHeight, 1, -1);
  Host::CaptureSetRegion(1, 0, 0, kSlotWidth, kSlotHeight);
  Host::CaptureSetFade(40, 20);

  EgoVecInit(&r->CapturePosNode, parent);
  r->CapturePosNode.value = Vec4{1.0f, -15.0f, 0.0f, 1.0f};
  EgoVecInit(&r->CaptureScaleNode, parent);
  r->CaptureScaleNode.value = Vec4{1.0f, 1.0f, 1.0f, 1000.0f};
  EgoIVecInit(&r->CaptureAngleNode, parent);
  r->CaptureAngleNode.value = EgoIVec4{4096, -4096, 0, 0};
  EgoStdMatCreate(&r->CaptureMatNode, parent, hold, &r->CapturePosNode, &r->CaptureAngleNode, &r->CaptureScaleNode);
  EgoRtPos2Init(&r->CaptureEyeNode, parent, &r->CaptureMatNode);
  r->CaptureEyeNode.offset = Vec4{0.0f, 0.0f, -10.0f, 1.0f};
  EgoRtPos2Init(&r->CaptureAimNode, parent, &r->CaptureMatNode);
  r->CaptureAimNode.offset = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  r->eye = &r->CaptureEyeNode;
  r->aim = &r->CaptureAimNode;
  r->step = 0;
}

void ScreenCaptureTask(EgoTaskContext* c) {
  ScreenCaptureRecord* r = static_cast<ScreenCaptureRecord*>(c->data);
  switch (r->step) {
    case 0:
      r->step = 1;
      r->countdown = kScreenCapturePhase;
      break;
    case 1:
      if (r->countdown > 0) break;
      // Through the end step straight into the second phase.
      Host::CaptureSetFade(0, 30);
      r->step = EgoProgramEnd + 1;
      // FrameWork still runs in this call, so 40 becomes 39 at once and the phase ends 40 calls
      // later.
      r->countdown = kScreenCapturePhase;
      break;
    case EgoProgramEnd + 1:
      if (r->countdown > 0) break;
      Host::CaptureSetMode(0, 1, 0);
      Host::CaptureSetMode(1, 0, 1);
      Host::CaptureDraw(r->CaptureCamera);
      EgoTaskUnlink(&r->item);
      return;
    default:
      break;
  }
  FrameWork(r);
}
