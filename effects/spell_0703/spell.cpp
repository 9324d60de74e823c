// Effect 0703: the actor-copy fade on the first target with program 0.
#include "effects/families/self_contained/actor_copy_fade.h"
#include "effects/families/timed_table/timed_resources.h"
#include "frame/info_block.h"
#include "fxlib/effect.h"
#include "fxlib/frame_driven.h"

namespace {

// Plays the shared actor-copy fade with this effect's own package and routine table. Start passes
// both on with the program index, calc goes straight to the shared routine, draw through a thin
// wrapper, and the end entry is instantiated on CopyFadeRecord, the fade's record.
constexpr InfoBlockDesc kInfo = InfoBlockOf(703);
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

TIMED_RESOURCES(Resources, PackageCounts({{6, 1}}),
                MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppPoint, ppp::pppMatrixXYZ, ppp::pppDrawShape),
                3, nullptr);

// The first of the three programs declared above; valid values run from 0 to 2.
constexpr int32_t kProgram = 0;

int Spell0703Start(EffectHandle handle) {
  return ActorCopyFadeStart(handle, kProgram, &Resources.package, Resources.table.entry);
}
int Spell0703Draw() { return ActorCopyFadeDraw(); }

}  // namespace

constinit EffectDescription ThisEffect = {&Resources.package, Resources.table.entry, nullptr, kSoloManagerSize};

EFFECT_OVERLAY_TABLE(MakeOverlayTable(kSoloGroupWithEnd,
                                      {.start = &Spell0703Start,
                                       .end = &StaticInstanceEnd<&CopyFadeRecord>,
                                       .calc = &ActorCopyFadeCalc,
                                       .draw = &Spell0703Draw},
                                      &InfoBlock));
