// Effect 0177: a program at the caster holding two sounds, then a pair at
// every target 35 frames in: one at its middle that hits all targets, one
// at its top turned toward the caster; the caster plays two motions 40
// frames apart.
#include "effects/families/on_loaded/on_loaded.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 177, .start = OnLoadedStart::C, .soundEnd = 1};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppScale, ppp::pppColor, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppDrawMdl, ppp::pppDrawShape);
constexpr uint16_t kLifetimes[] = {50, 30, 40};
ON_LOADED_RESOURCES(kPrograms, 3, kLifetimes, PackageCounts({{2, 3}, {3, 3}, {6, 2}}));

constexpr int32_t kPairDelay = 35;

constexpr CommandItem kCasterItems[] = {{186, kCmdWaitMotion}, {187, 40}, {188, kCmdWaitMotion},
                                        {kCmdNoMotion, kCmdEndState0}};
constexpr SoundCueItem kCuesA[] = {{kCuePlayTracked, 1, 0, 256}, {kCuePlayTracked, 0, 0, 256}, {kCueEnd, 0, 0, 0}};

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit PppInstance InstanceA = {};
constinit SoundCueRecord CuesA = {};
// A pair for each of the 32 targets the host may name.
constinit PppInstance Middles[kMaxTargets] = {};
constinit PppInstance Tops[kMaxTargets] = {};

void Spell0177OnLoaded() {
  OnLoadedBindPrograms(Work);
  Vec4 c;
  const float f = CasterPlace(&c);
  PppInstanceCreate(&InstanceA, 0.04f, 0, 20);
  InstancePlace(&InstanceA, Vec4{c.x, c.y + 3.0f, c.z, 1.0f}, f);
  InstanceA.offset.z = -15.0f;
  InstanceCues(&InstanceA, &CuesA, kCuesA);
  const int n = Battle.targetCount < kMaxTargets ? Battle.targetCount : kMaxTargets;
  for (int i = 0; i < n; ++i) {
    void* target = BattleContextActorObject(i);
    Vec4 p;
    ActorMiddle(target, &p);
    PppInstanceCreateForm(&Middles[i], 0.15f, 1, kPairDelay, 0, &HitEventAll);
    InstancePlace(&Middles[i], p, InstanceFacing(target));
    PppInstance* top = PppInstanceCreate(&Tops[i], 0.36f, 2, kPairDelay);
    top->translation = Vec4{p.x, Host::ActorGetHeightY(target), p.z, 1.0f};
    top->angles.y = DirectionFacing(c.x - top->translation.x, c.z - top->translation.z);
    top->offset.z = -4.0f;
  }
  CommandListBind(kCasterItems);
  TaskStart(&EndWatchCommandList, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0177OnLoaded);
