// Ego throw classes: a thrown line or curve drawn through the host's curve
// service. EgoThTgt is a point of a chain the host walks from its last
// point backwards; EgoThCst hands the chain, an origin and a direction to
// the host every frame and has the curve drawn; EgoThLine reads back the
// curve's key points by time, so that other nodes can travel along it.
//
// The curve's shape, its key table and its drawing are the host's; these
// classes fix what is passed, in which order, and what is read back.
#pragma once

#include <stdint.h>

#include "ego/ego_core.h"
#include "ego/ego_mat.h"
#include "ego/ego_std.h"
#include "ego/ego_vec.h"
#include "frame/types.h"

// --- EgoThTgt: a point of a chain. The host reads the 32-byte point record
// through the address of its value.
struct EgoThPointRecord {
  Vec4 value;          // x, y, z from the input; w set by the creator
  float params[3];     // per-point values read by the host
  int32_t prevHandle;  // HandleFromAddress of the previous point's record, or of null
};
static_assert(sizeof(EgoThPointRecord) == 32);
static_assert(__builtin_offsetof(EgoThPointRecord, params) == 16);
static_assert(__builtin_offsetof(EgoThPointRecord, prevHandle) == 28);

struct EgoThTgt : EgoNodeHeader {
  EgoThPointRecord point;
  EgoVec* input;
  EgoThTgt* previous;  // the point before this one, or null
};

// The host's curve record, reset by ThCstReset and kept by the host.
struct EgoThCurveRecord {
  int32_t keyTable;  // handle of the curve's key table
  uint8_t hostFlags; // programs OR values such as 0x2c, 0x18, 0x10 into it
  uint8_t host[11];
};
static_assert(sizeof(EgoThCurveRecord) == 16);

// The key table behind the curve record's handle.
constexpr uint32_t kEgoThKeyCountOffset = 0x18;  // float key count
constexpr uint32_t kEgoThKeysOffset = 0x40;      // 48-byte entries; x, y, z first
constexpr uint32_t kEgoThKeySize = 48;
// The parameter record's float at 0x20 is the time per key.
constexpr uint32_t kEgoThKeyTimeOffset = 0x20;

constexpr uint8_t kEgoThCstReaim = 1;  // the next evaluation lays the curve out anew

struct EgoThCst : EgoNodeHeader {
  Vec4 colour;                // (1, 1, 1, 1) at construction
  EgoThCurveRecord curve;
  const void* params;         // the plug-in's 80-byte constant record
  EgoVec* origin;
  EgoNodeHeader* direction;   // a matrix node or an EgoIVec of angles, by the form
  EgoThTgt* chain;            // the LAST point of the chain
  void* hostRecord;           // prepared by the program with ThCstSetup
  uint8_t flags;              // kEgoThCstReaim
};

// The six words ThCstUpdate reads.
struct EgoThCstUpdateRecord {
  EgoThCurveRecord* curve;
  const Vec4* chain;
  const void* params;
  void* hostRecord;
  const Vec4* origin;
  const Vec4* direction;
};
static_assert(sizeof(EgoThCstUpdateRecord) == 24);

// The direction forms of EgoThCst.
struct EgoThCstForm {
  bool angles;          // direction is an EgoIVec of angles (else a matrix node)
  int32_t row;          // the matrix row normalised into the direction
  bool pullInputs;      // origin, direction and chain are pulled first
  bool holdWhilePaused; // no ThCstUpdate while EgoPauseFlag is set
  bool aimTurned;       // ThCstSetPoints takes the turned axis (else `aim`)
  Vec4 aim;             // the direction of ThCstSetPoints when not turned
  Vec4 axis;            // turned by the angles' rotation (angle forms)
};
inline constexpr EgoThCstForm kEgoThCstRow0{false, 0, false, false, false, {0.0f, 0.0f, -1.0f, 1.0f}, {}};
inline constexpr EgoThCstForm kEgoThCstRow1{false, 1, false, true, false, {0.0f, 0.0f, -1.0f, 1.0f}, {}};
inline constexpr EgoThCstForm kEgoThCstUp{true, 0, true, false, true, {}, {0.0f, 1.0f, 0.0f, 1.0f}};
inline constexpr EgoThCstForm kEgoThCstAhead{true, 0, true, false, false, {0.0f, 0.0f, 1.0f, 1.0f},
                                             {0.0f, 0.0f, 1.0f, 1.0f}};

void EgoThCstEvaluateWith(EgoEvalContext* c, const EgoThCstForm& form);
template <const EgoThCstForm& Form>
void EgoThCstEvaluate(EgoEvalContext* c) {
  EgoThCstEvaluateWith(c, Form);
}
// Slot 0 of the forms that give back the cached primitive: with the lock
// int at 1, PrimCacheRelease(PrimCacheMakeOwnerKey(node)).
void EgoThCstRelease(EgoEvalContext* c);
void EgoThCstFree(EgoThCst* node);
// Detaches the curve node, then gives its primitive back.
void EgoThTgtRemove(EgoThCst* node);

template <const EgoThCstForm& Form>
inline constexpr EgoClassOf<2> EgoThCstClassOf = {{"EgoThCst", 2, &EgoCtrlClass},
                                                    {ego_slot::StubEmpty, &EgoThCstEvaluate<Form>}};
template <const EgoThCstForm& Form>
inline constexpr EgoClassOf<2> EgoThCstReleasingClassOf = {{"EgoThCst", 2, &EgoCtrlClass},
                                                             {&EgoThCstRelease, &EgoThCstEvaluate<Form>}};

struct EgoThCstInitRecord {
  EgoThCst* node;
  EgoNodeHeader* parent;
  EgoThTgt* chain;
  EgoVec* origin;
  void* hostRecord;
  const void* params;
  EgoNodeHeader* direction;
};
// The caller sets the class first (and the re-aim bit after).
void EgoThCstInit(const EgoThCstInitRecord& r);
// The class and the plug-in's fixed nodes of one curve node; the host
// record is the argument: EgoThCstCreate<kThrowLine>(&ThrowRecord).
struct EgoThCstFixed {
  const EgoClass* cls;
  EgoThCst* node;
  EgoNodeHeader* parent;
  EgoThTgt* chain;
  EgoVec* origin;
  const void* params;
  EgoNodeHeader* direction;
};
void EgoThCstCreateWith(const EgoThCstFixed& fixed, void* hostRecord);
template <const EgoThCstFixed& Fixed>
void EgoThCstCreate(void* hostRecord) {
  EgoThCstCreateWith(Fixed, hostRecord);
}

// Point classes: the standard form computes the previous handle every
// frame; the resolving form pulls the previous point while its stored
// handle resolves.
extern const EgoClassOf<2> EgoThTgtClass;
extern const EgoClassOf<2> EgoThTgtResolvingClass;
void EgoThTgtEvaluate(EgoEvalContext* c);
void EgoThTgtResolvingEvaluate(EgoEvalContext* c);
enum class EgoThTgtForm : uint8_t { Standard, Resolving };
template <EgoThTgtForm Form>
void EgoThTgtEvaluate(EgoEvalContext* c) {
  if constexpr (Form == EgoThTgtForm::Standard) EgoThTgtEvaluate(c);
  if constexpr (Form == EgoThTgtForm::Resolving) EgoThTgtResolvingEvaluate(c);
}
// Resolving form: under SceneRoot with the null handle.
void EgoThTgtInit(EgoThTgt* node, EgoVec* input);
// Standard form: under SceneRoot with the previous point (or null).
void EgoThTgtInit(EgoThTgt* node, EgoVec* input, EgoThTgt* previous);

// --- EgoThLine
constexpr uint32_t kEgoThLineDone = 1;  // the time has passed the last key

struct EgoThLine : EgoVec {
  EgoThCst* input;
  float time;      // advanced by the programs
  uint32_t flags;  // kEgoThLineDone
};
extern const EgoClassOf<2> EgoThLineClass;
void EgoThLineEvaluate(EgoEvalContext* c);
// Under the parent with its curve, w 1.0, flags 0; the time is kept.
void EgoThLineInitWith(EgoThLine* node, EgoNodeHeader* parent, EgoThCst* input);
template <EgoThCst* Input>
void EgoThLineInit(EgoThLine* node) {
  EgoThLineInitWith(node, &ScreenRoot, Input);
}

struct EgoThLineSampleRecord {
  EgoThCst* curve;
  Vec4* out;
  float time;
  uint32_t done;  // out: 1 past the last key; kept when the key table is missing
};
void EgoThLineSample(EgoThLineSampleRecord* r);
