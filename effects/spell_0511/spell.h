// Effect 0511: the caster and the two characters after it in the battle's
// order gathered at the first target, an orb grown over it, three extra
// models made and grown beside the three, their turns one after another, a
// trail on the first target and a walk away. A 1273-frame main script and a
// 1153-frame camera script drive it, on the start of the breaking model
// effects.
#pragma once

#include <stdint.h>

#include "effects/families/scripted_stage/scripted_stage.h"
#include "frame/fmath.h"
#include "fxlib/command_list.h"
#include "fxlib/fades.h"
#include "fxlib/ppp_records.h"
#include "fxlib/screen_zoom.h"
#include "fxlib/script.h"
#include "fxlib/trail_ribbon.h"

constexpr int kSpell0511Slots = 19;
// Actors: 0 the first target, 1 the caster, 2 and 3 the characters after it,
// 4 to 6 the extra models; each drawn with a matrix of the effect.
constexpr int kSpell0511Actors = 7;
constexpr int kSpell0511Extras = 3;
constexpr int32_t kSpell0511ExtraIds[kSpell0511Extras] = {12314, 12315, 12316};
// The characters the extra models are stored under in the actor table.
constexpr int kSpell0511ExtraCharacter = 32;
// The target position of each actor.
constexpr int kSpell0511Positions[kSpell0511Actors] = {0, -1, 1, 2, 3, 4, 5};

struct Spell0511Actor {
  Vec4 rotation;  // x, y, z
  Vec4 position;  // copied into the matrix every frame
};

struct Spell0511WorkArea {
  PppInstance slots[kSpell0511Slots];
  Mat4 matrices[kSpell0511Actors];
  Spell0511Actor actors[kSpell0511Actors];
  Vec4 gather;
  Vec4 walkStart[3];
  Vec4 walkEnd[3];
  RgbaFadeTaskRecord flashes[2];
  ColorFadeRecord colorFades[2];
  ScreenZoom zooms[3];
  TrailRibbon trail;
  float facing;
  int32_t orbCountdown, trailCountdown, spawnCountdown;
  int32_t walkCountdowns[3];
  int32_t timelineEnded;
};

extern Spell0511WorkArea* Area;
// One for actor 0, then one each shared by actors 1 and 4, 2 and 5, 3 and 6.
extern CommandListState ActorLists[4];
extern void* MainPackage511;
// The battle-setting adjustments of heights (0 unless the setting needs them).
extern float AdjustA, AdjustB;

// The actor's matrix rebuilt from its actor's scale, turned by its rotation.
void Spell0511ActorFrame(int actor);

// Script natives and hooks.
int Spell0511ExtraLoad(ScriptContext*);
int Spell0511OpeningBright(ScriptContext*);
int Spell0511OrbStart(ScriptContext*);
int Spell0511OrbGrowStep(ScriptContext*);
int Spell0511FlashLong(ScriptContext*);
int Spell0511SkyProgramStart(ScriptContext*);
int Spell0511DescendStart(ScriptContext*);
int Spell0511FlashShort(ScriptContext*);
int Spell0511GroundProgramStart(ScriptContext*);
int Spell0511RingProgramStart(ScriptContext*);
int Spell0511TrioStart(ScriptContext*);
int Spell0511ExtrasCreate(ScriptContext*);
int Spell0511ExtrasGrowStep(ScriptContext*);
int Spell0511TrioProgramsStart(ScriptContext*);
int Spell0511TargetPointProgramStart(ScriptContext*);
int Spell0511TrailStart(ScriptContext*);
int Spell0511TurnA(ScriptContext*);
int Spell0511TurnB(ScriptContext*);
int Spell0511TurnC(ScriptContext*);
int Spell0511FinaleStart(ScriptContext*);
int Spell0511WalkStart(ScriptContext*);
int Spell0511WalkStep(ScriptContext*);
