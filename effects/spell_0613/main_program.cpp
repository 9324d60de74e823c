// Effect 0613's main program, which builds the graph and starts its first
// particle programs in its first call, and its curve program.
#include "effects/spell_0613/spell0613.h"
#include "frame/host_table.h"

// Drives the effect's main timeline. Step 0 does the work of the early steps in one call, building
// the nodes, spawning the curve task and starting three particle programs, and then jumps to step
// 52. From there CurveMainLate runs the timeline with the nodes, sounds and callbacks listed in
// kLate. The main and curve programs are separate tasks, and the main one steers the other by
// writing Spell0613CurveTask.step.
constinit EgdBlur2 Spell0613BlurNode = {};
constinit EgoFlash Spell0613FlashNode = {};
constinit CurveAimTask Spell0613CurveTask = {};

namespace {

constinit EgoSe Sound2 = {};
constinit EgoSe Sound3 = {};
constinit EgoSe Sound5 = {};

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
  EgoScaleCreate(&CurveScale[1], 0.08f);
  CurveParticleMatrix(1, &BonePointA, &CurveScale[1]);
  EgoScaleCreate(&CurveScale[2], 0.05f);
  CurveBonePoint(&Bone290Point, 290);
  CurveParticleMatrix(2, &Bone290Point, &CurveScale[2]);
  CurveBonePoint(&Bone252Point, 252);
  // Slots 2 and 3 are given the same scale node, so CurveScale[2] cannot be changed for one of
  // them alone.
  CurveParticleMatrix(3, &Bone252Point, &CurveScale[2]);
  // The colours alone: no pass is started, so nothing shows.
  EgoFlashInit<EgoFlashForm::HoldEnd>(&Spell0613FlashNode);
  Spell0613FlashNode.color = Vec4{255.0f, 255.0f, 255.0f, 128.0f};
  Spell0613FlashNode.endColor = Vec4{255.0f, 255.0f, 255.0f, 0.0f};
  EgoScaleCreate(&CurveScale[5], 0.048f);
  CurveParticleMatrix(5, &BonePointA, &CurveScale[5]);
  // The first number is the slot, the second the program: slot 5 runs program 10, and further down
  // slot 6 runs program 3 and slot 1 program 4.
  CurveParticleStart(5, 10);
  CurveScale[2].value.w = 0.4f;
  // Moves slot 3 from Bone252Point, on which its matrix was built above, to the point on bone 114.
  CurveParticles[3].matrix.position = &BonePointA;
  Spell0613CurveTask.step = 10;
  EgoScaleCreate(&CurveScale[6], 0.12f);
  CurveParticleMatrix(6, &GroupCentreNode, &CurveScale[6]);
  CurveParticleStart(6, 3);
  CurveMotion.step = 50;
  Host::ResourceItemInstall(7, 1, Host::ResourceGetItem(EgoPackage, 5, 0));
  // Written before slot 1 starts, so program 4 begins with this value and not with the one left by
  // the creation with 0.08.
  CurveScale[1].value.w = 0.0385f;
  CurveParticleStart(1, 4);
  EgoSeCreateStarted(&Sound2, &EgoRootMatrix, &BonePointA, 2);
}

void StopSparks() { CurveParticleStop(5); }
void CasterAtRest() { Host::CharacterSetState(CasterChrNode.character, 0); }
// The one hit on all targets; the screen values go back.
void HitAll() {
  Host::BattleHit(EgoCasterId, -5, 0);
  // The same static object that the camera program's SetUp set to 0.5; these targets of 1.0 undo
  // that dimming.
  EgoBgVal& bg = EgoBgValStatic;
  bg.colourTarget.x = bg.colourTarget.y = bg.colourTarget.z = 1.0f;
  bg.backgroundTarget = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
  EgoBgValStart({&bg, 0, 0.02f, 1.0f});
}

constexpr CurveMainForm kLate = {
    .curve = &Spell0613CurveTask,
    .sound5 = &Sound5,
    .sound3 = &Sound3,
    .blur = &Spell0613BlurNode,
    .flash = &Spell0613FlashNode,
    .restart = false,
    .atStep64 = &StopSparks,
    .atStep70 = &CasterAtRest,
    .atStep72 = &HitAll,
    .endWait = 50,
};

}  // namespace

namespace {
CurveStep Spell0613MainStep(CurveMainTask* t) {
  switch (t->step) {
    case 0:
      FirstCall();
      t->counter = 0;
      t->step = 52;
      return CurveStep::Stay;
    case EgoProgramEnd:
      // CurveMainEnd is handed the main task only, so the curve task gets its end step here.
      Spell0613CurveTask.step = EgoProgramEnd;
      return CurveMainEnd(t);
    default:
      return CurveMainLate(t, kLate) ? CurveStep::Again : CurveStep::Stay;
  }
}
}  // namespace

void Spell0613MainProgram(EgoTaskContext* c) { CurveRun<CurveMainTask, &Spell0613MainStep>(c); }

void Spell0613CurveSpawn() {
  CurveAimSpawn(&Spell0613CurveTask, &Spell0613CurveProgram);
  CurveAimSetup();
  // Or'd in after CurveAimSetup, which keeps the nodes' other flag bits and leaves the set-up no
  // chance to overwrite this one.
  CurveNodeA.flags |= kCurveReaim;
  CurveNodeB.flags |= kCurveReaim;
}

void Spell0613CurveProgram(EgoTaskContext* c) { CurveAimProgram<kSpell0613CurveAim>(c); }
