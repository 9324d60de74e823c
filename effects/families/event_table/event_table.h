// The event-table effects and the routines the prop effects of the
// timed-table family share with them: a prop model (an object the host makes
// from extra resource 12309) standing in front of a target, a list of motions
// played on it, the screen dimmed with a save and a restore of the host's
// screen values, a textured shape drawn on the prop's model while it fades,
// and the hit sent from a table row.
//
// The frame: the timed-table start sequence (with the register range), the
// calculation routine FrameStartupWaitAlt (the load request with flag 1),
// the self-ending draw routine with the scene's pause flag, and
// ExtraObjectEnd as the end routine (the prop restored, the extra resource's
// part given back, the work area freed).
#pragma once

#include <stdint.h>

#include "effects/families/timed_table/timed_table.h"
#include "frame/types.h"
#include "fxlib/frame_driven.h"

constexpr int32_t kPropResource = 12309;
constexpr uint32_t kActorModelWordOffset = 0x830;

// The effect's caster, first target (255 when the host names none) and the
// target's actor.
extern int32_t EventCaster;
extern int32_t EventTarget;
extern void* EventTargetActor;
constexpr int32_t kEventNoTarget = 255;
// The first target of the effect (EffectGetTargets, entry 0), or kEventNoTarget.
int32_t EventFirstTarget();
// Row start of the hit: BattleHit(handle, first target, 0) (nothing without a
// target); 1.
int TargetHitStart(void*);

// 1 when caster and target stand on the same side (both in the host's list
// 9, or both in list 11): the prop then stands along the target's facing.
int EventSameSide(int32_t caster, int32_t target);
// normalise(position of the caster - position of the target), w 0.
Vec4 EventTowardCaster(int32_t caster, int32_t target);

// --- the prop ---
extern void* PropObject;  // null until made
extern int32_t PropDone;
extern float PropFade;    // 1.0 down to 0
// How the prop is made: the event-table effects bind the resource's part
// before they create the object and switch its model off; the timed-table
// prop effects create it first and leave the model alone.
enum class PropMaking { BindFirst, CreateFirst };
// Makes the prop once (later calls keep it); returns it.
void* PropMake(PropMaking how);
// The model word of a host actor record (+0x830); null for no actor.
void* ActorModelWord(void* actor);
// End routine (overlay word 1): the prop restored, part 1 of the extra
// resource given back, the work area freed; 1.
int ExtraObjectEnd();
// Row end: ModelSetLighting(prop, 0) (nothing while there is no prop); 1.
int PropLightOffEnd(void*);
// Row start of the prop's fade: the member's preparation, then fade 1.0; 1.
template <void (*Prepare)()>
int PropFadeRowStart(void*) {
  Prepare();
  PropFade = 1.0f;
  return 1;
}
// fade minus `step` while the scene runs, kept within [0, 1].
void PropFadeStep(float step);

// --- the motion-list player ---
struct MotionListEntry {
  int32_t motion;                // 0 ends the list
  int32_t endFrame;              // 0: the motion's own last frame
  int (*routine)(int32_t);       // called every step while the entry is current, or null
  int32_t argument;
};
static_assert(sizeof(MotionListEntry) == 16);
struct MotionListPlayer {
  const MotionListEntry* list;
  void* actor;
  int32_t index;
  int32_t endFrame;              // 0: the current entry's motion not started yet
};
extern MotionListPlayer GlobalMotionPlayer;
// The prop's list of the timed-table prop effects and of spell 0188.
extern const MotionListEntry kPropMotions[4];
void MotionListStart(MotionListPlayer* player, const MotionListEntry* list, void* actor);
// One step: starts the current motion (motion set 1) when it has not been
// started; once the motion's frame has reached its end frame the next entry
// starts; the current entry's routine runs. A motion whose end the host
// reports as -1 ends the list.
void MotionListStep(MotionListPlayer* player);
void MotionListStepGlobal();

// --- the screen dim ---
struct ScreenDimState {
  float level;           // L
  float previousFactor;  // the factor last applied; 1.0 at load
  float params3[3];
  float paramA, paramB, paramC;
  float savedLevel;
};
extern ScreenDimState ScreenDim;
void ScreenParamsSave();
void ScreenParamsRestore();
// Row start: scene flag 4 set, L = 1.0, the screen values saved; 1.
int ScreenDimStart(void*);
// Row end: scene flag 4 cleared, the saved screen values put back; 1.
int ScreenDimEnd(void*);
// One frame of the level: while `brighten` is 0 it falls by 0.7 / 15 per
// frame down to 0.3; once it is 1 it rises by 0.035 and the row ends (0) when
// it reaches or would pass 1.0 (nothing is applied then); else 1.
int ScreenDimLevelStep(int brighten);
// Applies L: colour factors, screen factors as the ratio to the factor last
// applied, the screen level and the neutral render colour (right after the
// colour factors when renderColorFirst is set, else last).
void ScreenDimApply(int renderColorFirst);
// Applies L to the colour factors and the render colour only.
void ScreenDimApplyColors();
inline int ScreenDimStep(int brighten, int renderColorFirst) {
  if (ScreenDimLevelStep(brighten) == 0) return 0;
  ScreenDimApply(renderColorFirst);
  return 1;
}

// --- the textured shape ---
struct TexturedShape {
  void* object;       // the model the shape is drawn on
  float red, green, blue;
  int32_t alphaByte;  // alpha = byte / 128
  float k;
  const Mat4* matrix;
  int32_t scrollU, scrollV;
};
// Draws the shape with the texture page of the package's kind-2 item `item`:
// nothing when the host cannot resolve the page.
void TexturedShapeDraw(int32_t item, const TexturedShape& shape);
// What the page word of a kind-2 item says.
struct TexturePage {
  int32_t id, page, width, height;
};
TexturePage TexturePageOf(uint32_t low, uint32_t high);
// The texture offset of a scroll over `size` texels (65536 units per texel).
float TextureOffset(int32_t scroll, int32_t size);

// The shapes' transform: 0.001 in x, y and z.
extern const Mat4 kPropShapeScale;
// The prop's scrolling shape: red at the prop's fade, u scrolled by twice
// the scroll speed per draw.
void PropShapeScrollReset();
void PropShapeScrollDraw(int32_t item);
// Draws `shape` with the texture scrolled by the accumulators (its own
// scroll words are replaced), then u grows by twice the scroll speed.
void ScrollingShapeDraw(int32_t item, TexturedShape shape);
// One frame of the prop's fade with the scrolling shape: fade minus `step`,
// the prop faded to it, the shape of `item` drawn; once the fade is 0 the
// prop is done and the row ends (0); else 1.
int PropShapeFadeStep(int32_t item, float step);

// Sets up the global table (rows 0 to n - 1 live).
inline void EventTableInit(const TimedCallbackRow* rows, int32_t n) {
  TimedCallbackSetup(&GlobalTimedCallbacks, rows, n);
}

// --- small vector helpers of the placement and shape routines ---
Vec4 Vec3Normalised(const Vec4& v);  // w kept; the zero vector stays zero
Vec4 Vec3Cross(const Vec4& a, const Vec4& b);  // w 0
float Vec3Dot(const Vec4& a, const Vec4& b);
// Rows (x, 0), (y, 0), (z, 0), (0, 0, 0, 1) with x = cross(up, z) and
// y = cross(z, x), both normalised; z taken as given.
Mat4 BasisFromZ(const Vec4& z);
inline Vec4 MatRow(const Mat4& m, int r) { return Vec4{m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2], m.m[4 * r + 3]}; }
