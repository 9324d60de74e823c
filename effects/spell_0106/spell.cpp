// Effect 0106: the darkened stage filled with one burst: a second burst at
// the centre of the targets with two more sounds and a flash, the hit
// reported once on all targets, then the stage restored. While the party is
// fading and hidden the host is asked to draw its actors every call.
#include "effects/families/dark_stage/dark_stage.h"
#include "frame/host_table.h"
#include "frame/overlay.h"

namespace {

struct MainRecord : EgoProgramTask {
  int32_t counter;
  int32_t drawFlag;
};
constinit MainRecord Main = {};

struct OwnNodes {
  EgoOfsVec burstPoint;  // the centre point, offset (0, -10, 0)
  EgoNdPart program0;
  EgoSe sound2, sound1, sound3;
};
constinit OwnNodes N = {};

using ego_member::Unlink;

void Spell0106MainProgram(EgoTaskContext* c) {
  MainRecord* m = static_cast<MainRecord*>(c->data);
  DarkStage& d = DarkStageNodes;
  for (bool again = true; again;) {
    again = false;
    switch (m->step) {
      case 0:
        DarkStageSetup(0.0f);
        m->drawFlag = 0;
        m->step = 10;
        again = true;
        break;
      case 10:
        m->step = 40;
        again = true;
        break;
      case 40:
        DarkStageOpening();
        m->step = 41;
        m->counter = 0;
        break;
      case 41:
        if (m->counter < 10) break;
        DarkStageDarken();
        m->drawFlag = 1;
        m->step = 42;
        m->counter = 0;
        break;
      case 42:
        if (m->counter == 1) DarkStageDrawMode(1);
        if (m->counter < 40) break;
        DarkStageHideParty();
        m->step = 20;
        again = true;
        break;
      case 20:
        N.burstPoint.cls = &EgoOfsVecClass;
        EgoOfsVecInit(&N.burstPoint, &d.centre);
        N.burstPoint.offset[0] = 0.0f;
        N.burstPoint.offset[1] = -10.0f;
        N.burstPoint.offset[2] = 0.0f;
        DarkStageBurst(&N.burstPoint);
        DarkStageBurstSound(&N.sound2, 2);
        m->step = 21;
        m->counter = 0;
        break;
      case 21:
        if (m->counter < 122) break;
        m->step = 30;
        again = true;
        break;
      case 30:
        DarkStageBurstSound(&N.sound1, 1);
        DarkStageBurstSound(&N.sound3, 3);
        N.program0.cls = &EgoNdPartClass;
        EgoNdPartInit({&N.program0, &ScreenRoot, &d.burstFrame, EgoProgramSet, &EgoPppManager, 0});
        DarkStageFlashColours();
        EgoLerpStart(&d.flash, 0.05f);
        m->step = 31;
        m->counter = 0;
        break;
      case 31:
        if (m->counter < 90) break;
        Host::BattleHit(EgoCasterId, -5, 0);
        m->step = 51;  // through step 50
        m->counter = 0;
        break;
      case 51:
        if (m->counter < 15) break;
        DarkStageShowParty();
        m->step = 52;
        m->counter = 0;
        break;
      case 52:
        if (m->counter < 15) break;
        DarkStageRestore();
        m->drawFlag = 0;
        m->step = EgoProgramEnd;
        again = true;
        break;
      case EgoProgramEnd:
        Unlink(m);
        break;
      default:
        break;
    }
  }
  if (m->drawFlag != 0) Host::ActorDrawBegin();
  m->counter += 1;
}

constexpr ego_member::Row kRow = {.number = 106, .pairs = 3, .sounds = 4, .programs = 3};
EGO_MEMBER_PARTS(kRow, ego_member::kShapePrograms);
constinit EgoWorkBuffer<0x100000> Work = {};

constexpr EgoStartForm Start() {
  EgoStartForm f = ego_member::StartForm(&Resources.package, Resources.table.entry, &Main, &Spell0106MainProgram,
                                         Work.work, 0x100000, 0);
  f.sceneNotify = true;
  return f;
}
constinit const EgoStartForm kStart = Start();

}  // namespace

EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G6,
                                      {.start = &EgoStandardStart<kStart>, .end = &EgoStandardEnd,
                                       .calc = &EgoLoadGate<>, .draw = &EgoFrameRoutine<>},
                                      &InfoBlock));
