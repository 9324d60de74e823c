// Effect 0353's frame, script, natives and tasks (see spell.h); the reveal
// sphere and the light rig are in reveal.cpp.
#include "effects/spell_0353/spell.h"

#include <stdlib.h>

#include "frame/fmath.h"
#include "frame/frame.h"
#include "frame/host_table.h"
#include "frame/info_block.h"
#include "frame/overlay.h"
#include "frame/ppp_table.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"
#include "fxlib/battle_context.h"
#include "fxlib/command_list.h"
#include "fxlib/effect.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/ppp_update.h"
#include "fxlib/script_writer.h"
#include "fxlib/standard_frame.h"

namespace {

// --- resources ---

constexpr auto kProgramTable = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove,
                                            ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl, ppp::pppDrawShape);
// Program 0 runs until the effect releases it at frame 780; the bursts end
// on their own.
constexpr uint16_t kLifetimes[2] = {program_set::kNeverEnds, 40};
// Two programs share one table: index 0 stays alive until it is dropped, index 1 ends after 40
// frames. The order of kLifetimes therefore has to match the program numbers passed to
// PppInstanceCreateForm.
constexpr program_set::Plan kSets[] = {program_set::PlanOf(kProgramTable, 2, kLifetimes)};
// Thirteen items of kind 2 give indices 0 to 12; the ring task reads the last one, so lowering
// this count would take its texture words away.
constexpr PackageComposition kItems = program_set::WithProgramSets(PackageCounts({{2, 13}, {6, 1}}), kSets, 1);
constinit auto Programs = FULL_PPP_TABLE(kProgramTable);
constinit ResourcePackageImage<PackageSize(kItems)> Package =
    program_set::BuildPackage<PackageSize(kItems)>(kItems, kSets, 1);

constexpr InfoBlockDesc kInfo{.number = {'0', '3', '5', '3'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

// --- static storage ---

constexpr int32_t kActorCharacter = 20;
constexpr int32_t kCaster = 0xffff;
constexpr int32_t kPoolSize = 32;
alignas(16) constinit uint8_t ParticleWork[0x40000] = {};
alignas(16) constinit uint8_t EffectDrawBuffer[0x140000] = {};
alignas(16) constinit uint8_t ActorCopyBuffer[0x4000] = {};
constinit PooledPppInstance PoolRecords[kPoolSize] = {};
constinit Spell0353WorkArea WorkRecord = {};

// Valid only after Spell0353OnLoaded has pointed Work at WorkRecord, which is why that assignment
// comes ahead of the set-up calls there.
Spell0353WorkArea& W() { return *Work; }
void* Actor() { return Spell0353Actor(); }
float Rnd(float r) { return Host::RandomFloatScaled(r); }

// Overwrites record i completely, so a flash can be used again only once its earlier run is over.
// Flash 0 is free by frame 180, since its first run has no delay and lasts 60 frames.
void StartFlash(int i, int32_t delay, int32_t frames) {
  RgbaFadeTaskStart(&W().flashes[i],
                    RgbaFadeRecord{{255, 255, 255, 128}, {0, 0, 0, 0}, delay, frames, frames, 0, 0x48, {}});
}

// Starting from the current value keeps a fade from jumping when it replaces another. The value is
// worked out from remaining / frames, so frames must not be zero; 1 gives a change in a single
// step.
void FadeTo(Spell0353LightFade& f, Vec4 to, int32_t frames) {
  f.from = f.current;
  f.to = to;
  f.remaining = frames;
  f.frames = frames;
}

}  // namespace

void Spell0353OnLoaded();
void Spell0353SceneSetup();
void Spell0353DrawRecordSetup();
void Spell0353Cleanup();
void Spell0353TimelineTask(TaskNode* node);
void Spell0353EndWatchTask(TaskNode* node);
void Spell0353RingTask(TaskNode* node);
void Spell0353CopyShiftTask(TaskNode* node);
void Spell0353MainFadeCallback(PppInstance* p);
void Spell0353RingDraw(void* actor, const Mat4* m, uint32_t w0, uint32_t w1, float phase, float v, int32_t level);

// ---------------------------------------------------------------------------
// Natives and the hook.

int Spell0353OpeningDim(ScriptContext*) {
  // Delay plus length gives the spans 0 to 60, 65 to 80, 80 to 95 and 110 to 170, so no two
  // flashes overlap.
  constexpr int32_t kDelays[4] = {0, 65, 80, 110};
  constexpr int32_t kFrames[4] = {60, 15, 15, 60};
  for (int i = 0; i < 4; ++i) StartFlash(i, kDelays[i], kFrames[i]);
  ColorFadeRecord& a = W().colourFadeA;
  a = ColorFadeRecord{{1.0f, 1.0f, 1.0f, 1.0f}, {0.65f, 0.5f, 0.5f, 1.0f}, {}, {}, 0, 30, 30, 0};
  TaskStart(&ColorFadeTask, TaskWord(&a), 1);
  Spell0353LightRig& rig = W().lightRig;
  const Vec4 dark = {0.0f, 0.0f, 0.0f, 1.0f};
  // Three of the four colours go to black, leaving colour 2 as the one warm light. Its direction
  // is turned to a pitch of about -86 degrees with yaw 0.
  FadeTo(rig.colours[0], dark, 1);
  FadeTo(rig.colours[1], dark, 1);
  FadeTo(rig.colours[3], dark, 1);
  FadeTo(rig.colours[2], Vec4{1.0f, 0.8196079f, 0.6823530f, 1.0f}, 1);
  FadeTo(rig.directions[2], Vec4{-1.5009831f, 0.0f, 0.0f, 0.0f}, 1);
  return 0;
}

int Spell0353RingStart(ScriptContext*) {
  W().ringPhase = 0.0f;
  // The fade-out counter stays untouched until the fade-in has reached zero, so the ring lasts 120
  // + 185 = 305 task calls.
  W().ringFadeInCounter = W().ringFadeInFrames = 120;
  W().ringFadeOutCounter = W().ringFadeOutFrames = 185;
  TaskStart(&Spell0353RingTask, 0, 0);
  return 0;
}

// Runs as the script's hook with register 0 as its countdown. The script sets it to 1, so the
// first call spawns at once; after that it is reloaded with 10 to 20, the number of calls until
// the next burst.
int Spell0353SpawnStep(ScriptContext* c) {
  c->registers[0] -= 1;
  if (c->registers[0] >= 1) return 0;
  c->registers[0] = rand() % 11 + 10;
  PooledPppInstance* r = PppPoolAlloc();
  // Without a free record the burst is left out; the countdown runs on.
  if (r == nullptr) return 0;
  PppInstance* p = PppInstanceCreateForm(&r->instance, 0.2f, 1, 0, 0, nullptr);
  p->translation = W().actorPosition;
  p->angles.y = W().facing.y;
  const float x = Rnd(30.0f);
  const float y = Rnd(10.0f) - 30.0f;
  const float z = Rnd(30.0f);
  p->offset = Vec4{x, y, z, 1.0f};
  return 0;
}

int Spell0353MainProgramStart(ScriptContext*) {
  // This instance lives in the work area and not in the pool, because its program does not end by
  // itself and Spell0353Release must be able to find it.
  PppInstance* p = PppInstanceCreateForm(&W().main, 0.3f, 0, 0, 500, &Spell0353MainFadeCallback);
  p->translation = W().actorPosition;
  p->translation.y -= 20.0f;
  p->angles.y = W().facing.y;
  StartFlash(0, 0, 60);
  return 0;
}

void Spell0353MainFadeCallback(PppInstance* p) {
  // Replacing the callback makes this function run once per instance: later updates go to
  // GlowFadeCountdown, with the 60 in userWord as its count.
  p->updateCallback = &GlowFadeCountdown;
  p->userWord = 60;
}

int Spell0353CopyShiftStart(ScriptContext*) {
  W().copyShiftCounter = 80;
  W().copyShiftTask = TaskStart(&Spell0353CopyShiftTask, 0, 1);
  return 0;
}

// The offset v runs from -1 to -80, one step per call, and integer division scales it to at most
// -48 and -16. Halfway, v = -40 gives -24 and -8.
void Spell0353CopyShiftTask(TaskNode* node) {
  if (W().copyShiftCounter > 0) W().copyShiftCounter -= 1;
  const int32_t v = W().copyShiftCounter - 80;
  Host::ActorCopySetOffsets(Actor(), ActorCopyBuffer, 0, v * 48 / 80, v * 16 / 80, 0);
  if (W().copyShiftCounter <= 0) {
    TaskFree(node);
    // Clearing the handle tells Spell0353Cleanup that the task is already gone, so that it is not
    // freed twice.
    W().copyShiftTask = nullptr;
  }
}

int Spell0353TremorStart(ScriptContext*) {
  // The step 0.011764706 is 1/85, matching the 85 frames beside it; change both together. Started
  // at 222, the shake is over by 307, before the actor switch at 310.
  ScreenShakeStartCurve(&W().shake, {{0.2f, 0.1f, 0.0f}, {5.0f, 3.0f, 0.0f}, 0.011764706f, 85,
                                     kShakeRandomX | kShakeRandomY, 0});
  return 0;
}

int Spell0353RevealStart(ScriptContext*) {
  Spell0353RevealSphere& s = W().reveal;
  // The sphere is reset to radius 0 before its task starts, so the first run does not see values
  // left from an earlier play. The task handle is kept for Spell0353Release.
  s.centre = Vec4{0.0f, 0.0f, -90000.0f, 1.0f};
  s.radius = 0.0f;
  s.counter = 1;
  s.growing = 0;
  W().revealTask = TaskStart(&Spell0353RevealTask, 0, 0);
  Host::ModelRecordSetup(Actor(), 1);
  return 0;
}

int Spell0353RestoreStart(ScriptContext*) {
  Spell0353LightRig& rig = W().lightRig;
  // Fades begun at 730 with 30 frames are done by 760, ahead of the release at 780. There are
  // three directions but four colours, as the fourth light vector has no direction.
  for (int i = 0; i < 3; ++i) FadeTo(rig.directions[i], rig.savedAngles[i], 30);
  for (int i = 0; i < 4; ++i) FadeTo(rig.colours[i], rig.savedColours[i], 30);
  ColorFadeStartFixed<30>(&W().colourFadeB, 0.5f, 1.0f);
  // The start call takes a single starting value, 0.5, but the opening dim left red at 0.65.
  // Setting red separately avoids a visible jump.
  W().colourFadeB.from.x = 0.65f;
  return 0;
}

int Spell0353Release(ScriptContext*) {
  PppInstanceDrop(&EffectPppManager, &W().main);
  if (W().revealTask != nullptr) {
    TaskFree(W().revealTask);
    W().revealTask = nullptr;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The ring.

void Spell0353RingTask(TaskNode* node) {
  Spell0353WorkArea& w = W();
  int32_t level;
  if (w.ringFadeInCounter > 0) {
    w.ringFadeInCounter -= 1;
    // Multiplying before dividing keeps the integer ramp smooth: with 120 frames the 60th call
    // gives 60 * 80 / 120 = 40 and the 120th gives 80. The other branch runs from 79 down to 0.
    level = (w.ringFadeInFrames - w.ringFadeInCounter) * 80 / w.ringFadeInFrames;
  } else {
    w.ringFadeOutCounter -= 1;
    level = w.ringFadeOutCounter * 80 / w.ringFadeOutFrames;
  }
  w.ringPhase -= 0.015f;
  // One addition is enough, because each call subtracts only 0.015: from 0 the phase becomes
  // -0.015 and then 0.985. This keeps it within the range noted in the header.
  if (w.ringPhase < 0.0f) w.ringPhase += 1.0f;
  const uint32_t* page = static_cast<const uint32_t*>(Host::ResourceGetItem(&Package, 2, 12));
  Mat4 m;
  Host::MatIdentity(&m);
  Host::MatRotateY(&m, &m, 1.5707964f);
  Spell0353RingDraw(Actor(), &m, page != nullptr ? page[0] : 0, page != nullptr ? page[1] : 0, w.ringPhase, 0.0f,
                    level);
  // The test comes after the draw, so the last call still draws the ring at level 0 before the
  // task goes.
  if (w.ringFadeOutCounter <= 0) TaskFree(node);
}

void Spell0353RingDraw(void* actor, const Mat4* m, uint32_t w0, uint32_t w1, float phase, float v, int32_t level) {
  const float a = static_cast<float>(level) / 128.0f;
  // The two words are joined because the height exponent occupies bits 30 to 33, two in each word.
  // Both sizes are stored as powers of two, so an exponent of 8 means 256.
  const uint64_t words = static_cast<uint64_t>(w1) << 32 | w0;
  uint32_t page[8] = {};
  int32_t found;
  {
    // The inner block limits the lock to the page lookup; it is released before the draw call.
    HostLock lock;
    found = Host::TexturePageResolve(static_cast<int32_t>(w0 & 0x3FFF), static_cast<int32_t>((w0 >> 20) & 0x3F), 0, 0,
                                     1 << ((w0 >> 26) & 15), 1 << ((words >> 30) & 15), page);
  }
  if (found == 0) return;
  uint32_t model;
  __builtin_memcpy(&model, static_cast<const uint8_t*>(actor) + 0x830, 4);
  const float colour[4] = {a, 1.0f, 1.0f, a};
  Host::DrawSpriteEx(static_cast<int32_t>(model), page, m, phase, v, 0.00003f, 0.00003f, colour,
                     Host::PrimBlendBits(0x42));
}

// ---------------------------------------------------------------------------
// The script.

namespace {

using namespace script;

constexpr CommandItem kActorList[] = {{0x1082101A, 306}, {0x1082101B, -3}};

// Each Wait moves every later cue, so the frame numbers noted here are running sums. Register 0
// must be set before the hook that counts it down, and the hook is cleared at 180 before program 0
// starts.
SCRIPT(Timeline,
       // 0
       CommandListActor(kCaster, &GlobalCommandList, kActorList), Native(&Spell0353OpeningDim),
       SoundPlay(0, &Package, Halves(64, 256)), Native(&Spell0353RingStart), Wait(10),
       // 10: the bursts' countdown and its hook
       SetRegister(0, 1), SetHook(&Spell0353SpawnStep), Wait(50),
       // 60
       ActorCallB(kCaster), Wait(120),
       // 180
       ClearHook(), Native(&Spell0353MainProgramStart), Wait(20),
       // 200
       Native(&Spell0353CopyShiftStart), Wait(22),
       // 222
       Native(&Spell0353TremorStart), Wait(88),
       // 310
       ActorSwitch(kCaster, 1), Native(&Spell0353RevealStart), Wait(420),
       // 730
       Native(&Spell0353RestoreStart), Wait(50),
       // 780
       Native(&Spell0353Release), ActorSetVisible(kCaster, 0), End());

}  // namespace

// ---------------------------------------------------------------------------
// Set-up and the frame tasks.

void Spell0353SceneSetup() {
  void* actor = Actor();
  // The facing is three quarters of a turn minus the actor's yaw; both particle programs take
  // their y angle from it.
  W().facing = Vec4{0.0f, WrapAngleOnce(4.712389f - Host::ActorGetYaw(actor)), 0.0f, 0.0f};
  Vec4& p = W().actorPosition;
  float y;
  // The y from this call is dropped on purpose: the position uses the height from ActorGetHeightY
  // instead.
  Host::ActorGetPosition(actor, &p.x, &y, &p.z);
  p.y = Host::ActorGetHeightY(actor);
  p.w = 1.0f;
  W().revealTask = nullptr;
  W().copyShiftTask = nullptr;
  W().ended = 0;
  GlobalCommandList.ended = 1;
}

void Spell0353DrawRecordSetup() {
  void* actor = Actor();
  // The two parameters are set only while the model draw is recorded and put back to -1 straight
  // after. Lighting stays on until Spell0353Cleanup turns it off.
  Host::ModelDrawParamA(actor, -1, 0x3C00);
  Host::ModelDrawParamB(actor, -1, 12000);
  Host::DrawRecordModel(ModelDrawRecord, actor, 1, 0);
  Host::ModelDrawParamA(actor, -1, -1);
  Host::ModelDrawParamB(actor, -1, -1);
  Host::ModelSetLighting(actor, 1);
}

// The order matters: Work and the battle context come before the helpers that use W() and the
// actor, and the pool is emptied before the script that spawns from it can run.
void Spell0353OnLoaded() {
  PppStepBuffer = static_cast<int32_t>(reinterpret_cast<uintptr_t>(EffectDrawBuffer));
  Work = &WorkRecord;
  Battle.caster = kActorCharacter;
  Battle.targetCount = 0;
  BattleContextSetupAlt();
  EffectPppManager.programSet = Host::ResourceGetItem(&Package, 8, 0);
  PppManagerSetup(ParticleWork);
  Spell0353SceneSetup();
  Spell0353DrawRecordSetup();
  Host::ActorCopyBegin(Actor());
  Host::ActorCopyUpdate(Actor(), ActorCopyBuffer);
  for (PooledPppInstance& r : PoolRecords) r.used = 0;
  InstancePool = PppPool{PoolRecords, kPoolSize, 0};
  ScriptStart(&GlobalScript, Timeline.First());
  Host::SceneFlagsSet(4);
  TaskStart(&Spell0353TimelineTask, 0, 1);
  Spell0353LightRigSetup(&W().lightRig);
  TaskStart(&Spell0353EndWatchTask, 0, 2);
}

// Undoes what Spell0353OnLoaded and the script changed on the actor. The slide task has to go
// before ActorCopyEnd, since it sets offsets on that copy.
void Spell0353Cleanup() {
  void* actor = Actor();
  Spell0353LightRigRestore(&W().lightRig);
  // The slide counts 80 calls, the script frames: at a large frame step the
  // script ends before the slide does, and the slide ends with the copy.
  if (W().copyShiftTask != nullptr) {
    TaskFree(W().copyShiftTask);
    W().copyShiftTask = nullptr;
  }
  Host::ActorCopyEnd(actor);
  Host::ModelSetLighting(actor, 0);
  Host::ActorSetLockState(actor, 0);
  Host::ActorReset(actor);
  Host::ModelRecordUpdate();
}

// Steps the script first and the command list second on each call. When the script ends, it raises
// the flag polled by Spell0353EndWatchTask, cleans up and frees itself, so the clean-up runs once.
void Spell0353TimelineTask(TaskNode* node) {
  const int ended = ScriptVmRunGlobal();
  CommandListStepGlobal();
  if (ended != 1) return;
  W().ended = 1;
  Spell0353Cleanup();
  TaskFree(node);
}

void Spell0353EndWatchTask(TaskNode*) { StandardEndWatchFor(W().ended); }

constinit EffectDescription ThisEffect = {&Package, Programs.entry, &Spell0353OnLoaded, 0};
EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G1,
                                      {.start = &StandardStartPlain, .end = &StandardEnd, .draw = &StartupWait},
                                      &InfoBlock));
