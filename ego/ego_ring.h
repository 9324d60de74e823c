// Ego ring and trail classes: ring buffers of fixed-size elements inside a
// node, and the frame-sequence players that draw one sprite of a frame table.
//
// EgoTbl and EgoRing are the base classes (an element store with a capacity,
// a write position, a fill count and the stored elements as at most two
// spans, oldest first). EgoVecStk records an input's position once per frame
// into 64 elements; EgoDttTail is the trail node over such a ring (it submits
// nothing to the host: the trail is not drawn). EgoAncBld is a build-up of
// sprite particles in four forms: it emits bursts of elements for a while,
// draws each through its own frame-sequence player and cached primitive, and
// removes itself once emission has ended and nothing is visible any more
// (form B only moves its elements and draws nothing).
#pragma once

#include <stdint.h>

#include "ego/ego_chr.h"
#include "ego/ego_core.h"
#include "ego/ego_mat.h"
#include "ego/ego_vec.h"
#include "frame/types.h"
#include "fxlib/sprite_records.h"

struct EgoRing : EgoNodeHeader {
  uint16_t capacity;     // elements the store holds
  uint16_t elementSize;  // bytes per element
  uint8_t* buffer;
  uint8_t* firstRead;    // the oldest stored element
  uint8_t* secondRead;   // the buffer start when the elements wrap
  uint16_t firstReadLength;
  uint16_t secondReadLength;
  uint16_t writeIndex;   // where the next reservation starts
  uint16_t fillCount;
  uint16_t oldestIndex;
};

struct EgoRingRequest {
  EgoRing* ring;
  uint16_t count;         // elements asked for
  uint16_t firstLength;   // out: the new elements, first span
  uint16_t secondLength;  // out: second span (0 without a wrap)
  uint8_t* first;         // out
  uint8_t* second;        // out
};

// Reserves `count` elements at the write index and refreshes the read
// fields; more than the capacity reserves nothing (first length 0).
void EgoRingReserve(EgoRingRequest* r);
// Stores capacity and element size as the one word the constructors write.
void EgoRingSetup(EgoRing* ring, uint8_t* buffer, uint16_t capacity, uint16_t elementSize);

extern const EgoClassOf<2> EgoTblClass;
extern const EgoClassOf<2> EgoRingClass;

// --- EgoVecStk
constexpr uint16_t kEgoVecStkCapacity = 64;
struct EgoVecStk : EgoRing {
  EgoVec* input;
};
extern const EgoClassOf<2> EgoVecStkClass;
void EgoVecStkEvaluate(EgoEvalContext* c);
// Under SceneRoot with a 1024-byte buffer of the plug-in; starts empty.
void EgoVecStkInit(EgoVecStk* node, void* buffer, EgoVec* input);

// --- EgoDttTail
struct EgoDttTail : EgoNodeHeader {
  EgoRing* ring;
  uint16_t size;
};
extern const EgoClassOf<2> EgoDttTailClass;
void EgoDttTailEvaluate(EgoEvalContext* c);
// Under ScreenRoot; the caller sets the size.
void EgoDttTailInit(EgoDttTail* node, EgoRing* ring);

// --- EgoAncBld
struct EgoAncBldElement {
  Vec4 position;
  uint16_t frame;   // the frame-sequence player word: frame index, then timer
  uint16_t timer;
  float velocity[3];
  float size;
  int32_t selector;  // which frame table and colour
  uint32_t colour;   // R in the low byte; the A byte is the fade
  float scale;
  uint32_t angle;    // EgoAngle about the view axis
  uint8_t playing;
  uint8_t pad[11];
};
static_assert(sizeof(EgoAncBldElement) == 64);
static_assert(__builtin_offsetof(EgoAncBldElement, frame) == 0x10);
static_assert(__builtin_offsetof(EgoAncBldElement, velocity) == 0x14);
static_assert(__builtin_offsetof(EgoAncBldElement, size) == 0x20);
static_assert(__builtin_offsetof(EgoAncBldElement, selector) == 0x24);
static_assert(__builtin_offsetof(EgoAncBldElement, scale) == 0x2c);
static_assert(__builtin_offsetof(EgoAncBldElement, playing) == 0x34);
constexpr uint16_t kEgoAncBldLarge = 64;  // element size of forms A and D
constexpr uint16_t kEgoAncBldSmall = 48;  // forms B and C

// Form A: the elements live in the node.
constexpr uint16_t kEgoAncBldCapacity = 256;
struct EgoAncBld : EgoRing {
  Vec4 origin;
  Vec4 direction;
  const void* tables[2];  // frame tables by selector
  float time;             // seconds
  int32_t live;           // elements drawn by the last draw pass
  alignas(16) uint8_t store[kEgoAncBldCapacity * kEgoAncBldLarge];
};
// Form B: pushes one element per evaluation and moves them; draws nothing.
struct EgoAncBldB : EgoRing {
  EgoVec* inputA;  // spawn position
  EgoVec* inputB;  // its y is a drift
};
// Form C: short bursts along a direction turned into a matrix node's frame.
struct EgoAncBldC : EgoRing {
  Vec4 direction;
  EgoVec* inputA;
  EgoMat* inputB;
  const void* tables[2];
  float time;
  int32_t live;
};
// Form D: bursts on a sphere around bone 0 of an actor.
struct EgoAncBldD : EgoRing {
  EgoChr* inputA;  // the node whose host object carries the bone
  const void* tables[2];
  float time;
  int32_t live;
  int32_t countdown;  // evaluations to the next burst
};

extern const EgoClassOf<2> EgoAncBldClass;        // form A
extern const EgoClassOf<2> EgoAncBldBClass;
extern const EgoClassOf<2> EgoAncBldCClass;       // drawn in view space, released with its primitives
extern const EgoClassOf<2> EgoAncBldCProjClass;   // drawn through the projection copy, detached alone
extern const EgoClassOf<2> EgoAncBldDClass;
void EgoAncBldEvaluate(EgoEvalContext* c);
void EgoAncBldBEvaluate(EgoEvalContext* c);
void EgoAncBldCEvaluate(EgoEvalContext* c);
void EgoAncBldCProjEvaluate(EgoEvalContext* c);
void EgoAncBldDEvaluate(EgoEvalContext* c);
enum class EgoAncBldForm : uint8_t { A, B, C, CProjected, D };
template <EgoAncBldForm Form>
void EgoAncBldEvaluate(EgoEvalContext* c) {
  if constexpr (Form == EgoAncBldForm::A) EgoAncBldEvaluate(c);
  if constexpr (Form == EgoAncBldForm::B) EgoAncBldBEvaluate(c);
  if constexpr (Form == EgoAncBldForm::C) EgoAncBldCEvaluate(c);
  if constexpr (Form == EgoAncBldForm::CProjected) EgoAncBldCProjEvaluate(c);
  if constexpr (Form == EgoAncBldForm::D) EgoAncBldDEvaluate(c);
}

// Form A: under the parent, the node's own store, origin and direction
// copied, time 0; no class.
void EgoAncBldInit(EgoAncBld* node, EgoNodeHeader* parent, const Vec4* origin, const Vec4* direction);
// The plug-in's one static form A node under ScreenRoot, class set; the
// creator stores both frame tables.
void EgoAncBldCreateWith(EgoAncBld* node, const Vec4* origin, const Vec4* direction);
template <EgoAncBld* Node>
void EgoAncBldCreate(const Vec4* origin, const Vec4* direction) {
  EgoAncBldCreateWith(Node, origin, direction);
}
// Forms B, C and D over a static buffer of the plug-in (capacity elements of
// the form's size); no class. The creator stores the inputs and tables.
void EgoAncBldInitRing(EgoRing* node, EgoNodeHeader* parent, void* buffer, uint16_t capacity, uint16_t elementSize);
// Detaches the node and gives back the cached primitive of every stored
// element (forms A and C).
void EgoAncBldRelease(EgoRing* node);

// Reserves one element of a form B ring and fills it.
void EgoRingPushRandom(EgoRingRequest* r);

// --- Frame-sequence players.
// A frame table: signed 16-bit frame count at byte 6, 8-byte entries from
// byte 16 (signed 16-bit image offset, signed 16-bit duration).
constexpr uint32_t kEgoFrameCountOffset = 6;
constexpr uint32_t kEgoFrameEntries = 16;
// Draws the current frame of `table` for the player word (frame, timer) at
// `player` and advances it; the player's address is the primitive's key.
// Returns 1 when a frame was drawn, 0 when the sequence has ended (its
// primitive released). The looping form starts again after the last frame.
int32_t FrameSequencePlay(uint16_t* player, const void* table, SpriteDrawParams* draw);
int32_t FrameSequencePlayOnce(uint16_t* player, const void* table, SpriteDrawParams* draw);
