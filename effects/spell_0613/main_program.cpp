// Effect 0613's main program, which builds the graph and starts its first
// particle programs in its first call, and its curve program.
#include "effects/spell_0613/spell0613.h"
#include "frame/host_table.h"

constinit EgdBlur2 Spell0613BlurNode = {};
constinit EgoFlash Spell0613FlashNode = {};
constinit CurveAimTask Spell0613CurveTask = {};

namespace {

constinit EgoSe Sound2 = {};
constinit EgoSe Sound3 = {};
constinit EgoSe Sound5 = {};

void Scale(int32_t i, float w) { CurveVec(&CurveScale[i], Vec4{1.0f, 1.0f, 1.0f, w}); }

// The first call: steps 0 to 51.
void FirstCall() {
  CurveRelatedBuild();
  EgoBoneMatInit({&CasterBone114Node, &CameraRoot, EgoRootMatrix.position, &CasterFacingNode, EgoRootMatrix.scale});
  CasterBone114Node.actor = CasterChrNode.object;
  CasterBone114Node.bone = 114;
  EgoRtPos2Init(&BonePointA, &CameraRoot, &CasterBone114Node);
  BonePointA.offset = Vec4{-0.25f, 4.0f, -0.1f, 1.0f};
  CurveCurvesBuild();
  Spell0613CurveSpawn();
  Scale(1, 0.08f);
  CurveParticleMatrix(1, &BonePointA, &CurveScale[1]);
  Scale(2, 0.05f);
  CurveBonePoint(&Bone290Point, 290);
  CurveParticleMatrix(2, &Bone290Point, &CurveScale[2]);
  CurveBonePoint(&Bone252Point, 252);
  CurveParticleMatrix(3, &Bone252Point, &CurveScale[2]);
  // The colours alone: no pass is started, so nothing shows.
  EgoFlashInit<EgoFlashForm::HoldEnd>(&Spell0613FlashNode);
  Spell0613FlashNode.color = Vec4{255.0f, 255.0f, 255.0f, 128.0f};
  Spell0613FlashNode.endColor = Vec4{255.0f, 255.0f, 255.0f, 0.0f};
  Scale(5, 0.048f);
  CurveParticleMatrix(5, &BonePointA, &CurveScale[5]);
  CurveParticleStart(5, 10);
  CurveScale[2].value.w = 0.4f;
  CurveParticles[3].matrix.position = &BonePointA;
  Spell0613CurveTask.step = 10;
  Scale(6, 0.12f);
  CurveParticleMatrix(6, &GroupCentreNode, &CurveScale[6]);
  CurveParticleStart(6, 3);
  CurveMotion.step = 50;
  Host::ResourceItemInstall(7, 1, Host::ResourceGetItem(EgoPackage, 5, 0));
  CurveScale[1].value.w = 0.0385f;
  CurveParticleStart(1, 4);
  CurveSound(&Sound2, &EgoRootMatrix, &BonePointA, 2);
}

}  // namespace

void Spell0613MainProgram(EgoTaskContext* c) {
  CurveMainTask* t = static_cast<CurveMainTask*>(c->data);
  bool again = true;
  while (again) {
    again = false;
    switch (t->step) {
      case 0:
        FirstCall();
        t->counter = 0;
        t->step = 52;
        break;
      case 52:
        if (CurveScale[5].value.w > 0.03f) CurveScale[5].value.w -= 0.001f;
        if (t->counter < 67) break;
        CurveMainFollow(&Spell0613CurveTask, &Sound5, false);
        t->step = 53;
        break;
      case 53:
        if (!(CurvePointNode.flags & kEgoThLineDone)) break;
        CurveMainArrive(&Sound3, false);
        t->counter = 0;
        t->step = 62;
        break;
      case 62:
        if (t->counter < 8) break;
        CurveMainBlur(&Spell0613BlurNode);
        t->counter = 0;
        t->step = 63;
        break;
      case 63:
        if (t->counter < 30) break;
        CurveFlash(&Spell0613FlashNode, 0.0f, 128.0f, 30.0f);
        EgoLerpStart(&Spell0613FlashNode, 1.0f / 30.0f);
        t->step = 64;
        break;
      case 64:
        if (t->counter < 58) break;
        CurveParticleStop(5);
        t->step = 70;
        again = true;
        break;
      case 70:
        Host::CharacterSetState(CasterChrNode.character, 0);
        CurveCamera.step = 700;
        t->counter = 0;
        t->step = 71;
        break;
      case 71:
        if (t->counter < 1) break;
        CurveMainClear(&Spell0613BlurNode);
        t->step = 72;
        break;
      case 72: {
        if (t->counter < 2) break;
        CurveFlash(&Spell0613FlashNode, 128.0f, 0.0f, 10.0f);
        EgoLerpStart(&Spell0613FlashNode, 1.0f / 10.0f);
        Host::BattleHit(EgoCasterId, -5, 0);
        EgoBgVal& bg = EgoBgValStatic;
        bg.colourTarget.x = bg.colourTarget.y = bg.colourTarget.z = 1.0f;
        bg.backgroundTarget = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
        EgoBgValStart({&bg, 0, 0.02f, 1.0f});
        t->step = 73;
        break;
      }
      case 73:
        if (t->counter < 50) break;
        t->step = EgoProgramEnd;
        again = true;
        break;
      case EgoProgramEnd:
        CurveMotion.step = EgoProgramEnd;
        Spell0613CurveTask.step = EgoProgramEnd;
        CurveCamera.step = EgoProgramEnd;
        EgoNodeDetach(&RelatedChrNode);
        EgoChrRelease(&RelatedChrNode);
        CurveTaskUnlink(t);
        return;
      default: break;
    }
  }
  CurveTick(t);
}

void Spell0613CurveSpawn() {
  CurveAimTask& k = Spell0613CurveTask;
  EgoTaskInsert(&EgoSecondTaskList, &k, &Spell0613CurveProgram, &k);
  k.targetA = &CurveTargetA;
  k.targetB = &CurveTargetB;
  k.curveA = &CurveNodeA;
  k.curveB = &CurveNodeB;
  k.point = &CurvePointNode;
  k.frames = 0;
  k.step = 0;
  CurveAimSetup();
  CurveNodeA.flags |= kCurveReaim;
  CurveNodeB.flags |= kCurveReaim;
}

void Spell0613CurveProgram(EgoTaskContext* c) {
  CurveAimTask* t = static_cast<CurveAimTask*>(c->data);
  switch (t->step) {
    case 0:
      CurveAimSetup();
      t->step = 1;
      break;
    case 10:
      t->curveB->flags |= kCurveReaim;
      t->step = 11;
      break;
    case 11: t->step = 12; break;
    case 12:
      t->counter = 0;
      t->step = 13;
      break;
    case 13:
      if (t->counter < 5) break;
      t->step = 21;
      break;
    case 30:
    case 31:
      t->point->time += 4.0f;
      t->step = 31;
      break;
    case EgoProgramEnd: CurveTaskUnlink(t); return;
    default: break;
  }
  CurveTick(t);
}
