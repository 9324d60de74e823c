// Effect 0590: a small program above the caster that hits all targets 130
// frames after its 70-frame delay, and one that follows bone 151 of the
// caster every frame; each holds its sound while it plays.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 590, .start = OnLoadedStart::A, .loadFlag = 1};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColor,
                                        ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawShape);
constexpr uint16_t kLifetimes[] = {150, 110};
ON_LOADED_RESOURCES(kPrograms, 2, kLifetimes, PackageCounts({{2, 2}, {3, 2}, {6, 2}}));

constexpr int32_t kFollowedBone = 151;

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit CasterBonePair Pair = {};

constexpr CasterBoneForm kPair = {.scaleA = 0.2f,
                                  .liftA = -30.0f,
                                  .offsetA = {120.0f, 0.0f, 0.0f, 1.0f},
                                  .scaleB = 0.8f,
                                  .follow = &InstanceFollowCasterBoneOf<kFollowedBone>};

void Spell0590OnLoaded() {
  OnLoadedBindPrograms(Work);
  CasterAndBoneStart(kPair, &Pair);
  TaskStart(&EndWatchPpp, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0590OnLoaded);
