// Effect 0233: one strike per target, 15 frames apart, at the target's x and
// z and at its chest height lowered by half its scaled height (then 3 units
// down), with its hit 20 frames into the strike and a placed sound.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 233, .start = OnLoadedStart::A, .loadFlag = 1, .soundEnd = 0};

ON_LOADED_STRIKE_MEMBER(kPppWorkSize, 36, PackageCounts({{2, 1}, {3, 1}, {6, 1}}),
                        MakePppTable(ppp::pppMove, ppp::pppColMove, ppp::pppScale, ppp::pppMatrixXYZ,
                                     ppp::pppDrawMatrix, ppp::pppKeShpTail));

constexpr int32_t kPointChest = 6;

void Spell0233Place(PppInstance* p, void* actor, int target) {
  Vec4 base;
  ActorPlace(actor, &base);
  Vec4 chest = base;
  Host::ActorGetPointPosition(actor, kPointChest, &chest);
  base.y = chest.y - 0.5f * ActorScaledHeight(target);
  base.y += 3.0f;
  InstancePlace(p, base);
}

constexpr StrikeForm kStrike = {.scale = 0.15f, .hit = 20, .place = &Spell0233Place};

}  // namespace

ON_LOADED_STRIKE_EFFECT(kForms, kStrike);
