// Effect 0165: the caster charges through a series of particle programs, a
// glow pass on its model and a sparkling trail from one of its bones while
// the camera circles; the targets are tinted and slowed to a stop; at the end
// the shard field bursts out of the targets, the hit lands on all of them and
// everything is restored. Two 741-frame scripts on the shard-field skeleton;
// this header holds what the scripts and the natives share.
#pragma once

#include <stdint.h>

#include "effects/families/shard_field/shard_field.h"
#include "fxlib/script.h"

// The camera keys the natives compute: A, B0 and B1, C, D and E, each the
// second (or only) key of its instruction.
extern float Spell0165TargetA[3];
extern float Spell0165TargetB[6];
extern float Spell0165TargetC[3];
extern float Spell0165EyeD[6];
extern float Spell0165TargetE[6];

// Natives of the action script.
int Spell0165DimScene(ScriptContext*);
int Spell0165StartBoneTrail(ScriptContext*);
int Spell0165StartProgramMain(ScriptContext*);
int Spell0165StartProgram1(ScriptContext*);
int Spell0165StartProgram2(ScriptContext*);
int Spell0165SwitchToPrograms3And5(ScriptContext*);
int Spell0165StartProgram4(ScriptContext*);
int Spell0165TintTargets(ScriptContext*);
int Spell0165PausePrograms(ScriptContext*);
int Spell0165ResumePrograms(ScriptContext*);
int Spell0165ReleasePrograms(ScriptContext*);
int Spell0165StartProgram6(ScriptContext*);
int Spell0165StartShardBurst(ScriptContext*);
int Spell0165SlowTargetsHook(ScriptContext*);
// Natives of the camera script.
int Spell0165CameraKeyA(ScriptContext*);
int Spell0165StartGlow(ScriptContext*);
int Spell0165StopGlow(ScriptContext*);
int Spell0165MoveProgram3ToTargets(ScriptContext*);
int Spell0165CameraKeyB(ScriptContext*);
int Spell0165MoveProgram3ToCaster(ScriptContext*);
int Spell0165CameraKeyC(ScriptContext*);
int Spell0165CameraKeyD(ScriptContext*);
