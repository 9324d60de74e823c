// The panel effect: a darkened, letterboxed screen with a panel of three
// glyph reels the player stops one by one, the result handed to the host's
// panel service, and then up to four scenes the service names, played one
// after the other; in each, copies of the caster's own model are flung at
// the characters of its entry (scenes A to E).
//
// A member carries the program unchanged and defines its sound and glyph
// package and its info block with one PANEL_EFFECT_MEMBER line.
#pragma once

#include <stdint.h>

#include <type_traits>

#include "effects/families/copy_shots/copy_shots.h"
#include "frame/info_block.h"
#include "frame/overlay.h"
#include "frame/ppp_table.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"
#include "frame/types.h"
#include "fxlib/command_list.h"
#include "fxlib/effect.h"
#include "fxlib/fades.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/ppp_records.h"
#include "fxlib/script.h"
#include "fxlib/standard_frame.h"
#include "fxlib/task_pool.h"

// Shot records per scene: one per character of an entry, and an entry may
// name every target the host can give.
constexpr int kPanelShots = 32;
constexpr int kPanelVolley = 3;
constexpr int kPanelEntries = 4;
constexpr int kPanelScripts = 17;  // script indexes 1 to 17

struct PanelSceneEntry {
  int32_t scriptIndex;  // 1 to 17
  int32_t length;       // characters, at most 32
  uint8_t slots[32];    // battle-context target slot of each character
};
static_assert(sizeof(PanelSceneEntry) == 40);

struct PanelEffectState {
  PppInstance slots[kCopyShotsSlots];  // program n in slot n
  Vec4 casterPosition;
  Vec4 lastEmitPoint;
  // Scene A.
  ShotRecord aShots[kPanelShots];
  SpriteTrail aTrail;
  PppInstance* aCurrent;
  int32_t aEmitCounter;
  int32_t aVariant;
  CopyShotsTally a;
  // Scene B.
  ShotRecord bShots[kPanelShots];
  PppInstance* bFollow;
  int32_t bVariant;
  CopyShotsTally b;
  // Scenes D and E: the rain (second form: scene E; its delay is also the
  // catch countdown of scene E).
  ShotRecord deShots[kPanelShots];
  CopyShotsRain de;
  // Scene C.
  ShotRecord cShots[kPanelVolley];
  CopyShotsTally c;
  float facing;
  PanelSceneEntry entries[kPanelEntries];
  PanelSceneEntry* current;
  int32_t entryCount;
  int32_t cursor;
  int32_t state;
  int32_t done;
};

extern PanelEffectState* State;
extern PanelEffectState StateRecord;

// The packages: the main package (the program set, the models, the cue
// items) is the program's; the sound and glyph package (sounds, glyph
// textures 12 to 22) is the member's.
inline constexpr auto kPanelPppTable = kCopyShotsPppTable;
// The programs the effect releases itself (the flights, the glows it swaps
// or drops) run until then; the others end on their own.
inline constexpr uint16_t kPanelNever = program_set::kNeverEnds;
inline constexpr uint16_t kPanelLifetimes[kCopyShotsSlots] = {
    40, kPanelNever, 40, kPanelNever, 40, 40, 40, kPanelNever, 40, 40,                      // 0-9
    kPanelNever, 40, 40, kPanelNever, kPanelNever, 40, 40, 40, kPanelNever, 40,             // 10-19
    kPanelNever, 40, 40, kPanelNever, 40, 40, 40, 40, 40, 40,                               // 20-29
    40, 40, kPanelNever, kPanelNever, kPanelNever, kPanelNever, kPanelNever, 40, kPanelNever, kPanelNever};  // 30-39
inline constexpr program_set::Plan kPanelSets[] = {program_set::PlanOf(kPanelPppTable, kCopyShotsSlots, kPanelLifetimes)};
inline constexpr PackageComposition kPanelMainItems =
    program_set::WithProgramSets(PackageCounts({{4, 1}, {9, 2}}), kPanelSets, 1);
inline constexpr PackageComposition kPanelSoundItems = PackageCounts({{2, 23}, {3, 23}, {6, 23}});
using PanelPppTableImage = std::remove_const_t<decltype(kPanelPppTable)>;
using PanelMainPackageImage = ResourcePackageImage<PackageSize(kPanelMainItems)>;
using PanelSoundPackageImage = ResourcePackageImage<PackageSize(kPanelSoundItems)>;
extern PanelPppTableImage PanelPrograms;
extern PanelMainPackageImage PanelMainPackage;
extern PanelSoundPackageImage PanelSoundPackage;

// Start, set-up and the frame tasks.
int PanelEffectStart(EffectHandle handle);
void PanelEffectOnLoaded();
void SceneSequencer(TaskNode* node);
void PanelEffectEndWatchTask(TaskNode* node);
void PanelPadPoll();
void PanelReadEntries();
void PanelSequenceEnd();
void PanelCasterDrawReset();
// Pad 0's and pad 1's button words (three each), as the last poll left them.
extern uint16_t PanelPads[2][3];
// The script that starts with script index i (1 to 17), or null.
const ScriptWord* PanelSceneScript(int32_t index);

// The panel phase: the intro script and the natives and hooks it uses.
const ScriptWord* PanelIntroScript();
int PanelBegin(ScriptContext* c);
int PanelWait(ScriptContext* c);
int PanelEnd(ScriptContext* c);
int PanelLetterboxDraw();
int ReelsDraw();
void PanelSoundPlay(void* package, int32_t item, int32_t volume, int32_t pitch);

struct ReelStrip {
  int32_t count;
  const uint8_t* symbols;  // glyph numbers 0 to 10
};
struct Reel {
  const ReelStrip* strip;
  int32_t position;  // 16.16: glyph index of the top cell and the scroll within it
  int32_t speed;
  int32_t countdown;
  int32_t settle;
  int32_t glow;      // -3 to 3
  int32_t state;     // 0 standing, 1 spinning up, 2 spinning, 3 stopping, 4 bouncing
};
struct ReelSet {
  Reel reels[3];
  int32_t spinSpeed;
  int32_t panelX;
  int32_t panelY;
  int32_t countdown;
  int32_t stopIndex;
  int32_t panelState;
  int32_t resultFade;
  int32_t match;
  int32_t active;
};
struct PanelWords {
  int32_t fade;       // 0 to 10
  int32_t waitStep;   // 0 to 4
  int32_t overlayOn;
  int32_t panelOn;
  int32_t letterboxHook;
  int32_t reelHook;
  int32_t setTypes[4];
  int32_t setIndex;
  int32_t setCount;
  int32_t driverState;
  uint8_t result[12];
};
extern PanelWords Panel;
extern ReelSet ReelSets[1];
// Steps of the reel phase, as the panel wait runs them.
void ReelStart();
int ReelDriver();
void ReelSetInit(ReelSet* set);
int OverlayPanelStep(ReelSet* set);
void ReelsSpinUp(ReelSet* set);
int ReelsStep(ReelSet* set);
int ReelMatch(ReelSet* set);
void ReelResult();
// The glyph under a reel (the middle of its three visible cells).
int32_t ReelGlyph(const Reel* reel);

// The scenes: their bodies, natives and tasks (the glows, the throw's
// trail and emitter are the flung-copy routines over these programs).
extern const CopyShotsPrograms kPanelPrograms;
int PanelSceneAShotsStart(ScriptContext* c);
int PanelCasterShow(ScriptContext* c);
int PanelSceneBShotsStart(ScriptContext* c);
int PanelSceneCShotsStart(ScriptContext* c);
int PanelSceneDEPrepare(ScriptContext* c);
int PanelSceneDELaunch(ScriptContext* c);
int PanelSceneDSound(ScriptContext* c);
void PanelSceneCShotTask(TaskNode* node);
void PanelSceneDEShotTask(TaskNode* node);
void PanelSceneEReturnTask(TaskNode* node);
void PanelSceneAImpact(ShotRecord* s, const float* angles, int32_t variant);
void PanelSceneBImpact(ShotRecord* s, const float* angles, int32_t variant);
void PanelSceneDEImpact(ShotRecord* s, const float* angles);
void PanelTrailRibbon(SpriteTrail* trail, const Mat4* g, const Vec4* position);
// The trail sprite's cached primitive given back at the end.
void PanelTrailRelease();

// A member: its sound and glyph package, info block, overlay table and
// effect description (with the routine that runs once the resources are
// loaded: PanelEffectOnLoaded, or one that calls it).
#define PANEL_EFFECT_MEMBER(d0, d1, d2, d3) PANEL_EFFECT_MEMBER_LOADED(&PanelEffectOnLoaded, d0, d1, d2, d3)
#define PANEL_EFFECT_MEMBER_LOADED(onLoaded, d0, d1, d2, d3)                                       \
  constinit PanelSoundPackageImage PanelSoundPackage =                                             \
      BuildResourcePackage<PackageSize(kPanelSoundItems)>(kPanelSoundItems);                       \
  namespace {                                                                                      \
  constexpr InfoBlockDesc kPanelInfo{.number = {d0, d1, d2, d3}};                                  \
  EFFECT_INFO_BLOCK(PanelInfoBlock, kPanelInfo);                                                   \
  }                                                                                                \
  constinit EffectDescription ThisEffect = {&PanelMainPackage, PanelPrograms.entry, onLoaded,      \
                                            kPppWorkSize};                                         \
  EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G1,                                          \
                                        {.start = &PanelEffectStart, .end = &StandardEnd, .draw = &StartupWait}, \
                                        &PanelInfoBlock))
