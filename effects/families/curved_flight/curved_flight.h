// The curved caster flight of effects 0390 and 0447: the caster starts a
// host caster action, plays four motions and travels along a weighted
// degree-4 curve to a point just in front of the first target, where an impact
// program strikes all targets; a sound follows the caster from the start and
// the scene is dimmed to half during the flight and brightened after the
// impact. 0390 flies from frame 20 with an arc and drops four trail programs
// at the caster's bone 3; 0447 flies from frame 0 without an arc and flies
// back to its starting place from frame 50.
//
// A member writes its row (CurvedFlightMember), its script and its command
// and cue lists in its own folder, binds its programs and calls
// CurvedFlightOnLoaded from its OnLoadedRoutine.
#pragma once

#include <stdint.h>

#include "effects/families/on_loaded/on_loaded.h"
#include "fxlib/fades.h"
#include "fxlib/ppp_update.h"
#include "fxlib/script.h"

// The member's row.
struct CurvedFlightMember {
  int32_t flightFrames;      // frames of one flight (the counter's start)
  uint8_t frameStepCounter;  // 1: the counter falls by the host frame step (held at 0), 0: by 1
  uint8_t arc;               // 1: a vertical arc by distance in the last 23 frames, 0: y on the curve
  uint8_t goalAtTop;         // 1: the goal's y is the target's top (ActorGetHeightY), 0: its own y
  uint8_t trails;            // 1: four trail programs and the character setting kept and given back
  uint8_t dimAtFlight;       // 1: the flight start dims and stores the screen level (0447)
  float goalBeyond;          // added to the target's width ahead of the caster's facing
  float weights[5];          // of (1 - u)^4, u (1 - u)^3, u^2 (1 - u)^2, u^3 (1 - u), u^4 (coefficients 1, 4, 4, 4, 1)
  int32_t impactPrograms[2]; // for a nonzero target value, for 0
  uint8_t impactAtTop;       // 1: the impact's y at the target's top - 0.5 (start y - 0.5 in scene 395/70)
  const SoundCueItem* impactCues[2];  // for a nonzero target value, for 0
  const SoundCueItem* followCues;     // the sound that follows the caster
};

// The work record, fields in order.
struct CurvedFlightWork {
  PppInstance instances[9];  // impact in 0 (first program) or 4 (second); trails in 5 to 8
  Vec4 start;                // caster's start position (w 1), the flight's start
  Vec4 goal;
  RgbaFadeTaskRecord flash;
  ColorFadeRecord dimming;
  ColorFadeRecord brightening;
  FollowRecord follow;
  SoundCueList impactCues;
  float arcHeight;
  float facing;
  int32_t counter;           // flight frames left
  int32_t total;             // frames of the flight
  int32_t casterAction;      // handle, -1 when none
  int32_t keptSetting;       // character setting given back at the impact
  int32_t targetValue;
  int32_t done;
};

extern CurvedFlightWork FlightWork;

// The set-up after the programs are bound: scene, script (with its first
// instruction), scene flag 4, the timeline and end-watch tasks; with
// `store_level` the screen level is kept for the colour restore.
void CurvedFlightOnLoaded(const CurvedFlightMember* member, const ScriptWord* script, bool store_level);

// Degree-4 ease over five weights with the coefficients 1, 4, 4, 4, 1.
float CurvedFlightEase(const float* weights, float u);
// The arc height for a horizontal distance: 0 up to 100, 30 from 200, linear between.
float CurvedFlightArcHeight(float distance);

// Script natives and the hook.
int CurvedFlightCasterActionStart(ScriptContext* context);
int CurvedFlightStart(ScriptContext* context);
int CurvedFlightMoveHook(ScriptContext* context);
int CurvedFlightImpact(ScriptContext* context);
int CurvedFlightReturnStart(ScriptContext* context);
int CurvedFlightCasterActionEnd(ScriptContext* context);
