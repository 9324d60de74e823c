// Effect 0353: played on character 20 (the alternate actor, no targets):
// the stage dims to one warm light under four white flashes while a
// textured ring glows on the actor; bursts of particle program 1 around it
// until frame 179; program 0 under a flash at 180; the actor's after-image
// slides away; the screen trembles; from frame 310 a growing sphere drives
// the model's sphere shader values and per-vertex levels; from 730 the
// lights and colours return over 30 frames, and at 780 everything is
// released and the actor hidden.
#pragma once

#include <stdint.h>

#include "frame/types.h"
#include "fxlib/fades.h"
#include "fxlib/ppp_records.h"
#include "fxlib/script.h"
#include "fxlib/task_pool.h"

// One fade of a light vector: a direction holds (pitch, yaw) in x and y, a
// colour its r, g, b (w written as 1.0).
struct Spell0353LightFade {
  Vec4 current;
  Vec4 from;
  Vec4 to;
  int32_t remaining;
  int32_t frames;
};

struct Spell0353LightRig {
  Spell0353LightFade directions[3];  // scene lights 0 to 2
  Spell0353LightFade colours[4];     // scene lights 0 to 2 and the fourth light vector
  Vec4 savedAngles[3];               // (pitch, yaw, 0, 0)
  Vec4 savedDirections[3];
  Vec4 savedColours[4];
  TaskNode* task;
};

struct Spell0353RevealSphere {
  Vec4 centre;       // in the frame of a model part
  Vec4 worldCentre;  // the centre under the last part's world matrix
  float radius;
  int32_t counter;
  int32_t growing;
};

struct Spell0353WorkArea {
  PppInstance main;                  // particle program 0 from frame 180
  Vec4 facing;                       // (0, yaw, 0, 0)
  Vec4 actorPosition;                // x, z of the actor, y its height, w 1
  RgbaFadeTaskRecord flashes[4];     // flash 0 serves again at frame 180
  ScreenShakeRecord shake;
  ColorFadeRecord colourFadeA;       // frame 0
  ColorFadeRecord colourFadeB;       // frame 730
  Spell0353LightRig lightRig;
  Spell0353RevealSphere reveal;
  TaskNode* revealTask;
  int32_t copyShiftCounter;
  TaskNode* copyShiftTask;           // while the after-image slides
  float ringPhase;                   // texture scroll, 0 <= phase < 1
  int32_t ringFadeInCounter, ringFadeInFrames, ringFadeOutCounter, ringFadeOutFrames;
  int32_t ended;                     // 1 once the script has ended and the clean-up has run
};

extern Spell0353WorkArea* Work;
// The actor (character 20's alternate actor) and its recorded model draw.
void* Spell0353Actor();
extern uint8_t ModelDrawRecord[];

// --- the reveal sphere and the light rig ---

// Where the effect's levels go in the draw area, and the vertices it reads.
constexpr uint32_t kRevealLevelOffset = 0xF0000;
// The vertices a part can have levels for: those the draw area holds below
// the levels, with every level inside the area the host states.
int32_t Spell0353LevelCount(int32_t vertices);

void Spell0353RevealTask(TaskNode* node);
// 1 once the sphere has reached its full radius.
int Spell0353RevealSphereStep();
void Spell0353RevealPass(const Mat4* actor_matrix, Spell0353RevealSphere* sphere);
void Spell0353SphereVertexLevels(float* levels, const Vec4* vertices, int32_t count, const Spell0353RevealSphere* sphere);
void Spell0353LightRigSetup(Spell0353LightRig* rig);
void Spell0353LightRigTask(TaskNode* node);
void Spell0353LightRigRestore(Spell0353LightRig* rig);
// The value a direction fade gives at its remaining / frames, the angles
// taking the shorter way round.
Vec4 Spell0353AngleFadeValue(const Spell0353LightFade& f);
