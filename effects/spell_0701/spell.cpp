// Effect 0701: the actor-copy fade on the first target with program 2.
#include "effects/families/self_contained/actor_copy_fade.h"
#include "effects/families/timed_table/timed_resources.h"
#include "frame/info_block.h"
#include "fxlib/effect.h"
#include "fxlib/frame_driven.h"

namespace {

// Hands a program index, the package and the routine table to the shared actor-copy fade, which
// does the work in its own start, calc and draw routines. The fade's state lives in
// CopyFadeRecord, which the end entry names as its template argument.
constexpr InfoBlockDesc kInfo = InfoBlockOf(701);
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

TIMED_RESOURCES(Resources, PackageCounts({{6, 1}}),
                MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppPoint, ppp::pppMatrixXYZ, ppp::pppDrawShape),
                3, nullptr);

// Indexes the three programs declared above, so it must stay between 0 and 2.
constexpr int32_t kProgram = 2;

int Spell0701Start(EffectHandle handle) {
  return ActorCopyFadeStart(handle, kProgram, &Resources.package, Resources.table.entry);
}
int Spell0701Draw() { return ActorCopyFadeDraw(); }

}  // namespace

constinit EffectDescription ThisEffect = {&Resources.package, Resources.table.entry, nullptr, kSoloManagerSize};

EFFECT_OVERLAY_TABLE(MakeOverlayTable(kSoloGroupWithEnd,
                                      {.start = &Spell0701Start,
                                       .end = &StaticInstanceEnd<&CopyFadeRecord>,
                                       .calc = &ActorCopyFadeCalc,
                                       .draw = &Spell0701Draw},
                                      &InfoBlock));
