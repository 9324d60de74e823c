// Effect 0470: a large program high above the caster that hits all targets
// 130 frames after its 70-frame delay, and one that follows bone 153 of the
// caster every frame; each holds its sound while it plays.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 470, .start = OnLoadedStart::A, .loadFlag = 1};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColor,
                                        ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kLifetimes[] = {160, 120};
ON_LOADED_RESOURCES(kPrograms, 2, kLifetimes, PackageCounts({{2, 2}, {3, 2}, {6, 2}}));

constexpr int32_t kFollowedBone = 153;

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit CasterBonePair Pair = {};

constexpr CasterBoneForm kPair = {.scaleA = 1.2f,
                                  .liftA = 150.0f,
                                  .offsetA = {-400.0f, 0.0f, 200.0f, 1.0f},
                                  .scaleB = 2.0f,
                                  .follow = &InstanceFollowCasterBoneOf<kFollowedBone>};

void Spell0470OnLoaded() {
  OnLoadedBindPrograms(Work);
  CasterAndBoneStart(kPair, &Pair);
  TaskStart(&EndWatchPpp, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0470OnLoaded);
