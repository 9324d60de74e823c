// Small routines for the free models (host actors that are no battle
// character) that effect programs drive beside the nodes.
#pragma once

#include <stdint.h>

#include "frame/types.h"

// The plug-in's model actor, read by EgoModelPosition.
extern void* EgoModelActor;

void ModelStartMotion(void* model, int32_t motion);
void ModelCommand(void* model);
// Position of an actor with y replaced by its height; w is left alone.
void EgoModelPositionOf(void* actor, Vec4* out);
// Of the plug-in's model actor, or of the object of a character node.
void EgoModelPosition(Vec4* out);
template <class Chr>
void EgoModelPosition(Chr* node, Vec4* out) {
  EgoModelPositionOf(node->object, out);
}
