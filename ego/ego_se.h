// EgoSe: plays a sound of the effect's package at a point given by a matrix
// node and a vector node, after an optional delay, and keeps the playing
// sound's position up to date while it is positional.
#pragma once

#include <stdint.h>

#include "ego/ego_core.h"

struct EgoMat;
struct EgoVec;

constexpr uint32_t kEgoSeStartPending = 1;
constexpr uint32_t kEgoSeNotPositional = 2;

struct EgoSe : EgoNodeHeader {
  EgoMat* matrix;   // frame of the sound
  EgoVec* vector;   // point in that frame
  void* sound;      // kind 6 item of the package
  int32_t pitch;    // 256 by default
  uint32_t flags;   // kEgoSeStartPending, kEgoSeNotPositional
  int32_t delay;    // evaluations to wait while the start is pending
  int32_t volume;   // 64 by default; the non-positional start's
};

extern const EgoClassOf<2> EgoSeClass;
void EgoSeEvaluate(EgoEvalContext* c);

struct EgoSeRecord {
  EgoSe* node;
  EgoNodeHeader* parent;
  EgoMat* matrix;
  EgoVec* vector;
  void* package;
  int32_t index;
};
// Links the node and takes the sound item; volume 64, pitch 256, flags 0
// (the delay is the caller's). The caller sets the class.
void EgoSeInit(const EgoSeRecord& r);

// EgoSeCreate: EgoSeInit under a root with the plug-in's package, then class
// EgoSe. A sound starts once the caller sets kEgoSeStartPending (and the
// delay). The argument forms:
// under a given root and package, with both inputs;
void EgoSeCreateIn(EgoNodeHeader* parent, void* package, EgoSe* node, EgoMat* matrix, EgoVec* vector, int32_t index);
// under SceneRoot with both inputs;
void EgoSeCreate(EgoSe* node, EgoMat* matrix, EgoVec* vector, int32_t index);
// with a word that is not used;
void EgoSeCreate(EgoSe* node, EgoMat* matrix, EgoVec* vector, int32_t unused, int32_t index);
// at the origin of a matrix (vector input EgoRootPosition);
void EgoSeCreate(EgoSe* node, EgoMat* matrix, int32_t index);
// at a point of the root frame (matrix input EgoRootMatrix);
void EgoSeCreate(EgoSe* node, EgoVec* vector, int32_t index);
// sound 0 at the root frame's origin;
void EgoSeCreate(EgoSe* node);
// sound 0 of the plug-in's static node at the origin of a matrix.
extern EgoSe EgoSeStatic;
void EgoSeCreate(EgoMat* matrix);
// Starts the sound at the node's next evaluation: kEgoSeStartPending, no delay.
void EgoSeStartNow(EgoSe* node);
// EgoSeCreate under SceneRoot with both inputs, then EgoSeStartNow.
void EgoSeCreateStarted(EgoSe* node, EgoMat* matrix, EgoVec* vector, int32_t index);
