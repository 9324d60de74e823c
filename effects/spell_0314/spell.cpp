// Effect 0314: a program in front of the caster's middle, six small ones
// that ride on a ring of points around bone 11 of the caster, and one at
// the first target 66 frames in that strikes all targets, while the caster
// plays one motion.
#include "effects/families/on_loaded/on_loaded.h"
#include "frame/fmath.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 314, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppColor, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppDrawMdl, ppp::pppDrawShape);
constexpr uint16_t kLifetimes[] = {40, 70, 60};
ON_LOADED_RESOURCES(kPrograms, 3, kLifetimes, PackageCounts({{2, 2}, {3, 3}, {6, 1}}));

constexpr int32_t kRingBone = 11;
constexpr int kRingPoints = 6;
// Points around the bone; 1620.0001 is the float just above 1620.
constexpr Vec4 kRingOffsets[kRingPoints] = {
    {140.0f, -700.0f, -1350.0f, 1.0f}, {1620.0001f, 200.0f, -2010.0f, 1.0f}, {2880.0f, 980.0f, -1070.0f, 1.0f},
    {140.0f, -700.0f, 1350.0f, 1.0f},  {1620.0001f, 200.0f, 2010.0f, 1.0f},  {2880.0f, 980.0f, 1070.0f, 1.0f}};

constexpr CommandItem kCasterItems[] = {{178, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};
constexpr SoundCueItem kCuesA[] = {{kCuePlayTracked, 0, 0, 256}, {kCueEnd, 0, 0, 0}};

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit PppInstance InstanceA = {};
constinit PppInstance InstanceB = {};
constinit PppInstance Ring[kRingPoints] = {};
constinit SoundCueRecord CuesA = {};

// Ring instance k (its target-index word) rides on ring point k.
void Spell0314BoneRing(PppInstance* p) {
  const int32_t k = p->userWord;
  if (k < 0 || k >= kRingPoints) return;
  Host::ActorGetBonePosition(Battle.casterObject, kRingBone, &kRingOffsets[k], &p->translation);
  p->translation.w = 1.0f;
}

void Spell0314OnLoaded() {
  OnLoadedBindPrograms(Work);
  Vec4 c, middle;
  const float f = CasterPlace(&c);
  Host::ActorGetPointPosition(Battle.casterObject, 6, &middle);
  PppInstanceCreate(&InstanceA, 0.17f, 1, 0);
  InstancePlace(&InstanceA, Vec4{c.x, middle.y + 7.0f, c.z, 1.0f}, f);
  InstanceA.offset.z = -70.0f;
  InstanceCues(&InstanceA, &CuesA, kCuesA);

  // Without a target there is nothing to strike.
  if (void* target = BattleContextActorObject(0)) {
    Vec4 p;
    ActorPlace(target, &p);
    p.y = Host::ActorGetHeightY(target) - 13.0f;
    PppInstanceCreateForm(&InstanceB, 0.15f, 0, 66, 0, &HitEventAll);
    InstancePlace(&InstanceB, p, WrapAngleOnce(f + kPi));
  }

  for (int k = 0; k < kRingPoints; ++k) {
    PppInstanceCreate(&Ring[k], 0.1f, 2, 0);
    Ring[k].userWord = k;
    Ring[k].angles.y = f;
    Ring[k].updateCallback = &Spell0314BoneRing;
  }
  CommandListBind(kCasterItems);
  TaskStart(&EndWatchCommandList, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0314OnLoaded);
