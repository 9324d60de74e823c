// A small effect on the standard Ego start, for the Ego runtime's tests.
//
// Its main program (counted in calls, the first call k = 1):
//   k = 1:  a matrix on bone 3 of the caster and the background node under
//           ScreenRoot;
//   k = 10: a sound at the bone with a delay of 2 (it plays at k = 12), the
//           particle program 0 at the bone, and the background dimmed to a
//           quarter in 8 frames;
//   k = 40: the background fades back in 4 frames and gives the host its
//           values back (k = 43);
//   k = 44: the sound node is taken away and the program ends.
// The effect ends once the particle program has ended too.
#include "ego/ego.h"
#include "frame/info_block.h"
#include "frame/overlay.h"
#include "frame/ppp_table.h"
#include "frame/resource_package.h"
#include "tests/common/ego_probe_frame.h"

namespace {

RESOURCE_PACKAGE(Package, PackageCounts({{6, 2}, {8, 1}}));
constexpr InfoBlockDesc kInfo{.number = {'9', '9', '9', '8'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);
PPP_TABLE(Programs, ppp::pppDummyFunc, ppp::pppAccele);
constinit EgoWorkBuffer<0x100000> Work = {};

struct ProbeTask : EgoProgramTask {
  int32_t calls;
  float time;
};
constinit ProbeTask EgoMainTask = {};

constinit EgoBoneMat BoneMatrix = {};
constinit EgoSe Sound = {};
constinit EgoNdPart Particle = {};

constexpr int32_t kBone = 3;

void ProbeProgram(EgoTaskContext* c) {
  ProbeTask* t = static_cast<ProbeTask*>(c->data);
  ++t->calls;
  t->time += EgoProgramTick;
  switch (t->step) {
    case 0:
      EgoBoneMatInit(&BoneMatrix);
      BoneMatrix.actor = Host::CharacterGetActor(EgoCasterId);
      BoneMatrix.bone = kBone;
      EgoBgValStatic.cls = &EgoBgValClass;
      EgoBgValInit({&EgoBgValStatic, &ScreenRoot});
      t->step = 10;
      break;
    case 10:
      if (t->calls < 10) break;
      EgoSeCreate(&Sound, &BoneMatrix, &EgoRootPosition, 1);
      Sound.delay = 2;
      Sound.flags = kEgoSeStartPending;
      EgoNdPartCreate(&Particle, &BoneMatrix, 0);
      EgoBgValStatic.colourTarget = Vec4{0.25f, 0.25f, 0.25f, 1.0f};
      EgoBgValStatic.backgroundTarget = Vec4{0.5f, 0.5f, 0.5f, 1.0f};
      EgoBgValFade(0.125f);
      t->step = 20;
      break;
    case 20:
      if (t->calls < 40) break;
      EgoBgValStatic.colourTarget = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
      EgoBgValStatic.backgroundTarget = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
      EgoBgValFadeOut(0.25f, 1.0f);
      t->step = 30;
      break;
    case 30:
      if (t->calls < 44) break;
      EgoNodeDetach(&Sound);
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
                                       .mainProgram = &ProbeProgram,
                                       .workBuffer = Work.work,
                                       .workSize = 0x100000,
                                       .clearProgramWords = 2};

}  // namespace

EGO_PROBE_OVERLAY_TABLE(kStart, InfoBlock)
