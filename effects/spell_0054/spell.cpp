// Effect 0054: a program at the caster with a sound played once, and 20
// frames later one at the first target; no hit.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 54, .start = OnLoadedStart::A, .loadFlag = 1};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppScale, ppp::pppColor, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppDrawShape);
constexpr uint16_t kLifetimes[] = {50, 40};
ON_LOADED_RESOURCES(kPrograms, 2, kLifetimes, PackageCounts({{2, 2}, {3, 2}, {6, 1}}));

// The larger work buffer of its programs.
constexpr int32_t kWorkSize = 0x60000;
constexpr float kScale = 0.05f;
constexpr float kLift = -12.0f;
constexpr int32_t kSecondDelay = 20;

constexpr SoundCueItem kCues[] = {{kCuePlay, 0, 64, 256}, {kCueEnd, 0, 0, 0}};

constinit OnLoadedWork<kWorkSize> Work = {};
constinit PppInstance InstanceA = {};
constinit PppInstance InstanceB = {};
constinit SoundCueRecord CuesA = {};

void Spell0054OnLoaded() {
  OnLoadedBindPrograms(Work);
  Vec4 c;
  CasterPlace(&c);
  PppInstanceCreate(&InstanceA, kScale, 0, 0);
  InstancePlace(&InstanceA, Vec4{c.x, c.y + kLift, c.z, 1.0f});
  InstanceCues(&InstanceA, &CuesA, kCues);
  if (void* target = BattleContextActorObject(0)) {
    Vec4 t;
    ActorPlace(target, &t);
    PppInstanceCreate(&InstanceB, kScale, 1, kSecondDelay);
    InstancePlace(&InstanceB, Vec4{t.x, t.y + kLift, t.z, 1.0f});
  }
  TaskStart(&EndWatchPpp, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0054OnLoaded);
