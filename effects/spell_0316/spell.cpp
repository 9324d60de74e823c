// Effect 0316: played on the fixed character 20 in the alternate actor mode,
// with no targets. The script pulses the actor's colour between a dim red
// tint and white flares, flashes the screen at frame 84 and at 166 hides the
// actor while a burst of rising sprites pours out in front of it; a task
// scatters 80 sprites about the actor over the first 160 frames, the scene
// dims to half over 64 frames and brightens back from 455. Two delayed
// programs follow the script: program 1 (a sound, and a white flare of the
// actor 120 steps in) and program 0 (the actor faded out 60 steps in and
// hidden 30 steps later, a sound 130 steps in).
#include "effects/families/on_loaded/on_loaded.h"
#include "frame/fmath.h"
#include "fxlib/particle_pool.h"
#include "fxlib/script_writer.h"
#include "fxlib/sprites.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 316, .start = OnLoadedStart::B};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppScale, ppp::pppColor, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kLifetimes[] = {210, 140};
ON_LOADED_RESOURCES(kPrograms, 2, kLifetimes, PackageCounts({{2, 1}, {3, 1}, {6, 4}, {9, 2}}));

constexpr int32_t kActorCharacter = 20;
constexpr int32_t kCasterArg = 0xffff;  // the caster as a script argument
constexpr int32_t kStepAreaSize = 0x100000;
constexpr int32_t kDrawBufferSize = 0x30000;
constexpr int kParticles = 512;
constexpr int32_t kSpawnRuns = 160;
constexpr int kBurstSprites = 28;

// Flash record, and the two ended words the timeline task writes every frame.
struct Spell0316Work {
  RgbaFadeTaskRecord flash;
  int32_t listEnded;
  int32_t scriptEnded;
};

constexpr CommandItem kActorList[] = {{kCmdNoMotion, 120}, {276828186, kCmdWaitMotion}, {276828187, 1},
                                      {kCmdNoMotion, kCmdEndState1}};
constexpr SoundCueItem kCuesA[] = {{kCuePlay, 2, 64, 256}, {kCueEnd, 0, 0, 0}};
constexpr SoundCueItem kCuesB[] = {{kCueWait, 130, 0, 0}, {kCuePlay, 3, 64, 256}, {kCueEnd, 0, 0, 0}};

constinit OnLoadedWork<kPppWorkSize, kStepAreaSize> Work = {};
alignas(16) constinit uint8_t DrawBuffer[kDrawBufferSize] = {};
constinit ParticleRecord Particles[kParticles] = {};
constinit PppInstance InstanceA = {};
constinit PppInstance InstanceB = {};
constinit SoundCueRecord CuesA = {};
constinit SoundCueRecord CuesB = {};
constinit ColorFadeRecord Dimming = {};
constinit ColorFadeRecord Brightening = {};
constinit Spell0316Work W = {};

void* Actor() { return Battle.casterObject; }

int32_t ItemHandle(int32_t index) {
  return static_cast<int32_t>(reinterpret_cast<uintptr_t>(Host::ResourceGetItem(&Package, 9, index)));
}

// The actor's position with y at its top, w 1.
Vec4 ActorTop() {
  Vec4 p;
  ActorPlace(Actor(), &p);
  p.y = Host::ActorGetHeightY(Actor());
  return p;
}

void SpriteStart(ParticleRecord* d, int32_t item) {
  d->anim.handle = ItemHandle(item);
  d->anim.playing = 1;
  d->anim.frameIndex = -1;
  d->anim.timer = kSpriteTimerStep;
}

void Spell0316CasterHide(PppInstance*) { Host::ActorSetHidden(Actor(), 1); }

void Spell0316CasterFadeOut(PppInstance* p) {
  Host::ActorFadeTo(Actor(), 0.0f, 30);
  p->callbackFrame = 90;
  p->frameCallback = &Spell0316CasterHide;
}

void Spell0316CasterBrighten(PppInstance*) { Host::ActorSetColorScale(Actor(), 2.0f, 2.0f, 2.0f, 16); }

int Spell0316ScreenFlash(ScriptContext*) {
  RgbaFadeTaskStart(&W.flash, RgbaFadeRecord{{128, 128, 128, 128}, {0, 0, 0, 0}, 0, 16, 16, 0, 0x48, {}});
  return 0;
}

// 28 sprites a frame leave the point 8 to the side of and 20 in front of the
// actor outward on an ellipse stretched along its facing, drift up and fade.
int Spell0316BurstHook(ScriptContext*) {
  const float f = InstanceFacing(Actor());
  Vec4 base = ActorTop();
  Mat4 turn = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  Host::MatRotateY(&turn, &turn, f);
  const Vec4 side = {8.0f, 0.0f, 20.0f, 0.0f};
  Vec4 moved;
  Host::VecTransform(&moved, &turn, &side);
  base = Vec4{base.x + moved.x, base.y + moved.y, base.z + moved.z, 1.0f};
  Mat4 m1 = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.2f, 0, 0, 0, 0, 1}};
  Host::MatRotateY(&m1, &m1, f);
  for (int k = 0; k < kBurstSprites; ++k) {
    ParticleRecord* d = ParticleAlloc();
    if (d == nullptr) break;
    const Vec4 out = {0.0f, 0.0f, 15.0f + Host::RandomFloatUpTo(30.0f), 0.0f};
    Mat4 m2 = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    Host::MatRotateY(&m2, &m2, Host::RandomFloatScaled(kPi));
    Host::MatMultiply(&m2, &m2, &m1);
    Vec4 v;
    Host::VecTransform(&v, &m2, &out);
    const float a = Host::RandomFloatUpTo(0.02f);
    SpriteStart(d, 1);
    d->position = Vec4{base.x + v.x, base.y - 8.0f, base.z + v.z, 1.0f};
    d->acceleration[0] = 0.0f;
    d->acceleration[1] = -Host::RandomFloatUpTo(0.02f);
    d->acceleration[2] = 0.0f;
    d->drag = 1.0f;
    d->velocity[0] = v.x * a;
    d->velocity[1] = 0.0f;
    d->velocity[2] = v.z * a;
    d->spin = Host::RandomFloatScaled(kPi);
    d->baseScale = (Host::RandomFloatUpTo(0.5f) + 1.0f) * 0.5f;
    d->lifetime = 32;
    d->colorFrames = 32;
    d->colorFrom[3] = 0x60;
    d->colorTo[0] = d->colorTo[1] = d->colorTo[2] = 128;
    d->colorTo[3] = 0;
  }
  return 0;
}

// 80 sprites about the actor: one on every even run, the last on the run
// that frees the task.
void Spell0316SpriteSpawnTask(TaskNode* node) {
  node->data -= 1;
  const uint32_t left = node->data;
  if (static_cast<int32_t>(left) <= 0) TaskFree(node);
  if ((left & 1) != 0) return;
  ParticleRecord* d = ParticleAlloc();
  if (d == nullptr) return;
  const Vec4 base = ActorTop();
  d->position.x = base.x + Host::RandomFloatScaled(35.0f);
  d->position.y = base.y - Host::RandomFloatUpTo(50.0f) - 8.0f;
  d->position.z = base.z + Host::RandomFloatScaled(35.0f);
  d->position.w = 1.0f;
  d->drag = 1.0f;
  SpriteStart(d, 0);
  d->spin = Host::RandomFloatScaled(kPi);
  d->baseScale = (Host::RandomFloatUpTo(1.0f) + 1.0f) * 0.17f;
  d->lifetime = -1;
}

SCRIPT(Spell0316Script,
       script::ActorColorFade(kCasterArg, 2867, 2048, 2048, 40), script::Wait(76),
       script::ActorColorFade(kCasterArg, 8192, 8192, 8192, 4), script::Wait(4),
       script::ActorColorFade(kCasterArg, 2867, 2048, 2048, 4), script::Wait(4),
       script::Native(&Spell0316ScreenFlash), script::ActorColorFade(kCasterArg, 16384, 16384, 16384, 4),
       script::Wait(4),
       script::ActorColorFade(kCasterArg, 2867, 2048, 2048, 16), script::Wait(56),
       script::ActorColorFade(kCasterArg, 16384, 16384, 16384, 4), script::Wait(4),
       script::ActorColorFade(kCasterArg, 4096, 4096, 4096, 40), script::Wait(18),
       script::ActorCallB(kCasterArg), script::SetHook(&Spell0316BurstHook), script::Wait(16),
       script::End());

void Spell0316TimelineTask(TaskNode* node) {
  SpriteDrawParamsReset(node);
  W.scriptEnded = ScriptVmRunGlobal();
  W.listEnded = CommandListStepGlobal();
}

void Spell0316EndWatchTask(TaskNode* node) {
  if (PppUpdateAll() != 1 || W.listEnded != 1 || W.scriptEnded != 1) return;
  OnLoadedCountdown(node);
  SavedRenderState.screenLevel = Host::ScreenGetLevel();
  ParticlePoolRestoreModels();
}

void Spell0316OnLoaded() {
  EffectSpriteWorkBuffer = DrawBuffer;
  Vec4 p;
  void* actor = OnLoadedFixedCast(Work, kActorCharacter, kNoFixedTarget, &p);
  const float f = InstanceFacing(actor);

  StrikeCreate(&InstanceA, 0.3f, 1, 185, 120, &Spell0316CasterBrighten);
  InstancePlace(&InstanceA, Vec4{p.x, Host::ActorGetHeightY(actor) - 0.5f, p.z, 1.0f}, f);
  InstanceCues(&InstanceA, &CuesA, kCuesA);
  StrikeCreate(&InstanceB, 0.5f, 0, 305, 60, &Spell0316CasterFadeOut);
  InstancePlace(&InstanceB, Vec4{p.x, p.y - 5.0f, p.z, 1.0f}, WrapAngleOnce(f + kPi));
  InstanceCues(&InstanceB, &CuesB, kCuesB);

  SavedRenderState.screenLevel = Host::ScreenGetLevel();
  ColorFadeStart(&Dimming, 64, 1.0f, 0.5f, 0);
  ColorFadeStart(&Brightening, 52, 0.5f, 1.0f, 455);
  Host::SceneFlagsSet(4);
  Host::SoundPlay(Host::ResourceGetItem(&Package, 6, 0), 64, 256);
  Host::SoundPlay(Host::ResourceGetItem(&Package, 6, 1), 64, 256);

  ScriptStart(&GlobalScript, Spell0316Script.First());
  CommandListStartActor(kCasterPosition, &GlobalCommandList, kActorList);
  GlobalCommandList.wait = 1;

  TaskStart(&Spell0316TimelineTask, 0, 1);
  ParticlePoolInit(Particles, kParticles);
  TaskStart(&Spell0316SpriteSpawnTask, kSpawnRuns, 0);
  TaskStart(&Spell0316EndWatchTask, 0, 2);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0316OnLoaded);
