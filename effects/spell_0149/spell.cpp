// Effect 0149: a shot aimed from the caster's middle at the first target: a
// program at the caster turned along the aim, one at the target that hits
// all targets, one at the target's top turned back along the aim and one
// half-way; a sound at the caster after 16 frames; item 9.0 installed into
// table 7 twice, 25 and 48 frames in; the caster plays one motion.
#include "effects/families/on_loaded/on_loaded.h"
#include "frame/fmath.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 149, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppScale, ppp::pppColor,
                                        ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl, ppp::pppDrawShape);
constexpr uint16_t kLifetimes[] = {40, 30, 35, 45};
ON_LOADED_RESOURCES(kPrograms, 4, kLifetimes, PackageCounts({{2, 4}, {3, 4}, {6, 2}, {9, 1}}));

// The larger work buffer of its programs.
constexpr int32_t kWorkSize = 0x80000;
constexpr int32_t kInstallTable = 7;
constexpr int32_t kFirstInstall = 25;
constexpr int32_t kSecondInstall = 48;

constexpr CommandItem kCasterItems[] = {{178, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};
constexpr SoundCueItem kFollowCues[] = {{kCueWait, 16, 0, 0}, {kCuePlay, 0, 64, 256}, {kCueEnd, 0, 0, 0}};

constinit OnLoadedWork<kWorkSize> Work = {};
constinit PppInstance InstanceA = {};
constinit PppInstance InstanceB = {};
constinit PppInstance InstanceC = {};
constinit PppInstance InstanceD = {};
constinit SoundCueRecord CuesB = {};
constinit int32_t InstallCountdown[2] = {};

void InstallItem(int32_t slot) {
  Host::ResourceItemInstall(kInstallTable, slot, Host::ResourceGetItem(ThisEffect.package, 9, 0));
}

void Spell0149EndWatch(TaskNode* node) {
  for (int32_t slot = 0; slot < 2; ++slot) {
    if (InstallCountdown[slot] <= 0) continue;
    InstallCountdown[slot] -= 1;
    if (InstallCountdown[slot] == 0) InstallItem(slot);
  }
  if (OnLoadedListAndProgramsDone() == 1) OnLoadedCountdown(node);
}

void Spell0149OnLoaded() {
  OnLoadedBindPrograms(Work);
  PppInstanceCreate(&InstanceA, 0.06f, 3, 38);
  Vec4 a;
  ActorMiddle(Battle.casterObject, &a);
  InstancePlace(&InstanceA, a);
  // Without a target there is nothing to aim at: only A, the sound and the
  // list play.
  if (void* target = BattleContextActorObject(0)) {
    Vec4 t, t6;
    ActorPlace(target, &t);
    Host::ActorGetPointPosition(target, 6, &t6);
    const float dx = t.x - a.x, dy = t6.y - a.y, dz = t.z - a.z;
    const float pitch = FAtan2(dy, FSqrt(dx * dx + dz * dz));
    const float heading = DirectionFacing(dx, dz);
    InstanceA.angles.x = pitch;
    InstanceA.angles.y = heading;
    InstanceA.offset.z = -8.0f;

    PppInstanceCreateForm(&InstanceB, 0.06f, 2, 48, 2, &HitEventAll);
    InstancePlace(&InstanceB, Vec4{t.x, t6.y, t.z, 1.0f}, heading);
    InstanceB.angles.x = WrapAngleOnce(pitch + kPi);
    InstanceB.offset.z = -10.0f;
    InstanceCues(&InstanceB, &CuesB, kHeldSoundCues[1]);

    PppInstanceCreate(&InstanceC, 0.04f, 0, 48);
    InstancePlace(&InstanceC, Vec4{t.x, Host::ActorGetHeightY(target) - 12.0f, t.z, 1.0f},
                  WrapAngleOnce(heading + kPi));
    InstanceC.angles.x = kHalfPi;
    InstanceC.offset.y = -15.0f;

    PppInstanceCreate(&InstanceD, 0.04f, 1, 43);
    InstanceD.angles.x = pitch;
    InstanceD.angles.y = heading;
    Host::VecLerp(&InstanceD.translation, &InstanceA.translation, &InstanceB.translation, 0.5f);
  }
  FollowTaskStart(kFollowCues);
  Follow.targetPosition = kCasterPosition;
  CommandListBind(kCasterItems);
  InstallCountdown[0] = kFirstInstall;
  InstallCountdown[1] = kSecondInstall;
  TaskStart(&Spell0149EndWatch, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0149OnLoaded);
