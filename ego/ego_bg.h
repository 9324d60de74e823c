// Ego background and screen-value nodes.
//
// EgoBgVal keeps the host's ambient colour and scene values from the moment
// it is made, moves two four-float values (the colour factors and the
// background factors) toward their targets once per frame, hands the
// results to the host, and gives the saved values back when it is released.
// EgoBgAmb moves the scene's ambient light the same way. The screen factors
// turn colour factors into the ratios the host's screen pass takes.
#pragma once

#include <stdint.h>

#include "ego/ego_core.h"
#include "frame/types.h"

// Classes, in alphabetical order.
struct EgoBgAmb : EgoNodeHeader {
  Vec4 current;  // 0 to 128 scale
  Vec4 target;
  Vec4 delta;
  float rate;
  float progress;
  int32_t eased;
  float base[3];  // base ambient r, g, b
};

// EgoBgVal flags.
constexpr uint32_t kEgoBgValEased = 1;       // move by (target - value) x rate
constexpr uint32_t kEgoBgValSceneFlag = 2;   // scene flag 1 is raised by this node
constexpr uint32_t kEgoBgValRelease = 4;     // release at the end value

struct EgoBgVal : EgoNodeHeader {
  Vec4 colour;             // colour factors r, g, b, a
  Vec4 colourTarget;
  Vec4 colourDelta;        // change per unit of progress in linear moves
  Vec4 background;         // background factors
  Vec4 backgroundTarget;
  Vec4 backgroundDelta;
  Vec4 savedScene;         // SceneAmbientGet at construction, as floats
  int32_t savedAmbient[4]; // AmbientColorGet at construction
  float rate;
  float progress;          // 0 to 1
  float endValue;          // progress at which a release is due
  float threshold;         // colour level under which scene flag 1 is cleared
  uint32_t flags;
};

extern const EgoClassOf<2> EgoBgAmbClass;
extern const EgoClassOf<2> EgoBgValClass;

void EgoBgAmbEvaluate(EgoEvalContext* c);
void EgoBgAmbRelease(EgoEvalContext* c);
void EgoBgValEvaluate(EgoEvalContext* c);
void EgoBgValRelease(EgoEvalContext* c);

struct EgoBgValInitRecord {
  EgoBgVal* node;
  EgoNodeHeader* parent;
};
// Saves the host's values, values and targets 1.0, raises scene flag 4. The
// caller sets the class.
void EgoBgValInit(const EgoBgValInitRecord& r);

struct EgoBgValStartRecord {
  EgoBgVal* node;
  int32_t eased;
  float rate;
  float endValue;
};
// Starts a change toward the targets the caller has written; the node
// releases itself when its progress reaches the end value.
void EgoBgValStart(const EgoBgValStartRecord& r);

// The last factors handed to the screen and the saved screen level.
struct EgoScreenFactorsState {
  float last[4];
  float savedLevel;
};
extern EgoScreenFactorsState EgoScreenFactors;
void EgoScreenValuesReset();
// Clamps the factors into 0.01 to 100 in place and hands their ratios to
// the last factors to the screen.
void EgoScreenValuesSet(float* factors);
