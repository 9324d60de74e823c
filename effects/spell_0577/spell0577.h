// Effect 0577: a model flies in from far away, rests at the caster's bone 70,
// flies to the targets' centre and breaks into 20 pieces, while the caster
// rises, spins and lands, the scene darkens and the hits land. Two task
// lists (the first stays empty: every task goes into the second), three
// roots (SceneRoot, CameraRoot, ScreenRoot), its own background class and
// three routines that edit the loaded particle programs while it plays.
#pragma once

#include <stdint.h>

#include "ego/ego.h"
#include "frame/types.h"

// --- The plug-in's static objects (spell.cpp).
extern EgoChr Spell0577Caster;
extern EgoShake Spell0577Shake;
extern EgdBlur2 Spell0577Blur;
extern Vec4 CameraLookAtCopy;
extern Vec4 Spell0577FocusPoint;
extern void* Spell0577FirstPackage;
extern void* Spell0577SecondPackage;
constexpr int32_t kSpell0577Model = 12318;  // the extra resource of the free model

// Starts a shake of the EgoShake node.
struct ShakeStart {
  float baseX, ampX, baseY, ampY, frames, scaleStart, scaleSpan;
};
void Spell0577StartShake(const ShakeStart& s);
// Removes a particle node unless its program has finished, then frees it.
void Spell0577RemoveAndFree(EgoNdPart* node);

// --- The program patches (patches.cpp): they work on EgoProgramSet.
void PatchProgramsMarkD();
void PatchProgramsMarkB();
void PatchProgramsHalveKeys();

// --- The background value class (bg_val.cpp).
constexpr uint32_t kEgoBgValLEased = 1;
constexpr uint32_t kEgoBgValLSceneFlag = 2;
constexpr uint32_t kEgoBgValLRelease = 4;
constexpr uint32_t kEgoBgValLFading = 8;
constexpr uint32_t kEgoBgValLFadeEnds = 16;

struct EgoBgValL : EgoNodeHeader {
  Vec4 colour;            // value A: colour factors
  Vec4 colourTarget;
  Vec4 colourDelta;
  Vec4 background;        // value B: multipliers of the saved ambient values
  Vec4 backgroundTarget;
  Vec4 backgroundDelta;
  Vec4 savedAmbient;      // SceneAmbientGet at creation, as floats
  Vec4 fadeFrom;
  Vec4 fadeDelta;
  Vec4 fadeHome;
  int32_t savedColour[4];  // AmbientColorGet at creation
  float rate;
  float progress;
  float endValue;
  float threshold;
  float fadeProgress;
  float fadeRate;
  uint32_t flags;
};
extern const EgoClassOf<2> EgoBgValLClass;

struct EgoBgValLInitRecord {
  EgoBgValL* node;
  EgoNodeHeader* parent;
};
void EgoBgValLInit(const EgoBgValLInitRecord& r);
struct EgoBgValLStartRecord {
  EgoBgValL* node;
  int32_t eased;
  float rate;
  float endValue;
};
void EgoBgValLStart(const EgoBgValLStartRecord& r);
struct EgoBgValLFadeRecord {
  EgoBgValL* node;
  Vec4 target;
  float rate;
  int32_t toHome;  // nonzero: back to the colour shown when the first fade started
};
void EgoBgValLFadeColor(const EgoBgValLFadeRecord& r);
void EgoBgValLEvaluate(EgoEvalContext* c);
void EgoBgValLRelease(EgoEvalContext* c);

// --- The programs.
struct Spell0577CameraBlock : EgoTask {
  int32_t step;
  int32_t frames;
  int32_t speed1, speed2;
  float depth, depthSpeed, depthSpeed2;
  Vec4 centre;
  Vec4 delta;
};
extern Spell0577CameraBlock Spell0577Camera;
void Spell0577CameraProgram(EgoTaskContext* c);

// The model program's record (model.cpp).
struct Spell0577DebrisRecord : EgoTask {
  int32_t counter;
  int32_t k;
  int32_t step;
  float partValue;
  float speedFactor;
  Mat4 bone;
  Vec4 velocity;
  int32_t angle[3];
  int32_t spin[3];
  Mat4 final;
};
struct Spell0577ModelBlock : EgoTask {
  Mat4 inverse;
  Vec4 far;
  Vec4 near;  // the flight delta from step 10 on
  int32_t step;
  int32_t frames;
  float t, s, tSpeed, tJerk, sSpeed, sJerk;
  float savedModelW, savedExhaustW;
  EgoBoneMat* bone;
  EgoMat* casterMatrix;
  void* object;
  Spell0577DebrisRecord debris[20];
};
extern Spell0577ModelBlock Spell0577Model;
void Spell0577ModelSpawn(EgoBoneMat* bone, EgoMat* casterMatrix);
void Spell0577DebrisSpawn(int32_t k, const Vec4& centre);
void Spell0577DebrisTask(EgoTaskContext* c);
// The spin's z value after one call of the slow-down; true once it is at rest.
bool Spell0577SpinSlowDown(int32_t* z);
// A debris piece's first counter from one RandomInt result.
int32_t Spell0577DebrisCounter(int32_t random);

// The blur fades the two programs start; a negative scale keeps the current one.
constexpr float kSpell0577ScaleKept = -1.0f;
void Spell0577BlurFade(float alphaFrom, float alphaTo, float colourRate, float scaleFrom, float scaleTo,
                       float scaleRate);

struct Spell0577MainBlock : EgoTask {
  int32_t step;
  int32_t age;
  int32_t frames;
};
extern Spell0577MainBlock Spell0577Main;
void Spell0577MainProgram(EgoTaskContext* c);
