// Model passes: a model the host recorded into an effect's buffer
// (DrawRecordModel) drawn again under the effect's matrices with a scale
// block and a point block of its own (DrawRecordSubmit of the buffer and a
// ModelPassRecord), between the actor's draw parameters set for the pass and
// given back.
#pragma once

#include <stdint.h>

#include "frame/prim_formats.h"
#include "frame/types.h"

// The actor's draw parameters A (15360) and B (12000) for every part.
void ModelPassParams(void* actor);
// ModelPassParams, parameters C and D cleared, and the camera's projection
// and view matrices read.
void ModelPassBegin(void* actor, Mat4* projection, Mat4* view);
// The record of one pass: the value of DrawHandleGet, the pass mode, the
// neutral colour, the four matrices and the two weights; 0 elsewhere.
ModelPassRecord ModelPassRecordOf(const Mat4* transform, const Mat4* scaleBlock, const Mat4* pointBlock,
                                  const Mat4* model, uint8_t weight0, uint8_t weight1);
// The actor's draw parameters A and B back to their own.
void ModelPassEnd(void* actor);
