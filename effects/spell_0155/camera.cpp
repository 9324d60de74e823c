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

}  // namespace

void Spell0155CameraProgram(EgoTaskContext* c) {
  CurveCameraTask* t = static_cast<CurveCameraTask*>(c->data);
  bool again = true;
  while (again) {
    again = false;
    switch (t->step) {
      case 100:
        CurveCasterBuild(&CurveMotionSpawn<kCurveMotion0155>);
        EgoChrStartMotion(&CasterChrNode, 184);
        Spell0155GroupBuild<kEgoTgtsExtAlt>();
        Spell0155GroupSpawn();
        CurveHideBystanders();
        t->step = 101;
        again = true;
        break;
      case 101:
        CurveOrbitBuild(&Cam(), 600.0f);
        t->counter = 0;
        t->step = 102;
        again = true;
        break;
      case 102:
        if (t->counter != 16) break;
        t->a = EyeOffset().z;
        t->b = 10.0f;
        t->c = 10.0f;
        t->counter = 0;
        t->step = 103;
        break;
      case 103:
        LookOffset().y -= 1.0f;
        EyeOffset().z = t->a - t->b + t->c;
        t->c *= 0.9f;
        if (t->counter == 20) {
          t->counter = 0;
          t->step = 104;
        }
        break;
      case 104:
        if (t->counter != 10) break;
        t->counter = 0;
        t->step = 105;
        break;
      case 105: {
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
        t->step = 106;
        break;
      }
      case 106: {
        const float r = Host::RandomFloat();
        CurveCamPair(&Cam(), (r - 0.99f) * 10.0f * t->b + t->a);
        t->b *= 0.98f;
        break;
      }
      case 150:
        t->step = 151;
        again = true;
        break;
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
        again = true;
        break;
      case 152:
        EyeOffset().z -= 0.3f;
        Angles().x -= 20;
        Angles().y += 128;
        t->angle -= 16;
        EgoAngleStoreWith(&Cam(), t->angle);
        CurveCamPair(&Cam(), t->c);
        break;
      case 180:
        t->step = 181;
        again = true;
        break;
      case 181:
        LookOffset().y -= 0.7f;
        LookOffset().z -= 0.7f;
        Angles().x -= 1;
        Angles().y += 72;
        break;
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
        break;
      case 201:
        Angles().x -= 1;
        Angles().y += 72;
        break;
      case 400:
        CurveOrbitAngles(-12288, 4096, 0);
        CurveSetXyz(OrbitCentreNode.value, 0.0f, -14.0f, 0.0f);
        CurveSetXyz(EyeOffset(), 0.0f, 0.0f, -80.0f);
        CurveCamPair(&Cam(), 0.0f);
        CurveCamProjectionTo(&Cam(), 786.0f);
        CurveCamRoll(&Cam(), 0.0f, 0);
        Cam().lookInput = &CurveLookNode;
        t->step = 401;
        break;
      case 401:
        CurveCamFollowStart(&Cam());
        t->step = 402;
        again = true;
        break;
      case 402:
        if (CurveCamFollowStep(&Cam())) t->step = 403;
        break;
      case 410:
        OrbitFrameNode.order = 0;
        LookPointNode.matrix = &EgoRootMatrix;
        Host::VecCopy(&LookOffset(), &CurveLookNode.value);
        CurveCamProjectionTo(&Cam(), 786.0f);
        CurveOrbitAngles(-12288, 4096, 0);
        CurveSetXyz(OrbitCentreNode.value, 0.0f, -14.0f, 0.0f);
        CurveSetXyz(EyeOffset(), 0.0f, 0.0f, -40.0f);
        CurveCamPair(&Cam(), 0.0f);
        EgoAngleStoreWith(&Cam(), 0);
        t->step = 411;
        break;
      case 411:
        t->counter = 0;
        t->step = 412;
        again = true;
        break;
      case 412:
        EyeOffset().z -= 1.0f;
        if (t->counter == 40) t->step = 413;
        break;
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
        break;
      }
      case EgoProgramEnd:
        EgoNodeDetach(&Spell0155BlurNode);
        EgoNodeDetachStatic<&Spell0155CameraObject>();
        CurveTaskUnlink(t);
        return;
      default: break;
    }
  }
  CurveTick(t);
}
