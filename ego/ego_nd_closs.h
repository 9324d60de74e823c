// EgoNdCloss: draws a three-axis cross marker at a matrix node.
#pragma once

#include "ego/ego_core.h"

struct EgoMat;

struct EgoNdCloss : EgoNodeHeader {
  EgoMat* matrix;
  float halfLength;
};

extern const EgoClassOf<2> EgoNdClossClass;
void EgoNdClossEvaluate(EgoEvalContext* c);
