// Effect 0246: a particle program starts at a point beside the caster; a
// second one flies along an arc from there to the first target and hits all
// targets; a third starts at the target, and each of its particles that
// reaches the target's ground height leaves a splash (a fourth program) on
// the ground, at most 12 of them. Positional sounds follow the first two
// programs; the caster plays a three-motion list.
#include "effects/families/on_loaded/on_loaded.h"
#include "frame/ppp_particle.h"
#include "fxlib/matrix_translation.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 246, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppScale, ppp::pppColor,
                                        ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl, ppp::pppDrawShape);
constexpr uint16_t kLifetimes[] = {40, 45, 40, 20};
ON_LOADED_RESOURCES(kPrograms, 4, kLifetimes, PackageCounts({{2, 2}, {3, 4}, {6, 2}}));

constexpr int kSplashes = 12;
constexpr int32_t kPreMoveWait = 16;
constexpr int32_t kSpawnCountdown = 19;
constexpr int32_t kSpawned = -1;
constexpr float kSplashDepth = 2.0f;

constexpr SoundCueItem kCuesA[] = {{kCuePlayTracked, 0, 0, 256}, {kCueEnd, 0, 0, 0}};
constexpr SoundCueItem kCuesB[] = {{kCueWait, 20, 0, 0}, {kCuePlayTracked, 1, 0, 256}, {kCueEnd, 0, 0, 0}};
constexpr CommandItem kCasterItems[] = {{194, kCmdWaitMotion}, {195, 60}, {196, kCmdWaitMotion},
                                        {kCmdNoMotion, kCmdEndState0}};

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit PppInstance InstanceA = {};
constinit PppInstance InstanceB = {};
constinit PppInstance InstanceC = {};
constinit PppSlot Splashes[kSplashes] = {};
constinit uint8_t SplashUsed[kSplashes] = {};
constinit SoundCueRecord CuesA = {};
constinit SoundCueRecord CuesB = {};
constinit Vec4 StartPoint = {};   // S, beside the caster
constinit Vec4 TargetPoint = {};  // T, at the target
constinit float ArcTime = 0.0f;
constinit float GroundHeight = 0.0f;
constinit int32_t PreMoveWait = 0;
constinit int32_t SpawnCountdown = 0;
constinit int32_t Done = 0;

void Spell0246SplashCallback(PppParticle* particle);
constinit PppParticleCallback SplashTable[kPppParticleCallbackEntry + 1] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &Spell0246SplashCallback};

// A particle of C that has reached the ground leaves a splash there while a
// slot is free; it is marked either way, so it is seen once.
void Spell0246SplashCallback(PppParticle* particle) {
  const PppInstance& c = InstanceC;
  Mat4 m = {};
  m.m[0] = c.scale.x;
  m.m[5] = c.scale.y;
  m.m[10] = c.scale.z;
  m.m[15] = 1.0f;
  Host::MatRotateAngles(&m, &m, &c.angles);
  // Its translation row: C's base position.
  MatTranslationSetW(&m, c.translation, 1.0f);
  const Vec4 local = {particle->position[0], particle->position[1], particle->position[2], 1.0f};
  Vec4 w;
  Host::VecTransform(&w, &m, &local);
  if (w.y < GroundHeight) return;
  for (int i = 0; i < kSplashes; ++i) {
    if (SplashUsed[i] != 0) continue;
    SplashUsed[i] = 1;
    PppInstance* s = PppInstanceCreate(&Splashes[i].instance, 0.3f, 3, 0);
    InstancePlace(s, Vec4{w.x, GroundHeight - kSplashDepth, w.z, 1.0f});
    break;
  }
  particle->state = kPppParticleDone;
}

void Spell0246ArcTask(TaskNode* node) {
  if (PreMoveWait > 0) {
    PreMoveWait -= 1;
    return;
  }
  if (SpawnCountdown > 0) {
    SpawnCountdown -= 1;
    if (SpawnCountdown == 0) {
      PppInstanceCreate(&InstanceC, 0.23f, 2, 0);
      Host::VecCopy(&InstanceC.translation, &TargetPoint);
      InstanceC.callbackTable = SplashTable;
      Vec4 ground;
      ActorPlace(BattleContextActorObject(0), &ground);
      GroundHeight = ground.y;
      for (uint8_t& used : SplashUsed) used = 0;
      SpawnCountdown = kSpawned;
    }
  }
  if (ArcFlightStep(&InstanceB, &TargetPoint, &StartPoint, &ArcTime) != 0) {
    Done = 1;
    TaskFree(node);
  }
}

void Spell0246EndWatch(TaskNode* node) {
  if (OnLoadedListAndProgramsDone() == 1 && Done == 1) OnLoadedCountdown(node);
}

void Spell0246OnLoaded() {
  OnLoadedBindPrograms(Work);
  Vec4 c;
  const float f = CasterPlace(&c);
  PppInstanceCreate(&InstanceA, 0.28f, 0, 12);
  InstancePlace(&InstanceA, c, f);
  InstanceCues(&InstanceA, &CuesA, kCuesA);
  // 40 units ahead along the caster's facing, and 45 up.
  Mat4 turn;
  Host::MatIdentity(&turn);
  Host::MatRotateX(&turn, &turn, 0.0f);
  Host::MatRotateY(&turn, &turn, f);
  const Vec4 behind = {0.0f, 0.0f, -40.0f, 1.0f};
  Vec4 v;
  Host::VecTransform(&v, &turn, &behind);
  InstanceA.translation.x += v.x;
  InstanceA.translation.y += v.y;
  InstanceA.translation.z += v.z;
  InstanceA.translation.y -= 45.0f;
  StartPoint = InstanceA.translation;
  StartPoint.w = 1.0f;

  Done = 0;
  // Without a target there is nothing to fly to: only A and the list play.
  if (void* target = BattleContextActorObject(0)) {
    ActorPlace(target, &TargetPoint);
    const float base_height = Host::ActorGetBaseHeight(target);
    const float h = base_height * Host::ActorGetScaleY(target);
    Vec4 middle;
    Host::ActorGetPointPosition(target, 6, &middle);
    TargetPoint.y = middle.y - 0.5f * h + 4.0f;
    TargetPoint.w = 1.0f;
    ArcTime = 0.0f;
    PreMoveWait = kPreMoveWait;
    SpawnCountdown = kSpawnCountdown;
    PppInstanceCreateForm(&InstanceB, 0.19f, 1, 16, 20, &HitEventAll);
    InstancePlace(&InstanceB, StartPoint);
    InstanceCues(&InstanceB, &CuesB, kCuesB);
  } else {
    Done = 1;
  }
  CommandListBind(kCasterItems);
  if (Done == 0) TaskStart(&Spell0246ArcTask, 0, 0);
  TaskStart(&Spell0246EndWatch, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0246OnLoaded);
