// Effect 0106: the darkened stage filled with one burst: a second burst at
// the centre of the targets with two more sounds and a flash, the hit
// reported once on all targets, then the stage restored. While the party is
// fading and hidden the host is asked to draw its actors every call.
#include "effects/families/dark_stage/dark_stage.h"
#include "frame/host_table.h"
#include "frame/overlay.h"

namespace {

struct MainRecord : EgoStepTask {
  int32_t drawFlag;
};
constinit MainRecord Main = {};

struct OwnNodes {
  EgoOfsVec burstPoint;  // the centre point, offset (0, -10, 0)
  EgoNdPart program0;
  EgoSe sound2, sound1, sound3;
};
constinit OwnNodes N = {};

using Then = EgoStepThen;

void Setup(MainRecord& m) {
  DarkStageSetup(0.0f);
  m.drawFlag = 0;
}

// The stage darkens; the actors are drawn from here on.
void Darken(MainRecord& m) {
  DarkStageDarken();
  m.drawFlag = 1;
}

// The burst at the centre point moved by (0, -10, 0), with sound 2.
void Burst(MainRecord&) {
  N.burstPoint.cls = &EgoOfsVecClass;
  EgoOfsVecInit(&N.burstPoint, &DarkStageNodes.centre);
  N.burstPoint.offset[0] = 0.0f;
  N.burstPoint.offset[1] = -10.0f;
  N.burstPoint.offset[2] = 0.0f;
  DarkStageBurst(&N.burstPoint);
  DarkStageBurstSound(&N.sound2, 2);
}

// The second burst: sounds 1 and 3, program 0 on the burst frame, the flash.
void SecondBurst(MainRecord&) {
  DarkStage& d = DarkStageNodes;
  DarkStageBurstSound(&N.sound1, 1);
  DarkStageBurstSound(&N.sound3, 3);
  N.program0.cls = &EgoNdPartClass;
  EgoNdPartInit({&N.program0, &ScreenRoot, &d.burstFrame, EgoProgramSet, &EgoPppManager, 0});
  DarkStageFlashColours();
  EgoLerpStart(&d.flash, 0.05f);
}

void Hit(MainRecord&) { Host::BattleHit(EgoCasterId, -5, 0); }

void Restore(MainRecord& m) {
  DarkStageRestore();
  m.drawFlag = 0;
}

constexpr EgoStep<MainRecord> kMainSteps[] = {
    {.step = 0, .run = Setup, .next = 10, .then = Then::SameCall},
    {.step = 10, .next = 40, .then = Then::SameCall},
    // The stage darkens.
    DarkStageOpeningRow<MainRecord>(40, 41),
    DarkStageDarkenRow<MainRecord>(41, 42, Darken),
    DarkStageHideRow<MainRecord>(42, 20),
    // The bursts and the hit.
    {.step = 20, .run = Burst, .restart = true, .next = 21},
    {.step = 21, .calls = 122, .next = 30, .then = Then::SameCall},
    {.step = 30, .run = SecondBurst, .restart = true, .next = 31},
    {.step = 31, .calls = 90, .run = Hit, .restart = true, .next = 51},  // through step 50
    // The stage is given back.
    {.step = 51, .calls = 15, .run = EgoStepDo<DarkStageShowParty>, .restart = true, .next = 52},
    {.step = 52, .calls = 15, .run = Restore, .next = EgoProgramEnd, .then = Then::SameCall},
    {.step = EgoProgramEnd, .then = Then::Finish},
};

// While the party is fading and hidden the host draws the actors every call.
void Spell0106MainProgram(EgoTaskContext*) {
  if (EgoStepsRun<kMainSteps>(Main)) EgoTaskUnlink(&Main);
  if (Main.drawFlag != 0) Host::ActorDrawBegin();
}

constexpr ego_member::Row kRow = {.number = 106, .pairs = 3, .sounds = 4, .programs = 3};
EGO_MEMBER_PARTS(kRow, ego_member::kShapePrograms);

}  // namespace

EGO_MEMBER_SCENE_OVERLAY(kRow, &Main, &Spell0106MainProgram);
