// The screen capture task and the stage's camera object, run in process as
// a plug-in that carries them without the stage links them: the capture's
// set-up, its 80 frames of camera points about the turning pivot, the second
// fade after 40 and the draw in the 81st call; the camera object in the
// forms a plug-in builds it in.
#include <string>
#include <vector>

#include "effects/families/free_model_stage/camera_build.h"
#include "effects/families/free_model_stage/screen_capture.h"
#include "tests/common/ego_fixture.h"

namespace stagetest {
namespace {

using R = host::Routine;

// The capture routines called, with their arguments, in order.
std::vector<std::string> CaptureCalls(const host::HostCore& h) {
  std::vector<std::string> out;
  for (const host::Event& e : h.Events()) {
    const std::string_view name = e.Name();
    if (name.rfind("Capture", 0) == 0) out.push_back(std::string(name) + e.Json());
  }
  return out;
}

class CaptureTest : public egotest::EgoSceneTest {
 protected:
  void SetUp() override {
    EgoSceneTest::SetUp();
    EgoRootInit(&CameraRoot, 1);
    EgoTaskListInit(&EgoSecondTaskList);
    record = ScreenCaptureRecord{};
    hold = EgoStdMat{};
    EgoStdMatCreate(&hold, &EgoRootMatrix, &EgoRootPosition, &EgoRootRotation, &EgoRootScale);
  }
  // One frame as the two-list frame routines run it: the update routine
  // evaluates the capture's nodes, the draw routine steps the second list.
  void CaptureFrame() {
    host().SetFrame(host().frame() + 1);
    ++EgoFrameStamp;
    EgoEvalContext c = {&EgoRootMatrix, 0, EgoFrameStamp, {0, 0}};
    EgoStdMatEvaluate(&c);
    EgoRootEvaluate(&SceneRoot);
    EgoRootEvaluate(&CameraRoot);
    EgoTaskListRun(&EgoSecondTaskList);
  }
  static inline ScreenCaptureRecord record;
  static inline EgoStdMat hold;
};

TEST_F(CaptureTest, SetUpSpawnsTheTaskMakesTheCameraAndBuildsThePivotInTheHoldFrame) {
  ScreenCaptureSetup(&record, &CameraRoot, &hold);
  EXPECT_EQ(CaptureCalls(host()),
            (std::vector<std::string>{"CaptureCreate[1,1,7]", "CaptureSetMode[0,1,0]", "CaptureSetMode[1,1,1]",
                                      "CaptureSetRegionEx[0,0,0,512,416,0,-1]", "CaptureSetRegion[0,0,0,512,416]",
                                      "CaptureSetRegionEx[1,0,0,512,416,1,-1]", "CaptureSetRegion[1,0,0,512,416]",
                                      "CaptureSetFade[40,20]"}));
  ASSERT_EQ(host().CountCalls(R::CaptureCreate), 1);
  EXPECT_EQ(record.CaptureCamera, reinterpret_cast<void*>(host().CallsTo(R::CaptureCreate)[0]->RetWord()));
  // The task is the list's first item, with the record as its data.
  EXPECT_FALSE(EgoSecondTaskList.Empty());
  EXPECT_EQ(EgoSecondTaskList.First(), &record.item);
  EXPECT_EQ(record.item.data, &record);
  EXPECT_EQ(record.step, 0);
  // Six nodes, each made the first child of the parent: the aim point last.
  EXPECT_EQ(CameraRoot.childCount, 6);
  EXPECT_EQ(CameraRoot.first, &record.CaptureAimNode);
  EXPECT_EQ(record.CaptureMatNode.parentMatrix, &hold);
  EXPECT_EQ(record.CaptureMatNode.position, &record.CapturePosNode);
  EXPECT_EQ(record.CaptureMatNode.rotationInput, &record.CaptureAngleNode);
  EXPECT_EQ(record.CaptureMatNode.scale, &record.CaptureScaleNode);
  EXPECT_EQ(record.CaptureMatNode.order, 0);
  EXPECT_EQ(record.CapturePosNode.value.y, -15.0f);
  EXPECT_EQ(record.CaptureScaleNode.value.w, 1000.0f);
  EXPECT_EQ(record.CaptureAngleNode.value.x, 4096);
  EXPECT_EQ(record.CaptureAngleNode.value.y, -4096);
  EXPECT_EQ(record.CaptureEyeNode.offset.z, -10.0f);
  EXPECT_EQ(record.CaptureAimNode.offset.z, 0.0f);
  for (const EgoRtPos2* p : {&record.CaptureEyeNode, &record.CaptureAimNode}) {
    EXPECT_EQ(p->matrix, &record.CaptureMatNode);
    EXPECT_EQ(p->offset.w, 1.0f);
  }
  EXPECT_EQ(record.eye, &record.CaptureEyeNode);
  EXPECT_EQ(record.aim, &record.CaptureAimNode);
}

TEST_F(CaptureTest, FilmsEightyFramesAndDrawsOnceInTheEightyFirstCall) {
  ScreenCaptureSetup(&record, &CameraRoot, &hold);
  host().ClearEvents();
  const int first = host().frame() + 1;
  std::vector<float> eye80, aim80;  // the points as the 80th frame evaluated them
  for (int call = 1; call <= 82; ++call) {
    CaptureFrame();
    if (call != 80) continue;
    const Vec4& e = record.CaptureEyeNode.value;
    const Vec4& a = record.CaptureAimNode.value;
    eye80 = {e.x, e.y, e.z, e.w};
    aim80 = {a.x, a.y, a.z, a.w};
  }

  // Two points per frame for 80 frames, the eye (point 1) first, each as the
  // update routine evaluated it in that frame.
  const auto points = host().CallsTo(R::CameraSetPoint);
  ASSERT_EQ(points.size(), 160u);
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(points[i]->Word(0), host::Addr(record.CaptureCamera)) << i;
    EXPECT_EQ(points[i]->Int("point"), i % 2 == 0 ? 1 : 0) << i;
    EXPECT_EQ(points[i]->frame, first + static_cast<int>(i / 2)) << i;
  }
  EXPECT_EQ(points[158]->Floats("position"), eye80);
  EXPECT_EQ(points[159]->Floats("position"), aim80);
  EXPECT_NE(eye80, aim80);
  // The second fade after 40 frames; the draw and the slots' last modes in
  // the 81st call, which films no more.
  const auto fades = host().CallsTo(R::CaptureSetFade);
  ASSERT_EQ(fades.size(), 1u);
  EXPECT_EQ(fades[0]->frame, first + 40);
  EXPECT_EQ(fades[0]->Json(), "[0,30]");
  EXPECT_EQ(host().FramesOf(R::CaptureDraw), (std::vector<int>{first + 80}));
  EXPECT_EQ(host().CallsTo(R::CaptureDraw)[0]->Word(0), host::Addr(record.CaptureCamera));
  const auto modes = host().CallsTo(R::CaptureSetMode);
  ASSERT_EQ(modes.size(), 2u);
  EXPECT_EQ(modes[0]->Json(), "[0,1,0]");
  EXPECT_EQ(modes[1]->Json(), "[1,0,1]");
  EXPECT_EQ(modes[1]->frame, first + 80);
  // The pivot turned 144 units a frame and the aim drifted 0.04 a frame.
  EXPECT_EQ(record.CaptureAngleNode.value.y, -4096 + 80 * kScreenCaptureTurn);
  EXPECT_NEAR(record.CaptureAimNode.offset.x, -3.2f, 1e-4f);
  EXPECT_EQ(record.CaptureEyeNode.offset.x, 0.0f);
  // The task unlinked itself; the next pass finds the list empty.
  EXPECT_EQ(record.item.next, &record.item);
  EXPECT_TRUE(EgoSecondTaskList.Empty());
}

// The camera object in the forms a plug-in builds it in: the root it hangs
// under, its first point-0 frame and how it takes the host camera differ;
// the parent matrix and the first point-1 frame are EgoRootMatrix.
EgoStdMat ModelFrame;
EgoCamMat Camera;
EgoVec Aim, Eye;
constexpr CameraBuildForm kUnderCameraRoot = {&CameraRoot, &ModelFrame, kEgoCamMatAcquire};
constexpr CameraBuildForm kUnderSceneRoot = {&SceneRoot, &EgoRootMatrix, kEgoCamMatControlState};

TEST_F(CaptureTest, CameraBuildPlacesTheObjectByItsForm) {
  struct Case {
    const char* what;
    void (*build)(EgoCamMat*, EgoVec*, EgoVec*);
    const CameraBuildForm* form;
    std::vector<std::string> calls;  // the host calls that take the camera
  };
  const Case cases[] = {
      {"acquired under the camera root", &FreeModelCameraBuild<kUnderCameraRoot>, &kUnderCameraRoot,
       {"CameraAcquire", "CameraResetPoint", "CameraResetPoint"}},
      {"the host's state under the scene root", &FreeModelCameraBuild<kUnderSceneRoot>, &kUnderSceneRoot,
       {"CameraTakeControl", "CameraGetState"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bind(host::World{});
    Scene();
    EgoRootInit(&CameraRoot, 1);
    Camera = EgoCamMat{};
    EgoVecInit(&Aim, &SceneRoot);
    EgoVecInit(&Eye, &SceneRoot);
    c.build(&Camera, &Aim, &Eye);
    EXPECT_EQ(Camera.cls, &EgoCamMatClass);
    EXPECT_EQ(Camera.parent, c.form->parent);
    EXPECT_EQ(Camera.parentMatrix, &EgoRootMatrix);
    EXPECT_EQ(Camera.lookFrame, c.form->lookFrame);
    EXPECT_EQ(Camera.lookPoint, &Aim);
    EXPECT_EQ(Camera.eyeFrame, &EgoRootMatrix);
    EXPECT_EQ(Camera.eyePoint, &Eye);
    std::vector<std::string> calls;
    for (const host::Event& e : host().Events()) calls.push_back(std::string(e.Name()));
    EXPECT_EQ(calls, c.calls);
    ASSERT_FALSE(host().Events().empty());
    const host::Event& taken = c.form->setup.acquire ? *host().CallsTo(R::CameraAcquire)[0]
                                                     : *host().CallsTo(R::CameraGetState)[0];
    EXPECT_EQ(Camera.camera, reinterpret_cast<void*>(taken.RetWord()));
    if (c.form->setup.acquire) {
      EXPECT_EQ(taken.Json(), "[1,0,7]");
    }
  }
}

}  // namespace
}  // namespace stagetest
