// The five scenes of flung copies. A: the caster glows, sheds particles (and
// in variant 0 a trail), and copies of its model fly to every character of
// the entry, each bursting with a hit. B: the same with faster shots and no
// particles. C: three copies at the middle of the targets, the first one
// striking every character of the entry. D: copies thrown one by one from
// beside the caster, bouncing away after their hit. E: the caster vanishes,
// its copies fly out, flash the screen, and arc back to be caught.
#include "effects/families/panel_effect/panel_effect.h"

#include "frame/fmath.h"
#include "frame/frame.h"
#include "frame/host_table.h"
#include "fxlib/battle_context.h"
#include "fxlib/curves.h"
#include "fxlib/particle_pool.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/script_writer.h"
#include "fxlib/sprites.h"
#include "fxlib/trail_ribbon.h"

namespace {

constexpr int32_t kTrailHandle = 10;
constexpr int32_t kCaster = 0xffff;

PanelEffectState& S() { return *State; }

// --- per-variant tables ---

struct SceneVariant {
  int32_t firstGlow, secondGlow;
  float firstScale, secondScale;
  int32_t shotProgram;
  float shotScale;
  int32_t impactProgram;
  int32_t impactSound;
};
constexpr SceneVariant kSceneA[4] = {
    {7, 8, 0.1f, 0.2f, 38, 0.1f, 6, 3},
    {18, 19, 0.1f, 0.2f, 32, 0.15f, 17, 9},
    {9, 12, 0.1f, 0.2f, 10, 0.1f, 11, 5},
    {23, 24, 0.1f, 0.2f, 36, 0.2f, 22, 7},
};
constexpr SceneVariant kSceneB[3] = {
    {1, -1, 0.12f, 0.0f, 3, 0.2f, 0, 15},
    {20, -1, 0.12f, 0.0f, 35, 0.2f, 21, 20},
    {14, -1, 0.12f, 0.0f, 34, 0.2f, 15, 22},
};
// Impacts of scenes D and E by the caster's row.
constexpr int32_t kImpactPrograms[6] = {31, 27, 28, 29, 30, 26};
constexpr float kImpactScales[6] = {0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f};

// The screen flash of scene E (the fade fields follow 128 bytes at its head).
constinit RgbaFadeTaskRecord FlashRecord = {};

// --- command lists ---

constexpr CommandItem kListA[] = {{200, -2}, {201, 30}, {202, -2}, {16, -7}};
constexpr CommandItem kListB[] = {{176, -2}, {177, 30}, {178, -2}, {179, -2}, {16, -7}};
constexpr CommandItem kListC[] = {{192, -2}, {193, 30}, {194, -2}, {195, -2}, {16, -7}};
constexpr CommandItem kListD1[] = {{184, -2}, {185, -4}};
constexpr CommandItem kListD2[] = {{186, -2}, {16, -7}};
constexpr CommandItem kListE[] = {{88, -2}, {89, -2}, {90, -4}};
constexpr CommandItem kListCatch[] = {{91, -2}, {93, -2}, {16, -7}};

// --- small steps ---

float Rnd(float r) { return Host::RandomFloatScaled(r); }

void* Attachment() { return CopyShotsAttachment(); }

void* CueItem() { return Host::ResourceGetItem(&PanelMainPackage, 9, 1); }
void* Sound(int32_t item) { return Host::ResourceGetItem(&PanelSoundPackage, 6, item); }

PppInstance* Slot(int32_t program) { return &S().slots[program]; }

// An instance of program `program` in its slot, turned by the facing.
PppInstance* Glow(int32_t program, float scale, int32_t delay) {
  PppInstance* p = PppInstanceCreateWithCallback(Slot(program), scale, program, delay, 0, nullptr);
  p->angles.y = S().facing;
  return p;
}

void SetAngles(PppInstance* p, const float* angles) {
  p->angles.x = angles[0];
  p->angles.y = angles[1];
  p->angles.z = angles[2];
}

void HideCaster() {
  Host::ActorSetHidden(Attachment(), 1);
  Host::ActorFadeTo(Attachment(), 0.0f, 1);
}

// The shots of scenes A and B: one per character of the entry.
template <int Scene>
void ShotsStart(ShotRecord* shots, const SceneVariant& v, int32_t variant, CopyShotsTally* tally,
                TaskRoutine task) {
  const int32_t n = S().current->length;
  Vec4 from;
  CopyShotsCasterBone(&from);
  int32_t lost = 0;
  for (int32_t k = 0; k < n; ++k) {
    ShotRecord* s = &shots[k];
    s->start = from;
    CopyShotsCharacterPoint(S().current->slots[k], &s->end);
    CopyShotsAim(s);
    const float d = CopyShotsDistance(s->start, s->end);
    s->countdown = s->total = static_cast<int32_t>(Scene == 0 ? d / 6.0f : d * 0.125f);
    if (Scene == 0 && variant == 0) {
      SpriteTrailInit(&s->trail, CopyShotsHandle(kTrailHandle));
      s->trail.spriteCount = 16;
      s->trail.spacing = 1.0f;
      s->trail.tailScale = 0.5f;
      s->trail.headColor[3] = 64;
    }
    PppInstance* p = PppInstanceCreateWithCallback(&s->shot, v.shotScale, v.shotProgram, 0, 0, nullptr);
    SetAngles(p, s->angles);
    s->targetSlot = S().current->slots[k];
    s->shotIndex = k;
    lost += 1 - CopyShotsStartTask(s, task);
  }
  tally->launched = n;
  tally->finished = lost;
}

void Impact(ShotRecord* s, const float* angles, int32_t program, float scale, void (*start)(PppInstance*)) {
  PppInstance* p = PppInstanceCreateWithCallback(&s->impact, scale, program, 0, 0, start);
  p->translation = s->end;
  p->angles.x = angles[0];
  p->angles.y = angles[1];
  p->userWord = BattleContextActorIndex(s->targetSlot);
}

void AbImpact(ShotRecord* s, const float* angles, const SceneVariant& v) {
  Impact(s, angles, v.impactProgram, 0.2f, &HitEventTarget);
  if (s->shotIndex == 0) Host::SoundPlayAt(Sound(v.impactSound), &s->end, 256);
  Host::ResourceItemInstall(7, 1, CueItem());
}

}  // namespace

// ---------------------------------------------------------------------------
// Emitters.

void PanelEmitterA(const Vec4* point) {
  CopyShotsEmitterA(point, static_cast<int32_t>(reinterpret_cast<uintptr_t>(Host::ResourceGetItem(&PanelMainPackage, 9, 0))),
                    CopyShotsHandle(6));
}

void PanelEmitterB(const Vec4* point) { CopyShotsEmitterB(point, CopyShotsHandle(0), CopyShotsHandle(12)); }

void PanelEmitterC(const Vec4* point) { CopyShotsEmitterC(point, CopyShotsHandle(16), CopyShotsHandle(17)); }

// ---------------------------------------------------------------------------
// The sprite trail.

void PanelTrailRibbon(SpriteTrail* t, const Mat4* g, const Vec4* position) {
  CopyShotsTrail(t, g, position, {.project = true, .depthCopy = false, .keyedQuads = false, .wholeLengths = false});
}

// ---------------------------------------------------------------------------
// Scene A.

int PanelSceneAStart(ScriptContext* c) {
  const int32_t v = c->registers[0] & 3;
  S().aVariant = v;
  PppInstance* p = Glow(kSceneA[v].firstGlow, kSceneA[v].firstScale, 0);
  p->updateCallback = &CopyShotsFollowCaster;
  S().aCurrent = p;
  if (v == 2) {
    p = PppInstanceCreateWithCallback(Slot(10), 0.06f, 10, 20, 0, nullptr);
    p->updateCallback = &CopyShotsFollowCasterScaled;
    p->matrixMode = kPppMatrixRows;
    S().aCurrent = p;
  }
  return 0;
}

int PanelSceneATrailStart(ScriptContext*) {
  const int32_t v = S().aVariant;
  if (v == 0) {
    SpriteTrail& t = S().aTrail;
    SpriteTrailInit(&t, CopyShotsHandle(kTrailHandle));
    t.spriteCount = 16;
    t.spacing = 1.0f;
    t.tailScale = 0.5f;
    t.headColor[3] = 64;
  }
  if (v != 1) {
    S().aEmitCounter = 113;
    TaskStart(&CopyShotsEmitterTask, 0, 0);
  }
  return 0;
}

int PanelSceneASwap(ScriptContext*) {
  if (S().aCurrent != nullptr) CopyShotsRelease(S().aCurrent);
  const SceneVariant& v = kSceneA[S().aVariant];
  PppInstance* p = Glow(v.secondGlow, v.secondScale, 0);
  CopyShotsCasterBone(&p->translation);
  p->offset = Vec4{0.0f, 3.0f, -3.0f, 1.0f};
  return 0;
}

int PanelSceneAShotsStart(ScriptContext*) {
  const int32_t v = S().aVariant;
  ShotsStart<0>(S().aShots, kSceneA[v], v, &S().a, &PanelSceneAShotTask);
  HideCaster();
  return 0;
}

void PanelSceneAShotTask(TaskNode* node) {
  ShotRecord* s = TaskData<ShotRecord>(node);
  const int32_t v = S().aVariant;
  if (s->countdown > 0) s->countdown -= 1;
  Vec4 p;
  if (s->countdown >= 0) {
    p = CopyShotsFlightPoint(s);
    if (CopyShotsEmitter e = CopyShotsBound.emitters[v]) e(&p);
    ModelCopyDraw(s->angles, &p, 128);
    s->shot.translation = p;
    if (s->countdown == 0) {
      PanelSceneAImpact(s, s->angles, v);
      CopyShotsRelease(&s->shot);
      if (v != 0) {
        S().a.finished += 1;
        TaskFree(node);
        return;
      }
      s->countdown -= 1;
    }
  } else if (s->trail.spriteCount > 0) {
    s->trail.spriteCount -= 1;
    p = s->end;
  } else {
    S().a.finished += 1;
    TaskFree(node);
    return;
  }
  if (v == 0) {
    const Mat4 g = TrailScaleMatrix(0.2f);
    PanelTrailRibbon(&s->trail, &g, &p);
  }
}

void PanelSceneAImpact(ShotRecord* s, const float* angles, int32_t variant) {
  AbImpact(s, angles, kSceneA[variant & 3]);
}

int PanelCasterShow(ScriptContext*) {
  Host::ActorSetHidden(Attachment(), 0);
  Host::ActorFadeTo(Attachment(), 1.0f, 10);
  return 0;
}

// ---------------------------------------------------------------------------
// Scene B.

int PanelSceneBGlow(ScriptContext*) {
  PppInstance* p = Glow(16, 0.1f, 0);
  p->translation = S().casterPosition;
  return 0;
}

int PanelSceneBShotsStart(ScriptContext*) {
  const int32_t v = S().bVariant;
  ShotsStart<1>(S().bShots, kSceneB[v], v, &S().b, &CopyShotsFlightTask);
  if (S().bFollow != nullptr) CopyShotsRelease(S().bFollow);
  HideCaster();
  return 0;
}

void PanelSceneBImpact(ShotRecord* s, const float* angles, int32_t variant) {
  AbImpact(s, angles, kSceneB[variant]);
}

// ---------------------------------------------------------------------------
// Scene C.

int PanelSceneCGlows(ScriptContext*) {
  PppInstance* p = Glow(5, 0.4f, 0);
  p->translation = S().casterPosition;
  p->offset = Vec4{0.0f, 0.0f, -5.0f, 1.0f};
  p = Glow(33, 0.08f, 0);
  p->updateCallback = &CopyShotsFollowCaster;
  return 0;
}

int PanelSceneCGlow(ScriptContext*) {
  PppInstance* p = Glow(16, 0.2f, 0);
  p->translation = S().casterPosition;
  p->offset = Vec4{0.0f, 0.0f, -17.0f, 1.0f};
  return 0;
}

int PanelSceneCShotsStart(ScriptContext*) {
  Vec4 from, centre;
  CopyShotsCasterBone(&from);
  CopyShotsVolleyCentre(&centre);
  int32_t lost = 0;
  for (int32_t k = 0; k < kPanelVolley; ++k) {
    ShotRecord* s = &S().cShots[k];
    CopyShotsVolleyFlight(s, k, from, centre, S().facing);
    PppInstance* p = PppInstanceCreateWithCallback(&s->shot, 0.08f, 39, 0, 0, nullptr);
    SetAngles(p, s->angles);
    s->targetSlot = k;
    lost += 1 - CopyShotsStartTask(s, &PanelSceneCShotTask);
  }
  S().c.launched = kPanelVolley;
  S().c.finished = lost;
  CopyShotsRelease(Slot(33));
  HideCaster();
  return 0;
}

void PanelSceneCShotTask(TaskNode* node) {
  ShotRecord* s = TaskData<ShotRecord>(node);
  if (s->countdown > 0) s->countdown -= 1;
  const Vec4 p = CopyShotsFlightPoint(s);
  ModelCopyDraw(s->angles, &p, 128);
  s->shot.translation = p;
  if (s->countdown > 0) return;
  int32_t program = 4;
  if (s->targetSlot == 0) {
    const PanelSceneEntry* e = S().current;
    for (int32_t j = 0; j < e->length; ++j) Host::BattleHit(Battle.caster, BattleContextActorIndex(e->slots[j]), 0);
    Host::ResourceItemInstall(7, 2, CueItem());
    Host::SoundPlayAt(Sound(18), &s->end, 256);
    program = 25;
  }
  PppInstance* impact = PppInstanceCreateWithCallback(&s->impact, 0.4f, program, 0, 0, nullptr);
  impact->translation = Vec4{s->end.x, s->end.y - 0.5f, s->end.z, 1.0f};
  impact->angles.y = S().facing;
  CopyShotsRelease(&s->shot);
  S().c.finished += 1;
  TaskFree(node);
}

// ---------------------------------------------------------------------------
// Scenes D and E.

int PanelSceneDGlow(ScriptContext*) {
  PppInstance* p = Glow(13, 0.5f, 0);
  p->translation = S().casterPosition;
  S().secondForm = 0;
  return 0;
}

int PanelSceneDEPrepare(ScriptContext*) {
  if (S().secondForm == 1) Host::ActorSetHidden(Attachment(), 1);
  S().launchCountdown = 0;
  S().nextShot = 0;
  S().de.launched = S().current->length;
  S().de.finished = 0;
  return 0;
}

int PanelSceneDELaunch(ScriptContext* c) {
  if (S().launchCountdown > 0) {
    S().launchCountdown -= 1;
    return 0;
  }
  // Every character of the entry has its shot (none when it names none).
  if (S().nextShot < S().de.launched) {
    Vec4 from;
    if (S().secondForm == 0) {
      from = S().casterPosition;
      Vec4 offset = {Rnd(5.0f), 0.0f, 0.0f, 1.0f};
      offset.z = Rnd(2.0f) - 16.0f;
      const float angles[2] = {0.0f, S().facing};
      VecRotateAdd(angles, &from, &offset);
      from.w = 1.0f;
    } else {
      CopyShotsCasterBone(&from);
    }
    ShotRecord* s = &S().deShots[S().nextShot];
    s->start = from;
    const int32_t slot = S().current->slots[S().nextShot];
    CopyShotsCharacterPoint(slot, &s->end);
    if (S().secondForm == 0) {
      s->end.x += Rnd(4.0f);
      s->end.y += Rnd(4.0f);
      s->end.z += Rnd(4.0f);
    }
    CopyShotsAim(s);
    s->countdown = s->total = 1 + static_cast<int32_t>(CopyShotsDistance(s->start, s->end) / 10.0f);
    s->targetSlot = slot;
    if (TaskStart(&PanelSceneDEShotTask, TaskWord(s), 0) == nullptr) S().de.finished += 1;
    S().launchCountdown = 4 + Host::RandomInt() % 8;
    S().nextShot += 1;
  }
  if (S().nextShot >= S().de.launched) {
    PppInstance* glow = Slot(13);
    glow->updateCallback = &GlowFadeCountdown;
    glow->userWord = 60;
    c->state = kScriptRunning;
  }
  return 0;
}

void PanelSceneDEShotTask(TaskNode* node) {
  ShotRecord* s = TaskData<ShotRecord>(node);
  if (s->countdown > 0) s->countdown -= 1;
  const Vec4 p = CopyShotsFlightPoint(s);
  ModelCopyDraw(s->angles, &p, 128);
  if (s->countdown > 0) return;
  PanelSceneDEImpact(s, s->angles);
  if (S().secondForm == 1) {
    FlashRecord.fade = RgbaFadeRecord{{128, 128, 128, 128}, {128, 128, 128, 0}, 0, 20, 20, 0, 72, {}};
    TaskStart(&RgbaFadeTask, RgbaFadeData(&FlashRecord.fade), 0);
    s->total += 8;
    s->countdown = s->total;
    Host::ActorGetPointPosition(Battle.casterObject, 11, &s->start);
    s->start.w = 1.0f;
    node->callback = &PanelSceneEReturnTask;
    return;
  }
  CopyShotsBounceStart(node, s, p, 10.0f);
}

void PanelSceneDEImpact(ShotRecord* s, const float* angles) {
  const int32_t row = CopyShotsImpactRow();
  Impact(s, angles, kImpactPrograms[row], kImpactScales[row], &HitEventTarget);
  const bool d = S().secondForm == 0;
  Host::ResourceItemInstall(7, d ? 0 : 1, CueItem());
  Host::SoundPlayAt(Sound(d ? 13 : 11), &s->end, 256);
}

void PanelSceneEReturnTask(TaskNode* node) {
  ShotRecord* s = TaskData<ShotRecord>(node);
  if (s->countdown > 0) {
    s->countdown -= 1;
    if (s->countdown == 8) {
      CommandListStartActor(kCasterPosition, &GlobalCommandList, kListCatch);
      S().launchCountdown = 31;
    }
  }
  if (s->countdown == 0) Host::ActorSetHidden(Attachment(), 0);
  const float b = static_cast<float>(s->countdown) / static_cast<float>(s->total), a = 1.0f - b;
  const Vec4 p = {s->start.x * a + s->end.x * b,
                  2.0f * a * b * (s->start.y - 15.0f) + a * a * s->start.y + b * b * s->end.y,
                  s->start.z * a + s->end.z * b, 1.0f};
  if (s->countdown > 0) {
    ModelCopyDraw(s->angles, &p, 128);
    return;
  }
  S().launchCountdown -= 1;
  if (S().launchCountdown > 0) return;
  S().de.finished += 1;
  TaskFree(node);
}

int PanelSceneDSound(ScriptContext*) {
  Host::SoundPlayItemEx(Sound(12), 120);
  return 0;
}

int PanelSceneDGlowEnd(ScriptContext*) {
  CopyShotsRelease(Slot(13));
  return 0;
}

// ---------------------------------------------------------------------------
// The scene scripts.

namespace {

using namespace script;
constexpr uint32_t kLevel = Halves(64, 256);

SCRIPT(BodyA,
       // 0
       CommandListActor(kCaster, &GlobalCommandList, kListA), Native(&PanelSceneAStart), Wait(10),
       // 10
       Cue(1, &PanelMainPackage, 5), Wait(10),
       // 20
       Native(&PanelSceneATrailStart), Wait(111),
       // 131
       Native(&PanelSceneASwap), Wait(2),
       // 133
       Native(&PanelSceneAShotsStart), Wait(95),
       // 228
       Native(&PanelCasterShow), Wait(10),
       // 238
       WaitNative(&CopyShotsEndTest1), End());

SCRIPT(BodyB,
       // 0
       CommandListActor(kCaster, &GlobalCommandList, kListB), Wait(13),
       // 13
       Cue(1, &PanelMainPackage, 3), Native(&PanelSceneBGlow), Wait(14),
       // 27
       Native(&CopyShotsFollowStart), Wait(92),
       // 119
       Native(&PanelSceneBShotsStart), Wait(40),
       // 159
       Cue(1, &PanelMainPackage, 4), Wait(56),
       // 215
       Native(&PanelCasterShow), Wait(10),
       // 225
       WaitNative(&CopyShotsEndTest2), End());

SCRIPT(BodyC,
       // 0
       SoundPlay(16, &PanelSoundPackage, kLevel), Cue(1, &PanelMainPackage, 7),
       CommandListActor(kCaster, &GlobalCommandList, kListC), Native(&PanelSceneCGlows), Wait(106),
       // 106
       Native(&PanelSceneCGlow), Wait(57),
       // 163
       SoundPlay(17, &PanelSoundPackage, kLevel), Native(&CopyShotsRingStart), Wait(2),
       // 165
       Native(&PanelSceneCShotsStart), Wait(87),
       // 252
       Native(&PanelCasterShow), Wait(10),
       // 262
       WaitNative(&CopyShotsEndTest3), End());

SCRIPT(BodyD,
       // 0
       SoundPlay(12, &PanelSoundPackage, kLevel), CommandListActor(kCaster, &GlobalCommandList, kListD1), Wait(160),
       // 160
       Cue(1, &PanelMainPackage, 6), Native(&PanelSceneDGlow), Wait(38),
       // 198; L is the frame on which the launches are over
       Native(&PanelSceneDEPrepare), WaitNative(&PanelSceneDELaunch), Wait(9),
       // L + 10
       CommandListActor(kCaster, &GlobalCommandList, kListD2), Native(&PanelSceneDSound), Wait(60),
       // L + 70
       Native(&PanelSceneDGlowEnd), WaitNative(&CopyShotsEndTest4), Wait(9),
       // 10 frames after the end test
       End());

SCRIPT(BodyE,
       // 0
       SoundPlay(10, &PanelSoundPackage, kLevel), CommandListActor(kCaster, &GlobalCommandList, kListE),
       Native(&CopyShotsSetSecondForm), Wait(35),
       // 35
       Native(&PanelSceneDEPrepare), WaitNative(&PanelSceneDELaunch), WaitNative(&CopyShotsEndTest4),
       End());

// The prefixes of scenes A and B: the variant, the opening sound, the body.
SCRIPT(PrefixA0, SetRegister(0, 0), SoundPlay(2, &PanelSoundPackage, kLevel), JumpTo(&BodyA.words[0]));
SCRIPT(PrefixA2, SetRegister(0, 2), SoundPlay(4, &PanelSoundPackage, kLevel), JumpTo(&BodyA.words[0]));
SCRIPT(PrefixA3, SetRegister(0, 3), SoundPlay(6, &PanelSoundPackage, kLevel), JumpTo(&BodyA.words[0]));
SCRIPT(PrefixA1, SetRegister(0, 1), SoundPlay(8, &PanelSoundPackage, kLevel), JumpTo(&BodyA.words[0]));
SCRIPT(PrefixB0, SetRegister(0, 0), SoundPlay(14, &PanelSoundPackage, kLevel), JumpTo(&BodyB.words[0]));
SCRIPT(PrefixB1, SetRegister(0, 1), SoundPlay(19, &PanelSoundPackage, kLevel), JumpTo(&BodyB.words[0]));
SCRIPT(PrefixB2, SetRegister(0, 2), SoundPlay(21, &PanelSoundPackage, kLevel), JumpTo(&BodyB.words[0]));

// The scene table: script index -> the scene script.
constinit const ScriptWord* const kSceneTable[kPanelScripts + 1] = {
    nullptr,           PrefixA0.First(), PrefixA0.First(), PrefixA2.First(), PrefixA2.First(), PrefixA3.First(),
    PrefixA3.First(),  PrefixA1.First(), PrefixA1.First(), PrefixB0.First(), PrefixB0.First(), PrefixB1.First(),
    PrefixB1.First(),  PrefixB2.First(), PrefixB2.First(), BodyC.First(),    BodyE.First(),    BodyD.First(),
};

}  // namespace

const ScriptWord* PanelSceneScript(int32_t index) {
  return index >= 1 && index <= kPanelScripts ? kSceneTable[index] : nullptr;
}
