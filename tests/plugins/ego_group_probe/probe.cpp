// A small effect on the standard Ego start that throws every target up with
// the extended target group, runs a camera program and a flash, for the
// Ego runtime's playthrough tests.
//
// Main program (counted in calls, the first call k = 1):
//   k = 1:  the target group (every target attached to its matrix in the
//           group frame), the camera node and its program, the flash node;
//   k = 10: the targets are scattered up and fall; each is hit at its first
//           ground contact and comes to rest at its second; a white flash
//           fades out over 10 frames;
//   once every target rests (at most 200 calls): every target is given
//           back and the program ends.
// Camera program (its first call is main call 2, c = 1):
//   c = 1:  key 1: the look-at point travels to KeyA in 1 s (30 frames), the
//           eye eases toward EyeA;
//   c = 40: key 2: to KeyB in 0.5 s (15 frames), the eye toward EyeB, and a
//           shake of 6 frames that then leaves the tree;
//   c = 80: the program ends.
#include "ego/ego.h"
#include "frame/info_block.h"
#include "frame/overlay.h"
#include "frame/ppp_table.h"
#include "frame/resource_package.h"
#include "tests/common/ego_probe_frame.h"

namespace {

RESOURCE_PACKAGE(Package, PackageCounts({{6, 1}, {8, 1}}));
constexpr InfoBlockDesc kInfo{.number = {'9', '9', '9', '7'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);
PPP_TABLE(Programs, ppp::pppDummyFunc);
constinit EgoWorkBuffer<0x100000> Work = {};

struct MainTask : EgoProgramTask {
  int32_t calls;
};
constinit MainTask EgoMainTask = {};
struct CameraTask : EgoProgramTask {
  int32_t calls;
};
constinit CameraTask CamTask = {};

constinit EgoTgtsExt Group = {};
constinit EgoCam Cam = {};
constinit EgoVec EyeGoal = {};
constinit EgoShake Shake = {};
constinit EgoFlash Flash = {};

constinit const float KeyA[4] = {40.0f, -30.0f, 20.0f, 1.0f};
constinit const float KeyB[4] = {-20.0f, -50.0f, 60.0f, 1.0f};
constexpr Vec4 kEyeA = {0.0f, -80.0f, -250.0f, 1.0f};
constexpr Vec4 kEyeB = {120.0f, -60.0f, -200.0f, 1.0f};

constexpr int32_t kMaxWait = 200;

void CameraProgram(EgoTaskContext* c) {
  CameraTask* t = static_cast<CameraTask*>(c->data);
  ++t->calls;
  switch (t->step) {
    case 0:
      EgoLerpStartFrom<&Cam>(KeyA, 1.0f);
      EyeGoal.value = kEyeA;
      t->step = 10;
      break;
    case 10:
      if (t->calls < 40) break;
      EgoLerpStartFrom<&Cam>(KeyB, 0.5f);
      EyeGoal.value = kEyeB;
      Shake.baseX = 3.0f;
      Shake.ampX = 2.0f;
      Shake.baseY = 2.0f;
      Shake.ampY = 1.0f;
      Shake.framesLeft = 6.0f;
      Shake.flags = kEgoShakeRunning | kEgoShakeDetach;
      t->step = 20;
      break;
    case 20:
      if (t->calls < 80) break;
      t->step = EgoProgramEnd;
      [[fallthrough]];
    case EgoProgramEnd:
      egoprobe::EndProgram(t);
      break;
  }
}

bool AllResting() {
  for (int32_t i = 0; i < Group.count; ++i)
    if (!(Group.records[i].landed & 1)) return false;
  return true;
}

void MainProgram(EgoTaskContext* c) {
  MainTask* t = static_cast<MainTask*>(c->data);
  ++t->calls;
  switch (t->step) {
    case 0:
      EgoTgtsGroupSetup<kEgoTgtsExtActor>({&Group, &SceneRoot, EgoEffectHandle, 0, 0});
      EgoCamSetup<kEgoCamRows>({&Cam, &SceneRoot, 1024.0f});
      EgoVecInit(&EyeGoal, &SceneRoot);
      EyeGoal.value = Vec4{0.0f, -60.0f, -300.0f, 1.0f};
      Cam.eye = EyeGoal.value;
      Cam.eyeInput = &EyeGoal;
      Cam.eyeKeep = 0.75f;
      EgoShakeInit<&Shake, &ScreenRoot, kEgoShakeClearing>();
      EgoFlashInit<&Flash>();
      EgoTaskInsert(&EgoFirstTaskList, &CamTask, &CameraProgram, &CamTask);
      CamTask.step = 0;
      CamTask.calls = 0;
      t->step = 10;
      break;
    case 10:
      if (t->calls < 10) break;
      EgoTgtsScatterStart({&Group, -8.0f, 0.6f});
      Flash.color = Vec4{255.0f, 255.0f, 255.0f, 128.0f};
      Flash.endColor = Vec4{255.0f, 255.0f, 255.0f, 0.0f};
      EgoLerpStart<&Flash>(0.1f);
      t->step = 20;
      break;
    case 20:
      if (!AllResting() && t->calls < 10 + kMaxWait) break;
      EgoTgtsGroupRelease(&Group);
      EgoNodeDetach(&Group);
      t->step = EgoProgramEnd;
      [[fallthrough]];
    case EgoProgramEnd:
      egoprobe::EndProgram(t);
      break;
  }
}

constinit const EgoStartForm kStart = {.package = &Package,
                                       .table = Programs.entry,
                                       .mainTask = &EgoMainTask,
                                       .mainProgram = &MainProgram,
                                       .workBuffer = Work.work,
                                       .workSize = 0x100000,
                                       .clearProgramWords = 1};

}  // namespace

EGO_PROBE_OVERLAY_TABLE(kStart, InfoBlock)
