// Effect 0155's camera program: it builds the caster's nodes, the target
// group and the caster's motion task, owns the camera object and moves the
// camera through the steps the main program sets.
#include "effects/spell_0155/spell0155.h"
#include "frame/host_table.h"

constinit EgoCam Spell0155CameraObject = {};
constinit EgdBlur2 Spell0155BlurNode = {};

namespace {

EgoCam& Cam() { return Spell0155CameraObject; }
Vec4& LookOffset() { return LookPointNode.offset; }
Vec4& EyeOffset() { return EyePointNode.offset; }
EgoIVec4& Angles() { return OrbitRotNode.value; }

bool InSceneRange(int32_t id) { return id >= 0x16b0000 && id <= 0x16b0003; }

// The family's camera steps (the curve views' follow-ups) for every step
// the effect's own phases do not name.
CurveStep Shared(CurveCameraTask* t) { return CurveCameraShared(t, &Cam()) ? CurveStep::Again : CurveStep::Stay; }

// Step 105: the blur pulling on the scene and fading; the orbit, look and
// eye set close in; the camera's pair at 60, which step 106 shakes about.
void BlurHoldStart(CurveCameraTask* t) {
  EgdBlur2& b = Spell0155BlurNode;
  EgdBlur2Init<kEgdBlur2Pulling>(&b, EgoRootMatrix.position);
  b.color = Vec4{128.0f, 128.0f, 128.0f, 96.0f};
  b.targetColor = Vec4{128.0f, 128.0f, 128.0f, 0.0f};
  b.scale = 1.0f;
  b.targetScale = 1.0f;
  EgdBlurFadeStart(&b, 0.034482758f, 0.034482758f);
  CurveSetXyz(OrbitCentreNode.value, 0.0f, -1.0f, -10.0f);
  CurveSetXyz(LookOffset(), 0.0f, -1.0f, -10.0f);
  CurveSetXyz(EyeOffset(), 0.0f, 0.0f, -10.0f);
  CurveOrbitAngles(0, -4096, 0);
  t->a = 60.0f;
  t->b = 1.0f;
  CurveCamPair(&Cam(), t->a);
}

// Steps 100 to 106, the opening: the caster's nodes, the target group and
// the orbit camera built; the camera sinks and closes in on the caster,
// then holds there under the blur, shaking less and less.
CurveStep OpeningStep(CurveCameraTask* t) {
  switch (t->step) {
    case 100:
      CurveCasterBuild(&CurveMotionSpawn<kSpell0155CurveMotion>);
      EgoChrStartMotion(&CasterChrNode, 184);
      CurveTargetGroupBuild<kEgoTgtsExtAlt>();
      Spell0155GroupSpawn();
      CurveHideBystanders();
      t->step = 101;
      return CurveStep::Again;
    case 101:
      CurveOrbitBuild(&Cam(), 600.0f);
      t->counter = 0;
      t->step = 102;
      return CurveStep::Again;
    case 102:
      if (t->counter != 16) return CurveStep::Stay;
      t->a = EyeOffset().z;
      t->b = 10.0f;
      t->c = 10.0f;
      t->counter = 0;
      t->step = 103;
      return CurveStep::Stay;
    case 103:
      LookOffset().y -= 1.0f;
      EyeOffset().z = t->a - t->b + t->c;
      t->c *= 0.9f;
      if (t->counter == 20) {
        t->counter = 0;
        t->step = 104;
      }
      return CurveStep::Stay;
    case 104:
      if (t->counter != 10) return CurveStep::Stay;
      t->counter = 0;
      t->step = 105;
      return CurveStep::Stay;
    case 105:
      BlurHoldStart(t);
      t->step = 106;
      return CurveStep::Stay;
    case 106: {
      const float r = Host::RandomFloat();
      CurveCamPair(&Cam(), (r - 0.99f) * 10.0f * t->b + t->a);
      t->b *= 0.98f;
      return CurveStep::Stay;
    }
    default:
      return Shared(t);
  }
}

// Steps 150 to 152, the spin: the orbit set anew, then the eye drawn
// slowly back while the orbit and the camera's angle turn.
CurveStep SpinStep(CurveCameraTask* t) {
  switch (t->step) {
    case 150:
      t->step = 151;
      return CurveStep::Again;
    case 151:
      OrbitFrameNode.order = 1;
      CurveSetXyz(LookOffset(), 0.0f, -20.0f, 0.0f);
      CurveOrbitAngles(0, -2048, 0);
      CurveSetXyz(OrbitCentreNode.value, 15.0f, -1.0f, 0.0f);
      CurveSetXyz(EyeOffset(), 0.0f, 0.0f, -50.0f);
      t->c = 0.0f;
      CurveCamPair(&Cam(), t->c);
      t->angle = 0;
      t->step = 152;
      return CurveStep::Again;
    case 152:
      EyeOffset().z -= 0.3f;
      Angles().x -= 20;
      Angles().y += 128;
      t->angle -= 16;
      EgoAngleStoreWith(&Cam(), t->angle);
      CurveCamPair(&Cam(), t->c);
      return CurveStep::Stay;
    default:
      return Shared(t);
  }
}

// Steps 180 to 201, the group views: at 200 the orbit set on the group (the
// eye nearer in the scenes InSceneRange names) and turning; at 180 the look
// point drifting as well.
CurveStep GroupViewStep(CurveCameraTask* t) {
  switch (t->step) {
    case 180:
      t->step = 181;
      return CurveStep::Again;
    case 181:
      LookOffset().y -= 0.7f;
      LookOffset().z -= 0.7f;
      Angles().x -= 1;
      Angles().y += 72;
      return CurveStep::Stay;
    case 200:
      CurveSetXyz(LookOffset(), 0.0f, 0.0f, 0.0f);
      CurveOrbitAngles(2048, 0, 0);
      CurveSetXyz(OrbitCentreNode.value, 0.0f, -2.0f, 0.0f);
      CurveSetXyz(EyeOffset(), 0.0f, 0.0f, InSceneRange(Host::BattleGetSceneId()) ? 65.0f : 80.0f);
      CurveCamPair(&Cam(), 100.0f);
      EgoAngleStoreWith(&Cam(), 1000);
      CurveCamProjectionTo(&Cam(), 786.0f);
      t->counter = 0;
      t->step = 201;
      return CurveStep::Stay;
    case 201:
      Angles().x -= 1;
      Angles().y += 72;
      return CurveStep::Stay;
    default:
      return Shared(t);
  }
}

// The curve views, 400 and 410 (the family's steps follow them), and the
// landing view, 700: the look on the targets' centre, the orbit about it.
CurveStep CloseStep(CurveCameraTask* t) {
  switch (t->step) {
    case 400:
      CurveCamCurveView(&Cam(), -80.0f, 786.0f);
      Cam().lookInput = &CurveLookNode;
      t->step = 401;
      return CurveStep::Stay;
    case 410:
      OrbitFrameNode.order = 0;
      LookPointNode.matrix = &EgoRootMatrix;
      Host::VecCopy(&LookOffset(), &CurveLookNode.value);
      CurveCamCurveView(&Cam(), -40.0f, 786.0f);
      t->step = 411;
      return CurveStep::Stay;
    case 700: {
      Cam().lookMode = 0;
      Cam().lookKeep = 0.0f;
      Host::VecCopy(&LookOffset(), &GroupCentreNode.value);
      LookOffset().y = Host::ActorGetHeightY(CasterChrNode.object) - 20.0f;
      Mat4 transpose;
      Host::MatTranspose(&transpose, &CasterFrameNode.world);
      Host::VecTransform(&OrbitCentreNode.value, &transpose, &LookOffset());
      CurveOrbitAngles(8192, -4096, 0);
      CurveSetXyz(EyeOffset(), 0.0f, 0.0f, 150.0f);
      t->step = 701;
      return CurveStep::Stay;
    }
    default:
      return Shared(t);
  }
}

// One step of the camera: the end, or the phase its step falls in.
CurveStep Spell0155CameraStep(CurveCameraTask* t) {
  const int32_t step = t->step;
  if (step == EgoProgramEnd) {
    EgoNodeDetach(&Spell0155BlurNode);
    EgoNodeDetachStatic<&Spell0155CameraObject>();
    EgoTaskUnlink(t);
    return CurveStep::Ended;
  }
  if (step >= 100 && step < 150) return OpeningStep(t);
  if (step >= 150 && step < 180) return SpinStep(t);
  if (step >= 180 && step < 400) return GroupViewStep(t);
  return CloseStep(t);
}

}  // namespace

void Spell0155CameraProgram(EgoTaskContext* c) { CurveRun<CurveCameraTask, &Spell0155CameraStep>(c); }
