// EgoNdPart: runs one particle program of the effect's ProgramSet at the
// world frame of a matrix node, with an optional start delay, colour fade and
// per-particle callbacks, and removes itself when the program ends. A node
// whose program steps it outside the tree (from a render pass) shares the
// stepping half, EgoNdPartStep.
#pragma once

#include <stdint.h>

#include "ego/ego_core.h"
#include "frame/types.h"
#include "fxlib/ppp_records.h"

struct EgoMat;

// The host's 128-byte instance record; the plug-in writes the scale before
// every step and the colour (4.12 fixed point) during a fade.
struct EgoPppInstance {
  uint8_t host[0x60];
  Vec4 scale;         // 0x60: x, y, z, 1.0
  int16_t color[4];   // 0x70: r, g, b, a
  uint8_t host2[8];
};
static_assert(sizeof(EgoPppInstance) == 128);
static_assert(__builtin_offsetof(EgoPppInstance, scale) == 0x60);
static_assert(__builtin_offsetof(EgoPppInstance, color) == 0x70);

constexpr uint32_t kEgoPartFading = 1;    // colour fade running
constexpr uint32_t kEgoPartStopped = 2;   // evaluation does nothing
constexpr uint32_t kEgoPartReleased = 4;  // instance released

struct EgoNdPart : EgoNodeHeader {
  Vec4 scale;      // per-axis factors of the instance frame
  Vec4 fadeStart;  // colour at the start of a fade
  Vec4 fadeEnd;    // colour at the end of a fade
  EgoMat* matrix;
  PppManager* manager;
  EgoPppInstance instance;
  void* callbackTable;  // handed to PppRunParticleCallbacks, or null
  int16_t fadeLeft;     // counted down once per evaluation while fading
  int16_t fadeFrames;
  uint32_t flags;
  int32_t delay;        // evaluations before the first step
  uint32_t callbackData;
};

extern const EgoClassOf<2> EgoNdPartClass;

void EgoNdPartEvaluate(EgoEvalContext* c);
// The stepping half of EgoNdPartEvaluate, for a node whose delay and fade
// are past: the host colour 1.0, the world matrix from the input matrix
// scaled by the start vector, the instance's scale, the view-world matrices,
// one PppInstanceStep under the lock with the node's manager current;
// `ended` takes the node out when the step reports the end; then, unpaused
// and with a callback table on a live instance, the particle callbacks with
// `callbackData`.
void EgoNdPartStep(EgoNdPart* n, void (*ended)(EgoNdPart*), uint32_t callbackData);
// Slot 0: releases a live instance (flags bit 2 clear) with the node's
// manager current.
void EgoNdPartRelease(EgoEvalContext* c);
// The same called with the node.
void EgoNdPartFree(EgoNdPart* node);
// Releases the instance unless it is released already (flags bit 2), sets
// that bit and detaches the node: a program may remove a node whose program
// has ended by itself, and a later EgoNdPartFree of it releases nothing.
void EgoNdPartRemove(EgoEvalContext* c);
void EgoNdPartRemove(EgoNdPart* node);

struct EgoNdPartRecord {
  EgoNdPart* node;
  EgoNodeHeader* parent;
  EgoMat* matrix;
  void* programSet;
  PppManager* manager;
  int32_t index;
};
// Links the node and starts program `index` of the set in its instance. The
// caller sets the class.
void EgoNdPartInit(const EgoNdPartRecord& r);
// Class EgoNdPart under ScreenRoot with the plug-in's ProgramSet and manager.
void EgoNdPartCreate(EgoNdPart* node, EgoMat* matrix, int32_t index);
void EgoNdPartCreate(EgoNdPart* node, EgoMat* matrix);  // program 0
