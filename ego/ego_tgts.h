// Ego target group nodes: one EgoChr per character of a list the host
// reports, embedded in the group node; an extended group that also gives
// every target a matrix inside a group frame and can throw the targets up,
// spin them and let them fall and bounce once (with the hit at the first
// ground contact); the centre of a group or of the live targets.
//
// Every node a set-up creates (records, per-target nodes, group nodes) is
// linked under the parent given to the set-up, beside the group node.
//
// A group holds a fixed number of records (8, or 64 in the list forms) while
// the host may report up to 32 targets: a group keeps the first records'
// worth of the list and its count never exceeds its records. The extended
// group has a record for every target the host may name (32); a group over a
// battle character list (EgoChrs) one for every character the list may hold
// (the caster's side and up to 32 targets).
#pragma once

#include <stdint.h>

#include "ego/ego_chr.h"
#include "ego/ego_core.h"
#include "ego/ego_mat.h"
#include "ego/ego_vec.h"

constexpr int32_t kEgoGroupRecords = 8;
constexpr int32_t kEgoGroupListRecords = 64;
constexpr int32_t kEgoGroupWideRecords = 32;  // as many as the host may name

// The standard group.
struct EgoTgts : EgoNodeHeader {
  EgoChr records[kEgoGroupRecords];
  int32_t count;          // records in use
  const uint8_t* list;    // the host's character indices
  int32_t parameter;      // for the effect program
  int32_t source;         // handed to EffectGetTargets: the effect handle or the caster
  uint8_t flags;          // for the effect program
};
// The participants form: the record of the first target is the main record.
struct EgoTgtsMain : EgoNodeHeader {
  EgoChr records[kEgoGroupRecords];
  EgoChr* main;
  int32_t count;
  const uint8_t* list;
  int32_t parameter;
  int32_t source;
  uint8_t flags;
};
// The list form: up to 64 characters of a host character list.
struct EgoTgts64 : EgoNodeHeader {
  EgoChr records[kEgoGroupListRecords];
  int32_t count;
  const uint8_t* list;
  int32_t parameter;
  int32_t source;
  uint8_t flags;
};
// A group over a battle character list.
struct EgoChrs : EgoNodeHeader {
  EgoChr records[kEgoGroupListRecords];
  int32_t count;
  int32_t group;  // the argument of BattleGetCharacterList
  int32_t word;   // for the effect program
};

// Class records: the standard group without release work, the group whose
// slot 0 gives every record back, and EgoChrs.
extern const EgoClassOf<2> EgoTgtsClass;
extern const EgoClassOf<2> EgoTgtsReleasingClass;
extern const EgoClassOf<2> EgoChrsClass;

struct EgoTgtsRecord {
  EgoNodeHeader* node;  // an EgoTgts, EgoTgtsMain or EgoTgts64 by the routine
  EgoNodeHeader* parent;
  int32_t source;
  int32_t parameter;
  uint8_t flags;
};
// The caller has stored the class. EffectGetTargets(source) into an EgoTgts.
void EgoTgtsInit(const EgoTgtsRecord& r);
// The standard group with a record for every target the host may name.
struct EgoTgtsWide : EgoNodeHeader {
  EgoChr records[kEgoGroupWideRecords];
  int32_t count;
  const uint8_t* list;
  int32_t parameter;
  int32_t source;
  uint8_t flags;
};
// EffectGetTargets(source) into an EgoTgtsWide; the caller has stored the class.
void EgoTgtsInitWide(EgoTgtsWide* group, const EgoTgtsRecord& r);
// Every record in use detached and released.
void EgoChrGroupRelease(EgoTgtsWide* group);
// EffectGetTargets(source) gives the first target; the records are built
// from EffectGetParticipants(source) into an EgoTgtsMain.
void EgoTgtsInitParticipants(const EgoTgtsRecord& r);
// The participants form with a record for every participant the host may
// name: the caster and as many targets as it may name.
constexpr int32_t kEgoGroupParticipantRecords = kEgoGroupWideRecords + 1;
struct EgoTgtsMainWide : EgoNodeHeader {
  EgoChr records[kEgoGroupParticipantRecords];
  EgoChr* main;
  int32_t count;
  const uint8_t* list;
  int32_t parameter;
  int32_t source;
  uint8_t flags;
  // Whether a record of the group is the character's.
  bool Holds(int32_t character) const {
    for (int32_t i = 0; i < count; ++i)
      if (records[i].character == character) return true;
    return false;
  }
};
// EgoTgtsInitParticipants into an EgoTgtsMainWide; the caller has stored the class.
void EgoTgtsInitParticipantsWide(EgoTgtsMainWide* group, const EgoTgtsRecord& r);
// CharacterListGet(source, &count, 1) into an EgoTgts64.
void EgoTgtsInitList(const EgoTgtsRecord& r);

struct EgoChrsRecord {
  EgoChrs* node;
  EgoNodeHeader* parent;
  int32_t word;
  int32_t group;
};
// The caller has stored the class. BattleGetCharacterList(group).
void EgoChrsInit(const EgoChrsRecord& r);

// Slot 0 of the releasing EgoTgts: every record in use is detached (when
// linked) and released; the same for an EgoChrs (its own slot 0).
void EgoChrGroupRelease(EgoEvalContext* c);
void EgoChrGroupRelease(EgoNodeHeader* group);
void EgoChrGroupRelease(EgoChrs* group);

// --- The extended group.
struct EgoTgtRecord {
  EgoChr chr;        // drawn with the record's matrix
  EgoStdMat matrix;  // inputs position, facing, scale; parent the group matrix
  EgoIVec facing;    // (0, facing, 0, 0)
  EgoVec position;
  EgoVec scale;
  float fallSpeed;   // positive = downward
  uint16_t contacts; // ground contacts made
  uint16_t landed;   // bit 0: at rest
  int32_t spin;      // added to the facing each airborne frame before the first contact
  float heightOffset;  // ActorGetPosition y - ActorGetHeightY at set-up (read by one form)
};

constexpr uint8_t kEgoTgtsFollowOffsets = 2;  // flags bit 1: positions = offsets each frame
constexpr uint8_t kEgoTgtsFalling = 4;        // flags bit 2: the fall motion

constexpr int32_t kEgoGroupExtRecords = kEgoGroupWideRecords;

struct EgoTgtsExt : EgoNodeHeader {
  Vec4 offsets[kEgoGroupExtRecords];  // each target's position in the group frame
  EgoTgtRecord records[kEgoGroupExtRecords];
  EgoStdMat groupMatrix;           // parent EgoRootMatrix, position the centre
  EgoVec centre;                   // mean target position at set-up
  EgoVec unit;                     // (1, 1, 1, 1)
  EgoIVec zero;                    // (0, 0, 0)
  int32_t count;
  float gravity;                   // added to every fall speed each frame
  const uint8_t* list;
  int32_t parameter;
  int32_t source;
  uint8_t flags;
};

// What differs between the plug-ins that use the extended group.
struct EgoTgtsExtForm {
  // Centre from CharacterGetAltPosition (else ActorGetPosition); the height
  // offset kept at set-up.
  bool altCentre;
  // Ground after the first contact: h + height offset for large characters
  // and for kind 4217 (else h + CharacterGetFactor for large characters).
  bool heightOffsetGround;
};
inline constexpr EgoTgtsExtForm kEgoTgtsExtAlt{true, true};       // with the height offset
inline constexpr EgoTgtsExtForm kEgoTgtsExtActor{false, false};   // with the host's factor
constexpr int32_t kEgoTgtsLargeKind = 4217;

void EgoTgtsEvaluateWith(EgoEvalContext* c, const EgoTgtsExtForm& form);
template <const EgoTgtsExtForm& Form>
void EgoTgtsEvaluate(EgoEvalContext* c) {
  EgoTgtsEvaluateWith(c, Form);
}
// Slot 0: detaches and releases every record's EgoChr, detaches its matrix.
void EgoTgtsGroupRelease(EgoEvalContext* c);
void EgoTgtsGroupRelease(EgoTgtsExt* group);

template <const EgoTgtsExtForm& Form>
inline constexpr EgoClassOf<2> EgoTgtsExtClassOf = {{"EgoTgts", 2, &EgoCtrlClass},
                                                      {EgoTgtsGroupRelease, &EgoTgtsEvaluate<Form>}};

struct EgoTgtsExtRecord {
  EgoTgtsExt* node;
  EgoNodeHeader* parent;
  int32_t source;
  int32_t parameter;
  uint8_t flags;
};
// Builds the extended group and evaluates its group matrix once; every
// target is attached to its record's matrix. The With form leaves the class
// to the caller; EgoTgtsGroupSetup<Form> sets the form's class record.
void EgoTgtsGroupSetupWith(const EgoTgtsExtRecord& r, const EgoTgtsExtForm& form);
template <const EgoTgtsExtForm& Form>
void EgoTgtsGroupSetup(const EgoTgtsExtRecord& r) {
  r.node->cls = &EgoTgtsExtClassOf<Form>;
  EgoTgtsGroupSetupWith(r, Form);
}

struct EgoTgtsScatterRecord {
  EgoTgtsExt* group;
  float fallSpeed;  // initial fall speed (negative throws up)
  float gravity;
};
// Starts the fall motion: every target at its home position, raised by a
// random height, turned half a turn and given a random spin, under
// EgoRootMatrix instead of the group matrix.
void EgoTgtsScatterStart(const EgoTgtsScatterRecord& r);

// --- Group positions.
struct EgoGrpPos : EgoVec {
  EgoTgtsExt* group;
};
// The group's centre node, or the mean of the targets' point 17 around an
// origin (EgoTgtsPointCentre); w = 1.0.
void EgoGrpPosCentreEvaluate(EgoEvalContext* c);
template <const Vec4* Origin>
void EgoGrpPosPointEvaluate(EgoEvalContext* c);
extern const EgoClassOf<2> EgoGrpPosClass;  // the centre form
template <const Vec4* Origin>
inline constexpr EgoClassOf<2> EgoGrpPosPointClass = {{"EgoGrpPos", 2, &EgoVecClass},
                                                        {ego_slot::StubEmpty, &EgoGrpPosPointEvaluate<Origin>}};
// Links a static EgoGrpPos under a fixed parent with a static group (class
// EgoGrpPos of the centre form unless the node has another).
void EgoGrpPosInitWith(EgoGrpPos* node, EgoNodeHeader* parent, EgoTgtsExt* group);
template <EgoGrpPos* Node, auto* Parent, EgoTgtsExt* Group>
void EgoGrpPosInit() {
  EgoGrpPosInitWith(Node, Parent, Group);
}

struct EgoTgtsPointCentreRecord {
  EgoTgtsExt* group;
  float* out;
  const float* origin;
};
// origin + the mean of (ActorGetPointPosition(object, 17) - origin); the
// origin itself for an empty group.
void EgoTgtsPointCentre(const EgoTgtsPointCentreRecord& r);

template <const Vec4* Origin>
void EgoGrpPosPointEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoGrpPos* n = static_cast<EgoGrpPos*>(c->object);
  if (n->group == nullptr) return;
  EgoPull(n->group, c->frame);
  EgoTgtsPointCentre({n->group, &n->value.x, &Origin->x});
  n->value.w = 1.0f;
}
// The two forms under the class's own name: EgoGrpPosEvaluate (the centre)
// and EgoGrpPosEvaluate<&Origin> (the points around an origin).
inline void EgoGrpPosEvaluate(EgoEvalContext* c) { EgoGrpPosCentreEvaluate(c); }
template <const Vec4* Origin>
void EgoGrpPosEvaluate(EgoEvalContext* c) {
  EgoGrpPosPointEvaluate<Origin>(c);
}

// origin + the mean of (home position - origin) over the live targets of
// EgoTargetIds; the origin itself when no target is alive. The form without
// the argument uses a fixed vector of the plug-in: TargetsCentre<&CasterHome>(out).
// Answers the number of live targets averaged.
int32_t TargetsCentre(float* out, const float* origin);
template <const Vec4* Origin>
void TargetsCentre(float* out) {
  TargetsCentre(out, &Origin->x);
}
