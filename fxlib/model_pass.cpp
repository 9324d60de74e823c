/*
 * Sets up an actor and builds the record for drawing a recorded model again. ModelPassBegin
 * overrides the actor's draw parameters and reads the camera, ModelPassRecordOf packs the matrices
 * and weights, and ModelPassEnd must follow to give parameters A and B back.
 */
#include "fxlib/model_pass.h"

#include "frame/host_table.h"

namespace {
constexpr int32_t kAllParts = -1;
constexpr int32_t kPassParamA = 15360;
constexpr int32_t kPassParamB = 12000;
}  // namespace

void ModelPassParams(void* actor) {
  Host::ModelDrawParamA(actor, kAllParts, kPassParamA);
  Host::ModelDrawParamB(actor, kAllParts, kPassParamB);
}

void ModelPassBegin(void* actor, Mat4* projection, Mat4* view) {
  ModelPassParams(actor);
  Host::ModelDrawParamC(actor, -1);
  Host::ModelDrawParamD(actor, -1);
  Host::CameraGetProjectionMatrix(projection);
  Host::CameraGetViewMatrix(view);
}

ModelPassRecord ModelPassRecordOf(const Mat4* transform, const Mat4* scaleBlock, const Mat4* pointBlock,
                                  const Mat4* model, uint8_t weight0, uint8_t weight1) {
  // Zeroes the fields not set below. The record holds only pointers to the four matrices, so they
  // must outlive its use.
  ModelPassRecord rec = {};
  rec.size = kModelPassSize;
  rec.drawHandle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(Host::DrawHandleGet()));
  rec.mode = kModelPassMode;
  rec.colour = 0x80808080u;
  rec.transform = transform;
  rec.scaleBlock = scaleBlock;
  rec.pointBlock = pointBlock;
  rec.model = model;
  rec.weights[0] = weight0;
  rec.weights[1] = weight1;
  return rec;
}

void ModelPassEnd(void* actor) {
  // -1 as the value ends the override; C and D are not touched here.
  Host::ModelDrawParamA(actor, kAllParts, -1);
  Host::ModelDrawParamB(actor, kAllParts, -1);
}
