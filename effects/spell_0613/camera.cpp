// Effect 0613's camera program: its set-up step builds the caster's nodes,
// the target group, the screen values and the camera, which then looks
// along the curves and, at the end, at the caster from a point by scene.
#include "effects/spell_0613/spell0613.h"
#include "frame/fmath.h"
#include "frame/host_table.h"

// Runs the camera as a step machine on CurveCameraTask. Step 410 builds the graph in SetUp and
// passes on to 411, step 400 sets the view along the curves, and step 700 moves the look and eye
// points into the caster's frame. The steps they lead to, 411, 401 and 701, have no case of their
// own and go to CurveCameraShared. The camera object and the point nodes are static, so what one
// step writes is there for the next.
constinit EgoCam Spell0613CameraObject = {};

namespace {

// Its address is a template argument of EgoGrpPosPointClass below, so it must have static storage;
// a local or a temporary would not compile.
constinit const Vec4 kCentreOrigin = {0.0f, 0.0f, 0.0f, 1.0f};

EgoCam& Cam() { return Spell0613CameraObject; }
Vec4& LookOffset() { return LookPointNode.offset; }
Vec4& EyeOffset() { return EyePointNode.offset; }

void SetUp() {
  CurveCasterBuild(&CurveMotionSpawn<kSpell0613CurveMotion>);
  EgoBgVal& bg = EgoBgValStatic;
  bg.cls = &EgoBgValClass;
  EgoBgValInit({&bg, &BackgroundRoot});
  bg.colourTarget.x = bg.colourTarget.y = bg.colourTarget.z = 0.5f;
  bg.backgroundTarget = Vec4{0.5f, 0.5f, 0.5f, 0.5f};
  EgoBgValFade(1.0f);
  CurveTargetGroupBuild<kEgoTgtsExtActor>();
  GroupCentreNode.cls = &EgoGrpPosPointClass<&kCentreOrigin>;
  // Takes TargetGroupNode as its input, hence the place after CurveTargetGroupBuild.
  EgoGrpPosInitWith(&GroupCentreNode, &CameraRoot, &TargetGroupNode);
  EgoRtPos2Init(&BonePointB, &SceneRoot, &CasterBone114Node);
  BonePointB.offset = Vec4{-0.55f, 15.0f, -0.1f, 1.0f};
  CurveOrbitBuild(&Cam(), 786.0f);
  OrbitFrameNode.order = 0;
  CurveSetXyz(LookOffset(), -2.04531f, -35.298386f, 11.155029f);
  CurveOrbitAngles(-12288, 4096, 0);
  CurveSetXyz(OrbitCentreNode.value, 0.0f, -14.0f, 0.0f);
  CurveSetXyz(EyeOffset(), 0.0f, 0.0f, -40.0f);
  CurveHideBystanders();
}

bool CloseScene(int32_t id) { return id == 0x24b0005 || id == 0x24f000a; }

// The eye's offset in the caster's frame at the end, by scene.
Vec4 EndEye(int32_t id) {
  if (id == 0x2370000) return Vec4{-20.0f, -100.0f, 200.0f, 1.0f};
  if (id == 0x2380000) return Vec4{-200.0f, -100.0f, 200.0f, 1.0f};
  if (id == 0x24f000a) return Vec4{-20.0f, -50.0f, 50.0f, 1.0f};
  // Also the result for 0x24b0005: CloseScene counts that scene as close in step 400, but only
  // 0x24f000a has a nearer eye here, z 50 against 100.
  return Vec4{-20.0f, -50.0f, 100.0f, 1.0f};
}

}  // namespace

namespace {
CurveStep Spell0613CameraStep(CurveCameraTask* t) {
  switch (t->step) {
    case 410:
      SetUp();
      t->step = 411;
      return CurveStep::Again;
    case 400: {
      const bool close = CloseScene(Host::BattleGetSceneId());
      CurveCamCurveView(&Cam(), close ? -40.0f : -80.0f, close ? 400.0f : 786.0f);
      Cam().lookInput = &CurveLookNode;
      t->step = 401;
      return CurveStep::Stay;
    }
    case 700: {
      Cam().lookMode = 0;
      Cam().lookKeep = 0.0f;
      LookPointNode.matrix = &CasterFrameNode;
      CurveSetXyz(LookOffset(), 50.0f, 0.0f, -400.0f);
      EyePointNode.matrix = &CasterFrameNode;
      const int32_t id = Host::BattleGetSceneId();
      const Vec4 eye = EndEye(id);
      CurveSetXyz(EyeOffset(), eye.x, eye.y, eye.z);
      // Scene 0x2380000 gets four times the roll, 11.25 degrees against about 2.8, and its last
      // argument is four times larger too, 2048 against 512.
      if (id == 0x2380000) {
        CurveCamRoll(&Cam(), kPi / 16.0f, 2048);
      } else {
        CurveCamRoll(&Cam(), kPi / 64.0f, 512);
      }
      t->step = 701;
      return CurveStep::Stay;
    }
    case EgoProgramEnd:
      EgoNodeDetachStatic<&Spell0613CameraObject>();
      EgoTaskUnlink(t);
      return CurveStep::Ended;
    default:
      return CurveCameraShared(t, &Cam()) ? CurveStep::Again : CurveStep::Stay;
  }
}
}  // namespace

void Spell0613CameraProgram(EgoTaskContext* c) { CurveRun<CurveCameraTask, &Spell0613CameraStep>(c); }
