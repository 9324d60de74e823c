/*
 * Keeps particle records on the bones of host actors. The ground route flattens a bone's matrix
 * into an upright frame, leaves it in the shared WorldMatrix and steps the record there, so
 * nothing may change that matrix in between. The position route writes the bone's place into the
 * record itself and needs no frame.
 */
#include "effects/families/timed_table/bone_marks.h"

#include "effects/families/timed_table/timed_table.h"
#include "frame/frame.h"
#include "frame/host_table.h"

constinit void* BoneMarkActors[2] = {};

namespace {

constexpr int32_t kPairProgram = 5;
constexpr float kPairScale = 0.06f;

Vec4* Row(Mat4& m, int i) { return reinterpret_cast<Vec4*>(&m.m[4 * i]); }

}  // namespace

void BoneMarkActorsTake() {
  BoneMarkActors[0] = Host::ActorLookup(0);
  BoneMarkActors[1] = Host::ActorLookup(1);
}

bool BoneMatrixNormalised(Mat4* out, void* actor, int32_t bone) {
  if (actor == nullptr) return false;
  const Mat4* m = static_cast<const Mat4*>(Host::ActorGetBoneMatrix(actor, bone));
  if (m == nullptr) return false;
  *out = *m;
  for (int i = 0; i < 3; ++i) Host::VecNormalize(Row(*out, i), Row(*out, i));
  return true;
}

// d needs a horizontal part, or the cross product with up has no length to normalise. For a level
// d such as (0, 0, 1) the third row comes out as (0, 1, 0), which keeps the frame upright.
void BoneGroundFrameAlong(Mat4* out, const Mat4& bone, Vec4 d, float height, float scale) {
  Host::VecNormalize(&d, &d);
  const Vec4 up = {0.0f, 1.0f, 0.0f, 0.0f};
  Vec4 side = {}, third = {};
  Host::VecCross(&side, &up, &d);
  Host::VecNormalize(&side, &side);
  Host::VecCross(&third, &d, &side);
  Host::VecNormalize(&third, &third);
  Mat4 f = {};
  const Vec4 rows[3] = {side, third, d};
  for (int i = 0; i < 3; ++i) *Row(f, i) = Vec4{rows[i].x, rows[i].y, rows[i].z, 0.0f};
  *Row(f, 3) = Vec4{bone.m[12], height, bone.m[14], 1.0f};
  const Mat4 s = TimedDiagonal(scale);
  Host::MatMultiply(out, &f, &s);
}

bool BoneGroundFrame(Mat4* out, void* actor, int32_t bone, float height, float scale) {
  Mat4 m = {};
  if (!BoneMatrixNormalised(&m, actor, bone)) return false;
  // Dropping the y of row 1 keeps only the bone's heading, so its tilt does not reach the mark.
  BoneGroundFrameAlong(out, m, Vec4{m.m[4], 0.0f, m.m[6], 0.0f}, height, scale);
  return true;
}

int BoneGroundStepInWorld(void* record, int32_t program, bool looping) {
  if (TimedStepInWorld(record) != 0) return 1;
  if (!looping) return 0;
  TimedInstanceRestart(record, program);
  return 1;
}

int BoneGroundStep(void* record, void* actor, int32_t bone, int32_t program, bool looping) {
  Mat4 frame = {};
  const float scale = static_cast<PppHostInstance*>(record)->scale.x;
  // Returns 1, as for a running program: while the bone is missing the mark is not stepped, yet
  // does not count as finished.
  if (!BoneGroundFrame(&frame, actor, bone, kBoneMarkHeight, scale)) return 1;
  Host::MatCopy(WorldMatrix, &frame);
  return BoneGroundStepInWorld(record, program, looping);
}

int BonePositionStep(void* record, void* actor, int32_t bone, int32_t program) {
  PppHostInstance* r = static_cast<PppHostInstance*>(record);
  // Without an actor the record keeps its last position and is still stepped.
  if (actor != nullptr) {
    Host::ActorGetBonePosition(actor, bone, nullptr, &r->position);
    r->position.y = kBoneMarkHeight;
  }
  return TimedInstanceStepLooping(record, program);
}

int BoneMarkPairStart(void* record) {
  TimedInstanceStart(record, kPairProgram, Vec4{0.0f, 0.0f, 0.0f, 1.0f}, kPairScale);
  return 1;
}
