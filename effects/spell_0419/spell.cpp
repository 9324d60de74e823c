// Effect 0419: the caster charges to a point one body width short of the
// first target while it turns red and sheds particles from random bones; the
// screen dims to half. Shortly before it arrives the caster is hidden and
// its state changed, a white flash fades out over 20 frames and a program at
// the arrival point hits all targets, followed by a positional sound; then
// the screen colour comes back.
//
// Frames counted from the set-up, n = a third of the charge's length: the
// charge on 10 to 9 + n, the caster hidden on n + 5, the hit on n + 6.
#include "effects/families/on_loaded/on_loaded.h"
#include "frame/fmath.h"
#include "fxlib/character_path.h"
#include "fxlib/particle_pool.h"
#include "fxlib/sprites.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 419, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppScale, ppp::pppColor,
                                        ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kLifetimes[] = {40};
ON_LOADED_RESOURCES(kPrograms, 1, kLifetimes, PackageCounts({{2, 1}, {3, 1}, {6, 1}, {9, 2}}));

constexpr int32_t kParticles = 256;
constexpr float kChargeSpeed = 3.0f;  // units per frame
constexpr int32_t kHideLead = 5;      // frames from the set-up to the hiding, beyond n

constexpr CommandItem kCasterItems[] = {{80, kCmdWaitMotion}, {81, kCmdRepeat}};
constexpr SoundCueItem kCues[] = {{kCuePlayTracked, 0, 0, 256}, {kCueEnd, 0, 0, 0}};

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit CharacterPathRecord Charge = {};
constinit PppInstance Burst = {};
constinit SoundCueRecord BurstCues = {};
constinit SceneTint Tint = {};
constinit RgbaFadeTaskRecord Flash = {};
constinit int32_t HideCountdown = 0;
constinit ParticleRecord Particles[kParticles] = {};

void Spell0419ItemInstall(PppInstance* p) {
  Host::ResourceItemInstall(7, 0, Host::ResourceGetItem(&Package, 9, 1));
  p->updateCallback = nullptr;
}

void Spell0419BoneParticles(TaskNode* node) {
  if (HideCountdown <= 0) {
    TaskFree(node);
    return;
  }
  for (int k = 0; k < 2; ++k) {
    ParticleRecord* d = ParticleAlloc();
    if (d == nullptr) return;
    d->anim = SpriteAnimState{
        static_cast<int32_t>(reinterpret_cast<uintptr_t>(Host::ResourceGetItem(&Package, 9, 0))), 1, -1,
        kSpriteTimerStep};
    Host::ActorGetBonePosition(Battle.casterObject, rand() % 155 + 2, nullptr, &d->position);
    d->position.w = 1.0f;
    d->velocity[0] = (Host::RandomFloat() - 1.5f) * 0.5f;
    d->velocity[1] = (Host::RandomFloat() - 1.0f) * 0.4f;
    d->velocity[2] = (Host::RandomFloat() - 1.5f) * 0.5f;
    d->spin = Host::RandomFloatScaled(kPi);
    d->acceleration[0] = 0.0f;
    d->acceleration[1] = -0.02f;
    d->acceleration[2] = 0.0f;
    d->drag = 1.0f;
    d->baseScale = (Host::RandomFloatUpTo(0.9f) + 0.1f) * 0.1f;
    d->lifetime = 32;
    d->colorFrames = 32;
    const uint8_t from[4] = {0xd0, 0x70, 0x20, 0x80};
    for (int c = 0; c < 4; ++c) d->colorFrom[c] = d->colorTo[c] = from[c];
    d->colorTo[3] = 0;
  }
}

void Spell0419EndWatch(TaskNode* node) {
  if (HideCountdown > 0 && --HideCountdown == 0) {
    PositionSetVisible(kCasterPosition, 0);
    Host::ActorSetColorScale(Battle.casterObject, 1.0f, 1.0f, 1.0f, 1);
    if (Charge.listState.mode == kCmdCharacter) Host::CharacterSetState(Battle.caster, 1);
    Charge.listState.ended = 1;
  }
  const int p = PppUpdateAll();
  if (p == 1 && (Charge.flags & kPathDone) != 0 && SceneTintDone(&Tint) == 1) OnLoadedCountdown(node);
  ParticlePoolRestoreModels();
}

void Spell0419OnLoaded() {
  OnLoadedBindPrograms(Work);
  Vec4 c;
  ActorPlace(Battle.casterObject, &c);
  // Without a target the caster charges on the spot.
  Vec4 d = c;
  if (void* target = BattleContextActorObject(0)) {
    Vec4 t;
    ActorPlace(target, &t);
    t.y = c.y;
    const float heading = DirectionFacing(t.x - c.x, t.z - c.z);
    const float width = BattleBodyWidth(0);
    Mat4 turn;
    Host::MatIdentity(&turn);
    Host::MatRotateX(&turn, &turn, 0.0f);
    Host::MatRotateY(&turn, &turn, heading);
    const Vec4 along = {0.0f, 0.0f, width, 1.0f};
    Vec4 v;
    Host::VecTransform(&v, &turn, &along);
    Host::VecAdd(&d, &t, &v);
    d.w = 1.0f;
  }
  const float dx = c.x - d.x, dy = c.y - d.y, dz = c.z - d.z;
  const int32_t n = static_cast<int32_t>(FSqrt(dx * dx + dy * dy + dz * dz) / kChargeSpeed);

  PppInstance* b = StrikeCreate(&Burst, 0.07f, 0, n + 3, 2, &HitEventAll);
  InstancePlace(b, Vec4{d.x, Host::ActorGetHeightY(Battle.casterObject) - 20.0f, d.z, 1.0f},
                InstanceFacing(Battle.casterObject));
  b->updateCallback = &Spell0419ItemInstall;
  InstanceCues(b, &BurstCues, kCues);

  ActorMove(&Charge, kCasterPosition, &d, 0.25f, 0.7f, 1.0f, n);
  CommandListStartActor(kCasterPosition, &Charge.listState, kCasterItems);
  Charge.delay = 9;
  Charge.flags |= kPathStepListInDelay;
  Host::ActorSetColorScale(Battle.casterObject, 2.0f, 0.3f, 0.3f, n);

  Flash.fade = RgbaFadeRecord{{0xff, 0xff, 0xff, 0x80}, {0, 0, 0, 0}, n + kHideLead, 0, 0, 0, 0x48, {}};
  RgbaFadeStart(&Flash.fade, 20);
  HideCountdown = n + kHideLead;

  const int32_t in_frames = n < 7 ? 9 : 16;
  SceneTintStart(&Tint, in_frames, 0.5f, 16, n - 1 + in_frames);
  Host::SceneFlagsSet(4);

  SpriteDrawParamsResetStart();
  TaskStart(&Spell0419BoneParticles, 0, 0);
  ParticlePoolInit(Particles, kParticles);
  TaskStart(&Spell0419EndWatch, 0, 2);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0419OnLoaded);
