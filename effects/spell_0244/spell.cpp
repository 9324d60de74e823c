// Effect 0244: two programs at one fixed place of the scene, each on a
// particle-program manager of its own with its own program set and table:
// the first at once, the second 140 frames later, turned a quarter turn.
// The effect ends once neither manager has a live instance; it reads no
// battle context and plays no sound.
#include "effects/families/on_loaded/on_loaded.h"
#include "frame/fmath.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 244, .start = OnLoadedStart::B};

// Item 8.0 binds the first table, item 8.1 the second.
constexpr auto kPrograms1 = MakePppTable(ppp::pppMove, ppp::pppScale, ppp::pppColor, ppp::pppMatrixXYZ,
                                         ppp::pppDrawMatrix, ppp::pppDrawShape);
constexpr auto kPrograms2 = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppScale, ppp::pppColor,
                                         ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kLifetimes1[] = {160};
constexpr uint16_t kLifetimes2[] = {90};
constinit auto Programs = FULL_PPP_TABLE(kPrograms1);
constinit auto Programs2 = FULL_PPP_TABLE(kPrograms2);
constexpr program_set::Plan kSets[] = {program_set::PlanOf(kPrograms1, 1, kLifetimes1),
                                       program_set::PlanOf(kPrograms2, 1, kLifetimes2)};
constexpr PackageComposition kItems = program_set::WithProgramSets(PackageCounts({{2, 2}, {3, 2}}), kSets, 2);
constinit ResourcePackageImage<PackageSize(kItems)> Package =
    program_set::BuildPackage<PackageSize(kItems)>(kItems, kSets, 2);

constexpr int32_t kWorkSize = 0x80000;
constexpr int32_t kSecondDelay = 140;
constexpr Vec4 kPlace = {-90.0f, -159.3f, 566.0f, 1.0f};

constinit OnLoadedWork<kWorkSize> Work = {};
constinit OnLoadedWork<kWorkSize> Work2 = {};
constinit PppManager Manager2 = {};
constinit PppInstance Instance1 = {};
constinit PppInstance Instance2 = {};

// Program 0 of the manager's set on its own list.
PppInstance* Spell0244InstanceCreate(PppManager* manager, PppInstance* p, float scale, int32_t delay) {
  return PppInstanceCreateIn(manager, p, scale, 0, delay);
}

// Both managers are stepped on every frame.
void Spell0244EndWatch(TaskNode* node) {
  const int r1 = PppUpdateList(&EffectPppManager, Work.stepArea);
  const int r2 = PppUpdateList(&Manager2, Work2.stepArea);
  if (r1 == 1 && r2 == 1) OnLoadedCountdown(node);
}

void Spell0244OnLoaded() {
  OnLoadedBindPrograms(Work);
  Spell0244InstanceCreate(&EffectPppManager, &Instance1, 0.01f, 0);
  InstancePlace(&Instance1, kPlace);

  Manager2.programSet = Host::ResourceGetItem(ThisEffect.package, 8, 1);
  PppManagerSetupOn(&Manager2, Programs2.entry, Work2.buffer, kWorkSize);
  Spell0244InstanceCreate(&Manager2, &Instance2, 0.09f, kSecondDelay);
  InstancePlace(&Instance2, kPlace, -kHalfPi);

  TaskStart(&Spell0244EndWatch, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0244OnLoaded);
