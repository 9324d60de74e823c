// Effect 0613: the curve cast of effect 0155 on a shorter timeline. The
// camera's set-up builds the graph and looks along the curves at once, the
// main program starts its first particle programs in its first call, a
// point travels the curves, and one hit on all targets ends it; the targets
// stay in place.
#pragma once

#include <stdint.h>

#include "effects/families/curve_cast/curve_cast.h"

extern EgoCam Spell0613CameraObject;
extern EgdBlur2 Spell0613BlurNode;
extern EgoFlash Spell0613FlashNode;
extern CurveAimTask Spell0613CurveTask;

// The family's curve and motion programs as this effect runs them.
inline constexpr CurveAimForm kSpell0613CurveAim{.reaim = {2, 0, 0}};
inline constexpr CurveMotionForm kSpell0613CurveMotion{.motion190 = false, .resetAt61 = true, .start188 = true};

void Spell0613CameraProgram(EgoTaskContext* c);
void Spell0613MainProgram(EgoTaskContext* c);
void Spell0613CurveProgram(EgoTaskContext* c);
// Inserts the curve task, does its first step's work at once and has both
// curves laid out.
void Spell0613CurveSpawn();
