// Routines of the long bone-mark members: particle programs pinned to bones
// of two fixed host actors, most of them laid flat just under the bone in an
// upright frame turned the way the bone faces.
#pragma once

#include <stdint.h>

#include "frame/ppp_table.h"
#include "frame/types.h"

// The particle programs of the bone-mark members' sets (14 programs).
constexpr auto kBoneMarkPrograms =
    MakePppTable(ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppMove,
                 ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale,
                 ppp::pppColor, ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawShape);
constexpr uint32_t kBoneMarkProgramCount = 14;

// The two actors (ActorLookup(0) and ActorLookup(1)), taken by the start.
extern void* BoneMarkActors[2];
void BoneMarkActorsTake();

// Height of the ground marks: the y that replaces the bone's.
constexpr float kBoneMarkHeight = -0.01f;

// The upright frame of a bone turned the way its matrix faces along the
// ground: rows side, third and d (d the bone's row 1 laid flat), the bone's
// position at `height`, times diag(scale). False, with `out` untouched, when
// the actor or its bone matrix is missing.
bool BoneGroundFrame(Mat4* out, void* actor, int32_t bone, float height, float scale);
// The same frame from a bone matrix whose rows are already normalised and a
// direction d along the ground (normalised here).
void BoneGroundFrameAlong(Mat4* out, const Mat4& bone, Vec4 d, float height, float scale);
// The bone matrix of an actor with rows 0 to 2 normalised; false when missing.
bool BoneMatrixNormalised(Mat4* out, void* actor, int32_t bone);

// Ground-frame step: the bone's ground frame with the record's own scale x
// at the mark height into WorldMatrix, then the instance step. Looping: a
// finished program starts again and the routine returns 1; once: it returns
// 0 when the program has finished.
int BoneGroundStep(void* record, void* actor, int32_t bone, int32_t program, bool looping);
// Steps the record on a ground frame already in WorldMatrix (as BoneGroundStep).
int BoneGroundStepInWorld(void* record, int32_t program, bool looping);
// Bone-position step: the record placed at the bone with y at the mark
// height, then the looping instance step.
int BonePositionStep(void* record, void* actor, int32_t bone, int32_t program);

// The pair mark's start: program 5 in the record at scale 0.06.
int BoneMarkPairStart(void* record);
