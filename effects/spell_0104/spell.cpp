// Effect 0104: one program on the first target that hits all targets 30
// frames in, at its launch point (large kinds) or at the launch point raised
// to the target's height, with two held sounds; the scene is tinted red
// until 69 frames after the start.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 104, .start = OnLoadedStart::C, .loadFlag = 1, .soundEnd = 1};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppSclMove, ppp::pppColor, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppDrawMdlTs);
constexpr uint16_t kLifetimes[] = {90};
ON_LOADED_RESOURCES(kPrograms, 1, kLifetimes, PackageCounts({{2, 1}, {3, 1}, {6, 2}}));

constexpr int32_t kHitFrame = 30;
constexpr int32_t kLaunchKinds[] = {4232, 4233, 4236, -1};
// Targets of these kinds take the caster's height instead.
constexpr int32_t kCasterHeightKinds[] = {4215, 4440, 4441, 4442, -1};

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit PppInstance Instance = {};
constinit SoundCueRecord Cues = {};
constinit SceneTint Tint = {};

constexpr SoundCueItem kCueList[] = {{kCuePlayTracked, 1, 0, 256}, {kCuePlayTracked, 0, 0, 256}, {kCueEnd, 0, 0, 0}};

// The reference points of the first target.
void Spell0104ReferencePoint(int32_t mode, Vec4* out) { ActorReferencePoint(0, out, mode); }

void Spell0104InstanceInit(PppInstance* p, PppInstanceRoutine timed) { PppInstanceInitForm(p, 0, kHitFrame, timed); }

void Spell0104OnLoaded() {
  OnLoadedBindPrograms(Work);
  // Without a target there is nothing to strike; the tint still plays.
  if (BattleContextActorObject(0) != nullptr) {
    const int32_t kind = Host::CharacterGetKind(BattleContextActorIndex(0));
    const int32_t mode = ListContains(kLaunchKinds, kind) ? kPoint17 : kPoint17AtHeight;
    PppInstanceCreateCustom(&Instance, 0.4f, &Spell0104InstanceInit, &HitEventAll);
    Vec4 base;
    Spell0104ReferencePoint(mode, &base);
    if (ListContains(kCasterHeightKinds, kind)) base.y = Host::ActorGetHeightY(Battle.casterObject);
    base.y -= 0.5f;
    InstancePlace(&Instance, base);
    InstanceCues(&Instance, &Cues, kCueList);
  }
  SceneTintStart(&Tint, 8, 0.33f, 16, 69, 0, 0.45f);
  Host::SceneFlagsSet(4);
  TaskStart(&EndWatchPpp, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0104OnLoaded);
