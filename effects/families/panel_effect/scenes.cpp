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
#include "fxlib/ppp_instances.h"
#include "fxlib/script_writer.h"
#include "fxlib/trail_ribbon.h"

constexpr CopyShotsPrograms kPanelPrograms = {
    .throwGlow = {7, 18, 9, 23},
    .throwSwirl = 10,
    .throwLaunchGlow = {8, 19, 12, 24},
    .throwKeepsGlow0 = false,
    .trailSprite = 10,
    .flightGlow = 16,
    .flightFollow = {1, 20, 14},
    .volleyAura = 5,
    .volleyFollow = 33,
    .volleyGlow = 16,
    .volleyShot = 39,
    .volleyFirstImpact = 25,
    .volleyImpact = 4,
    .rainGlow = 13,
    .rainImpacts = {31, 27, 28, 29, 30, 26},
};

namespace {

constexpr int32_t kCaster = 0xffff;

PanelEffectState& S() { return *State; }

// --- per-variant tables ---

// The flights of scenes A and B: the flight instance, the impact and its
// sound.
struct SceneVariant {
  int32_t shotProgram;
  float shotScale;
  int32_t impactProgram;
  int32_t impactSound;
};
constexpr SceneVariant kSceneA[4] = {
    {38, 0.1f, 6, 3},
    {32, 0.15f, 17, 9},
    {10, 0.1f, 11, 5},
    {36, 0.2f, 22, 7},
};
constexpr SceneVariant kSceneB[3] = {
    {3, 0.2f, 0, 15},
    {35, 0.2f, 21, 20},
    {34, 0.2f, 15, 22},
};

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

void* Attachment() { return CopyShotsAttachment(); }

void* CueItem() { return Host::ResourceGetItem(&PanelMainPackage, 9, 1); }
void* Sound(int32_t item) { return Host::ResourceGetItem(&PanelSoundPackage, 6, item); }

void HideCaster() {
  CopyShotsHideAttachment();
  Host::ActorFadeTo(Attachment(), 0.0f, 1);
}

// The shots of scenes A and B: one per character of the entry, A's over
// |d| / 6 frames with variant 0's trail, B's over |d| / 8, each with its
// variant's flight instance.
int32_t SceneAFrames(float d) { return static_cast<int32_t>(d / 6.0f); }
int32_t SceneBFrames(float d) { return static_cast<int32_t>(d * 0.125f); }

void SceneAShow(ShotRecord* s) {
  const int32_t v = S().aVariant;
  if (v == 0) CopyShotsTrailStart(&s->trail);
  CopyShotsFlightInstanceStart(s, kSceneA[v].shotProgram, kSceneA[v].shotScale);
}

void SceneBShow(ShotRecord* s) {
  const SceneVariant& v = kSceneB[S().bVariant];
  CopyShotsFlightInstanceStart(s, v.shotProgram, v.shotScale);
}

void ShotsStart(CopyShotsFrames frames, CopyShotsShow show, TaskRoutine task, ShotRecord* shots,
                CopyShotsTally* tally) {
  const PanelSceneEntry* e = S().current;
  CopyShotsLaunch(shots, e->length, e->slots, frames, show, task, tally);
}

void AbImpact(ShotRecord* s, const float* angles, const SceneVariant& v) {
  CopyShotsImpactStart(s, angles, v.impactProgram, 0.2f, &HitEventTarget);
  if (s->shotIndex == 0) Host::SoundPlayAt(Sound(v.impactSound), &s->end, 256);
  Host::ResourceItemInstall(7, 1, CueItem());
}

}  // namespace

// ---------------------------------------------------------------------------
// The sprite trail.

void PanelTrailRibbon(SpriteTrail* t, const Mat4* g, const Vec4* position) {
  SpriteTrailDraw(t, g, position, {.project = true, .depthCopy = false, .keyedQuads = false, .wholeLengths = false});
}

// ---------------------------------------------------------------------------
// Scene A.

int PanelSceneAShotsStart(ScriptContext*) {
  ShotsStart(&SceneAFrames, &SceneAShow, &CopyShotsThrowTask, S().aShots, &S().a);
  HideCaster();
  return 0;
}

void PanelSceneAImpact(ShotRecord* s, const float* angles, int32_t variant) {
  AbImpact(s, angles, kSceneA[variant & 3]);
}

int PanelCasterShow(ScriptContext*) {
  CopyShotsShowAttachment();
  Host::ActorFadeTo(Attachment(), 1.0f, 10);
  return 0;
}

// ---------------------------------------------------------------------------
// Scene B.

int PanelSceneBShotsStart(ScriptContext*) {
  ShotsStart(&SceneBFrames, &SceneBShow, &CopyShotsFlightTask, S().bShots, &S().b);
  if (S().bFollow != nullptr) CopyShotsRelease(S().bFollow);
  HideCaster();
  return 0;
}

void PanelSceneBImpact(ShotRecord* s, const float* angles, int32_t variant) {
  AbImpact(s, angles, kSceneB[variant]);
}

// ---------------------------------------------------------------------------
// Scene C.

int PanelSceneCShotsStart(ScriptContext*) {
  CopyShotsVolleyLaunch(S().cShots, &PanelSceneCShotTask);
  HideCaster();
  return 0;
}

void PanelSceneCShotTask(TaskNode* node) {
  ShotRecord* s = TaskData<ShotRecord>(node);
  Vec4 p;
  if (!CopyShotsFlightStep(s, true, &p)) return;
  if (s->targetSlot == 0) {
    const PanelSceneEntry* e = S().current;
    for (int32_t j = 0; j < e->length; ++j) Host::BattleHit(Battle.caster, BattleContextActorIndex(e->slots[j]), 0);
    Host::ResourceItemInstall(7, 2, CueItem());
    Host::SoundPlayAt(Sound(18), &s->end, 256);
  }
  CopyShotsVolleyArrive(node, s, nullptr);
}

// ---------------------------------------------------------------------------
// Scenes D and E.

int PanelSceneDEPrepare(ScriptContext*) {
  CopyShotsRainBegin(S().current->length, true);
  return 0;
}

int PanelSceneDELaunch(ScriptContext* c) {
  CopyShotsRain& rain = S().de;
  if (rain.delay > 0) {
    rain.delay -= 1;
    return 0;
  }
  // Every character of the entry has its shot (none when it names none).
  if (rain.next < rain.tally.launched) {
    const Vec4 from = CopyShotsRainFrom(false);
    ShotRecord* s = &S().deShots[rain.next];
    CopyShotsRainTarget(s, from, S().current->slots[rain.next]);
    CopyShotsAim(s);
    s->countdown = s->total = 1 + static_cast<int32_t>(CopyShotsDistance(s->start, s->end) / 10.0f);
    if (TaskStart(&PanelSceneDEShotTask, TaskWord(s), 0) == nullptr) rain.tally.finished += 1;
    CopyShotsRainNextDelay();
    rain.next += 1;
  }
  if (rain.next >= rain.tally.launched) CopyShotsRainOut(c);
  return 0;
}

void PanelSceneDEShotTask(TaskNode* node) {
  ShotRecord* s = TaskData<ShotRecord>(node);
  Vec4 p;
  if (!CopyShotsFlightStep(s, false, &p)) return;
  PanelSceneDEImpact(s, s->angles);
  if (S().de.secondForm == 1) {
    CopyShotsGreyFlash(&FlashRecord);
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
  CopyShotsRainImpact(s, angles);
  const bool d = S().de.secondForm == 0;
  Host::ResourceItemInstall(7, d ? 0 : 1, CueItem());
  Host::SoundPlayAt(Sound(d ? 13 : 11), &s->end, 256);
}

void PanelSceneEReturnTask(TaskNode* node) {
  ShotRecord* s = TaskData<ShotRecord>(node);
  if (s->countdown > 0) {
    s->countdown -= 1;
    if (s->countdown == 8) {
      CommandListStartActor(kCasterPosition, &GlobalCommandList, kListCatch);
      S().de.delay = 31;
    }
  }
  if (s->countdown == 0) CopyShotsShowAttachment();
  const float b = static_cast<float>(s->countdown) / static_cast<float>(s->total), a = 1.0f - b;
  const Vec4 p = {s->start.x * a + s->end.x * b,
                  2.0f * a * b * (s->start.y - 15.0f) + a * a * s->start.y + b * b * s->end.y,
                  s->start.z * a + s->end.z * b, 1.0f};
  if (s->countdown > 0) {
    ModelCopyDraw(s->angles, &p, 128);
    return;
  }
  S().de.delay -= 1;
  if (S().de.delay > 0) return;
  S().de.tally.finished += 1;
  TaskFree(node);
}

int PanelSceneDSound(ScriptContext*) {
  Host::SoundPlayItemEx(Sound(12), 120);
  return 0;
}

// ---------------------------------------------------------------------------
// The scene scripts.

namespace {

using namespace script;
constexpr uint32_t kLevel = Halves(64, 256);

SCRIPT(BodyA,
       // 0
       CommandListActor(kCaster, &GlobalCommandList, kListA), Native(&CopyShotsThrowGlowStart), Wait(10),
       // 10
       Cue(1, &PanelMainPackage, 5), Wait(10),
       // 20
       Native(&CopyShotsThrowTrailStart), Wait(111),
       // 131
       Native(&CopyShotsThrowLaunchGlow), Wait(2),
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
       Cue(1, &PanelMainPackage, 3), Native(&CopyShotsFlightGlowStart), Wait(14),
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
       CommandListActor(kCaster, &GlobalCommandList, kListC), Native(&CopyShotsVolleyAuraStart), Wait(106),
       // 106
       Native(&CopyShotsVolleyGlowStart), Wait(57),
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
       Cue(1, &PanelMainPackage, 6), Native(&CopyShotsRainGlowStart), Wait(38),
       // 198; L is the frame on which the launches are over
       Native(&PanelSceneDEPrepare), WaitNative(&PanelSceneDELaunch), Wait(9),
       // L + 10
       CommandListActor(kCaster, &GlobalCommandList, kListD2), Native(&PanelSceneDSound), Wait(60),
       // L + 70
       Native(&CopyShotsRainGlowRelease), WaitNative(&CopyShotsEndTest4), Wait(9),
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
