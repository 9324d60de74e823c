// Effect 0667: the caster and the two party members beside it are taken out
// of the battle scene and moved through staged scenes (a circle, a fall, a
// rise on arcs, pillars, a descent, lightning and a convergence), the targets
// are hit five times each and everything is put back. Its own calculation
// routine runs a state machine; its draw routine and a draw hook draw three
// pools of sprites, ribbons and bolts; the camera path controller moves the
// camera through shot sequences.
//
// The records, the shared state of the parts (slots.cpp: frame, slots,
// start and end; draw.cpp: draw routine, hook and pools; shots.cpp: the
// camera's shot sequences; states.cpp and states_*.cpp: the state machine,
// laid out in states.h) and the constant data tests read live here.
#pragma once

#include <stdint.h>

#include "frame/types.h"
#include "fxlib/actor_utils.h"
#include "fxlib/camera_path.h"
#include "fxlib/ppp_records.h"

// ---------------------------------------------------------------------------
// Characters.

// One character: the runtime's motion slot (id, actor, motion, its length
// and the frames since it started), then what the effect keeps of it.
struct Spell0667Slot {
  ActorSlot motion;    // character = id (255: none), effectWord = actor object
  int16_t facing;      // facing at start, 65536 per turn
  int16_t facingWork;  // facing the working matrix is built with
  int16_t slotTimer;   // counted by state 8
  float bodyWidth;
  float bodyHeight;
  float scaleBase;   // model scale at start
  float scaleWork;   // model scale of the working matrix
  Vec4 position;     // at start; written back at the end
  Vec4 home;         // working position of the working matrix
  Mat4 startMatrix;  // the actor's matrix at start
  Mat4 workMatrix;   // attached to the actor while the effect runs
};
static_assert(__builtin_offsetof(Spell0667Slot, facing) == 20);
static_assert(__builtin_offsetof(Spell0667Slot, bodyWidth) == 28);
static_assert(__builtin_offsetof(Spell0667Slot, position) == 44);
static_assert(__builtin_offsetof(Spell0667Slot, startMatrix) == 76);
static_assert(__builtin_offsetof(Spell0667Slot, workMatrix) == 140);
static_assert(sizeof(Spell0667Slot) == 204);

constexpr int32_t kNoCharacter = 255;
constexpr int kSpell0667Targets = 32;  // the host names up to 32 targets
constexpr int kSpell0667Others = 31;
constexpr int kSpell0667Hits = 5;  // hits per target in state 21

// ---------------------------------------------------------------------------
// Drawing pools.

// Colour word: bytes b0 to b3 in memory order; b3 is the byte colour steps
// lower and whose reaching 0 ends a ribbon.
constexpr uint32_t Colour(uint32_t b0, uint32_t b1, uint32_t b2, uint32_t b3) {
  return b0 | b1 << 8 | b2 << 16 | b3 << 24;
}

struct Spell0667SpriteRecord;
using Spell0667SpriteCallback = void (*)(Spell0667SpriteRecord*, const uint8_t* entry);

struct Spell0667SpriteRecord {
  Vec4 position;  // world (mode 0) or camera space (mode 1)
  float velocity[3];
  float acceleration[3];
  const uint8_t* frameTable;  // null: free
  int32_t mode;               // 0 world sprite turned by angle; 1 camera-space sprite
  Spell0667SpriteCallback callback;
  float size;
  float growth;
  float growthChange;
  int16_t angle;
  uint32_t colour;
  int16_t frameTimer;  // 1/512 frame
  int16_t frameIndex;
};
static_assert(__builtin_offsetof(Spell0667SpriteRecord, frameTable) == 40);
static_assert(__builtin_offsetof(Spell0667SpriteRecord, colour) == 68);

struct Spell0667RibbonRecord {
  Vec4 points[4];
  float coefficients[16];
  const uint8_t* shape;  // frame 0 of the record's block; null: free
  uint8_t pointCount;
  uint8_t elementsPerStep;
  uint8_t mode;    // 0 stepped by length and elementsPerStep; 1 fixed parameter step
  int16_t timer;   // frames since creation
  int16_t length;  // frames the head takes to cross the curve
  uint32_t colour;
  uint32_t colourStep;
  float width;
  float widthStep;
  float widthStepChange;
  float parameterStep;   // mode 1
  int32_t elementCount;  // highest element count written (for the release)
};
static_assert(__builtin_offsetof(Spell0667RibbonRecord, shape) == 128);
static_assert(__builtin_offsetof(Spell0667RibbonRecord, timer) == 136);

struct Spell0667BoltRecord {
  Vec4 endA;
  Vec4 endB;
  const uint8_t* sprite;  // shape data; null: free
  int32_t segments;
  int32_t timer;
  int32_t life;
  uint32_t colour;
  float width;
  int32_t keyCount;  // highest number of keys used (for the release)
};
static_assert(sizeof(Spell0667BoltRecord) == 60);

constexpr int kSpell0667Sprites = 256;
constexpr int kSpell0667Ribbons = 32;
constexpr int kSpell0667RibbonElements = 64;
constexpr int kSpell0667Bolts = 512;
constexpr int kSpell0667Instances = 18;  // numbered 1 to 18
constexpr int32_t kCentreBlockOwner = 0x203;

// ---------------------------------------------------------------------------
// Shared state (static storage of the plug-in).

struct Spell0667StateFlags {
  int16_t entered;
  int16_t counter;
};

constexpr int kSpell0667StateSlots = 101;  // indexed by state value

extern EffectHandle Spell0667Handle;
extern Spell0667Slot PartySlots[3];  // caster, B, C
extern Spell0667Slot TargetSlots[kSpell0667Targets];
extern int32_t TargetCount;
extern Spell0667Slot RelatedSlot;
extern Spell0667Slot OtherSlots[kSpell0667Others];
extern int32_t OtherCount;
extern Vec4 Centre;
extern Vec4 SavedCentre;
extern int32_t SavedAmbient[4];
extern int32_t State;
extern int32_t PreviousState;
extern Spell0667StateFlags StateFlags[kSpell0667StateSlots];
extern int16_t HitsLeft;
extern int16_t HitTimer;
extern int16_t ShakeTimer;
extern int32_t ProgramsBound;
extern int32_t Spell0667Loaded;
extern PppHostInstance Instances[kSpell0667Instances + 1];  // 1 to 18
extern bool InstanceHeld[kSpell0667Instances + 1];
extern Spell0667SpriteRecord Sprites[kSpell0667Sprites];
extern Spell0667RibbonRecord Ribbons[kSpell0667Ribbons];
extern Spell0667BoltRecord Bolts[kSpell0667Bolts];
extern int32_t BoltCursor;
extern int32_t BoltRestart;
extern int32_t DrawHookHandle;
extern int32_t SavedStepState;
extern void* Sounds[11];
extern void* InstallItem;
extern void* PackageA;
extern void* PackageC;

// Host-format blocks of the effect's data.
extern const uint8_t* const BurstTables[3];  // caster, B, C
extern const uint8_t* const SparkTable;
extern const uint8_t* const PillarBlock;
extern const uint8_t* const BeamBlock;

// ---------------------------------------------------------------------------
// Routines shared by the parts.

// slots.cpp
void Spell0667SlotInit(Spell0667Slot* slot);
void Spell0667SlotsAttach(Spell0667Slot* slots, int32_t n);
void Spell0667SlotsRebuild(Spell0667Slot* slots, int32_t n);
void Spell0667SlotsRestore(Spell0667Slot* slots, int32_t n);
void Spell0667SlotsPlaceOnCircle(Spell0667Slot* slots, int32_t n, float radius, int32_t angleBase, int32_t facingAdd);
float Spell0667SlotScale(float bodyWidth, float bodyHeight);
void Spell0667SlotSetVisible(Spell0667Slot* slot, int32_t v);
void Spell0667TargetsSetVisible(int32_t v);
void Spell0667OthersHide();
void Spell0667TargetsEffectBegin();
void Spell0667TargetsEffectEnd();
void Spell0667DrawParamSet();
void Spell0667DrawParamReset();
void Spell0667TargetsLevelReset();
void Spell0667SoundPlay(int32_t k);
void Spell0667Hit(int32_t target);
void Spell0667ItemInstall(int32_t k);
void Spell0667AmbientSave();
float Spell0667Sin(int32_t a);  // 65536 units per turn, from SineTable
float Spell0667Cos(int32_t a);
void Spell0667InstanceStart(int k, int32_t program, float x, float y, float z, float rx, float ry, float rz, float s);
void Spell0667InstanceRelease(int k);
void Spell0667InstancesReleaseAll();
// The host's start of instance k, position, rotation words and scale set
// by the caller (the states' own form).
void Spell0667InstancePppStart(int k, int32_t program);

// draw.cpp
int SelfContainedDraw();
void Spell0667DrawHook();
void Spell0667SpriteBurst(Spell0667Slot* slot, const uint8_t* frameTable, float spread);
Spell0667SpriteRecord* Spell0667SpriteAlloc();
void Spell0667SpriteAnimate(Spell0667SpriteRecord* r, const uint8_t* entry);
void Spell0667SpriteDrift(Spell0667SpriteRecord* r, const uint8_t* entry);
void Spell0667SpritesClear();
void Spell0667SpritesRelease();
void Spell0667SpritesDraw();
void Spell0667RibbonCreate(Spell0667RibbonRecord* r, const Vec4* points, int32_t n, int32_t length, int32_t mode,
                           int32_t reversed, const uint8_t* block, float width, float widthStep, float widthStepChange,
                           uint32_t colour, uint32_t colourStep, int32_t elementsPerStep);
Spell0667RibbonRecord* Spell0667RibbonAlloc();
void Spell0667RibbonsClear();
void Spell0667RibbonsRelease();
void Spell0667RibbonsDraw();
Spell0667BoltRecord* Spell0667BoltTake();  // the record at the cursor; the cursor moves on
void Spell0667BoltsClear();
void Spell0667BoltsDraw();
void Spell0667BoltsRelease();
void Spell0667ScreenFade(int32_t k, int32_t n, int32_t r, int32_t g, int32_t b);
void Spell0667ScreenFlash(int32_t k, int32_t r, int32_t g, int32_t b, int32_t code);
int32_t Spell0667FlashAlpha(int32_t k);  // -1: nothing drawn
void Spell0667CoreBlockDraw();
const uint8_t* Spell0667FrameShape(const uint8_t* block);  // frame 0's shape data

// states.cpp
int SelfContainedStep();
void Spell0667CameraReference(int32_t facing);
void Spell0667StatesClear();

// ---------------------------------------------------------------------------
// Constant data.

// States in their order.
constexpr int32_t kSpell0667StateOrder[] = {0, 1, 3, 6, 8, 9, 13, 16, 21, 23, 24, 100};
constexpr int32_t kSpell0667Final = 100;

// Shot sequences S0 to S9 (shots per sequence) and their shots.
constexpr int32_t kSpell0667ShotCounts[10] = {5, 2, 2, 3, 4, 1, 2, 1, 1, 5};
extern const CameraShot* const Spell0667Sequences[10];

// Keys tests read: S0 shot 1, S6 shot 0 and S8.
constexpr float kS0Shot1Eye[6] = {22.02f, -23.31f, -33.244f, 10.814f, -2.659f, -47.959f};
constexpr float kS0Shot1Target[6] = {0.276f, -6.586f, -0.207f, 1.874f, -37.919f, 9.252f};
constexpr float kS8Eye[3] = {0.0f, -22.6f, -378.5f};
constexpr float kS8Target[3] = {0.0f, -131.8f, 452.0f};
