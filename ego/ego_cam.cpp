// Ego camera and shake classes.
#include "ego/ego_cam.h"

#include "frame/fmath.h"
#include "frame/host_table.h"

namespace {
constexpr float kTick = 0.0333333351f;  // 1/30 s

void CamMat(EgoEvalContext* c) { EgoCamMatEvaluate(c); }

// p = (p - goal) x keep + goal in x, y, z; w = goal's w.
void Ease(Vec4& p, const Vec4& goal, float keep) {
  p.x = (p.x - goal.x) * keep + goal.x;
  p.y = (p.y - goal.y) * keep + goal.y;
  p.z = (p.z - goal.z) * keep + goal.z;
  p.w = goal.w;
}

// The turn of one axis at its fraction: 0 at fraction 1 (or -1), the full
// angle at 0. A turn set from a negative angle keeps its sign when its
// fraction reaches 0 (else the last frame would flip it to +angle).
int32_t TurnOf(int16_t angle, float f, bool negative) {
  const int32_t s = angle;
  return (f < 0.0f || (f == 0.0f && negative) ? -s : s) - static_cast<int32_t>(static_cast<float>(s) * f);
}
}  // namespace

EGO_CLASS(EgoCamMatClass, "EgoCamMat", EgoStdMatClass, ego_slot::StubEmpty, CamMat);

// --- EgoCam
void EgoCamSetupWith(const EgoCamSetupRecord& r, const EgoCamForm& form) {
  EgoCam* n = r.node;
  EgoNodeLink(n, r.parent);
  const float w = form.startW;
  Vec4* const cleared[] = {&n->look, &n->lookGoal, &n->eye, &n->eyeGoal, &n->values, &n->valueBase, &n->valueFactor};
  for (Vec4* v : cleared) *v = Vec4{0.0f, 0.0f, 0.0f, w};
  n->lookKeep = 0.0f;
  n->eyeKeep = 0.0f;
  n->lookInput = nullptr;
  n->eyeInput = nullptr;
  n->flags = 0;
  n->roll = 0.0f;
  n->baseRoll = 0.0f;
  n->valuesMode = 0;
  n->projectionHold = 0;
  n->camera = Host::CameraAcquire(1, 0, 7);
  n->savedProjection = Host::CameraGetProjection();
  n->projection = r.projection;
  n->valueBase.w = r.projection;
  n->valueFactor.w = 0.0f;
  if (form.takeControl) Host::CameraTakeControl(1);
  Host::CameraResetPoint(n->camera, 0);
  Host::CameraResetPoint(n->camera, 1);
}

namespace {
// The look and eye goals from their inputs, pulled for this frame.
void PullGoals(EgoCam* n, uint8_t frame) {
  if (n->lookInput != nullptr) {
    EgoPull(n->lookInput, frame);
    n->lookGoal = n->lookInput->value;
  }
  if (n->eyeInput != nullptr) {
    EgoPull(n->eyeInput, frame);
    n->eyeGoal = n->eyeInput->value;
  }
}

// The look point eased to its goal (mode 0) or moved along its timed path
// (mode 1); the eye eased to its goal in its mode 0.
void MovePoints(EgoCam* n) {
  if (n->lookMode == 0) {
    Ease(n->look, n->lookGoal, n->lookKeep);
  } else if (n->lookMode == 1) {
    n->pathTimeLeft -= kTick;
    if (n->pathTimeLeft < 0.0f) n->pathTimeLeft = 0.0f;
    // A path of no duration is at its end at once.
    const float left = n->pathDuration > 0.0f ? n->pathTimeLeft / n->pathDuration : 0.0f;
    Vec4 d;
    Host::VecScale(&d, &n->pathSpan, left);
    Host::VecSub(&n->look, &n->pathEnd, &d);
    n->look.w = 1.0f;
  }
  if (n->eyeMode == 0) Ease(n->eye, n->eyeGoal, n->eyeKeep);
}

// The camera values (for forms that move them, in values mode 0) and the
// projection (unless held): span x factor + base, each factor scaled by its
// multiplier every frame.
void MoveValues(EgoCam* n, const EgoCamForm& form) {
  if (form.values && n->valuesMode == 0) {
    float* f = &n->valueFactor.x;
    const float* m = &n->valueMultiplier.x;
    const float* s = &n->valueSpan.x;
    const float* b = &n->valueBase.x;
    float* v = &n->values.x;
    for (int i = 0; i < 3; ++i) {
      f[i] *= m[i];
      v[i] = s[i] * f[i] + b[i];
    }
    n->values.w = n->valueBase.w;
  }
  if (n->projectionHold == 0) {
    n->valueFactor.w *= n->valueMultiplier.w;
    n->projection = n->valueSpan.w * n->valueFactor.w + n->valueBase.w;
  }
}

// The turn's fractions stepped (scaled in turn mode 0, counted down to 0 in
// mode 1); the roll set from the roll axis and the turn's rotation from the
// pitch and yaw axes.
void StepTurn(EgoCam* n, Mat4* rotation) {
  for (int k = 0; k < 3; ++k) {
    float& f = n->turnFraction[k];
    const float step = n->turnStep[k];
    if (n->turnMode == 0) {
      f *= step;
    } else if (n->turnMode == 1) {
      f -= step;
      if (step > 0.0f) {
        if (f <= 0.0f) f = 0.0f;
      } else if (f > 0.0f) {
        f = 0.0f;
      }
    }
  }
  int32_t a[3];
  for (int k = 0; k < 3; ++k)
    a[k] = TurnOf(n->turnAngle[k], n->turnFraction[k], (n->flags & (kEgoCamTurnNegative << k)) != 0);
  n->roll = static_cast<float>(a[kEgoCamRoll]) * kPi / 32768.0f + n->baseRoll;
  const int32_t angles[3] = {a[kEgoCamPitch], a[kEgoCamYaw], 0};
  RotationFromAngles(rotation, angles);
}

// The eye's goal: the eye offset turned (through the rotation's rows or
// columns, as the form says) back from the look point.
void TurnEye(EgoCam* n, const Mat4& m, const EgoCamForm& form) {
  const float o[3] = {n->eyeOffset.x, n->eyeOffset.y, n->eyeOffset.z};
  float t[3];
  for (int i = 0; i < 3; ++i) {
    float s = 0.0f;
    for (int j = 0; j < 3; ++j) s += (form.turnRows ? m.m[4 * i + j] : m.m[4 * j + i]) * o[j];
    t[i] = s;
  }
  n->eyeGoal.x = n->look.x - t[0];
  n->eyeGoal.y = n->look.y - t[1];
  n->eyeGoal.z = n->look.z - t[2];
  n->eyeGoal.w = n->eyeOffset.w;
}
}  // namespace

void EgoCamEvaluateWith(EgoEvalContext* c, const EgoCamForm& form) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoCam* n = static_cast<EgoCam*>(c->object);
  PullGoals(n, c->frame);
  MovePoints(n);
  MoveValues(n, form);
  Mat4 m;
  StepTurn(n, &m);
  if ((n->flags & kEgoCamTurnEye) == kEgoCamTurnEye) TurnEye(n, m, form);

  Host::CameraSetPoint(n->camera, 1, &n->eye);
  Host::CameraSetPoint(n->camera, 0, &n->look);
  Host::CameraSetRoll(n->camera, n->roll);
  if (form.values) Host::CameraSetParams2(n->camera, n->values.x, n->values.y);
  Host::CameraSetProjection(n->camera, n->projection);
}

void EgoCamSetKey(const EgoCamKeyRecord& r) {
  EgoCam* n = r.node;
  if (r.mode != 0 && r.mode != 1) return;
  if (r.mode == 0) {
    n->valueFactor.x = n->valueFactor.y = n->valueFactor.z = 1.0f;
    n->valueMultiplier.x = r.multiplier[0];
    n->valueMultiplier.y = r.multiplier[1];
    n->valueMultiplier.z = r.multiplier[2];
  }
  n->valueBase.x = r.target[0];
  n->valueBase.y = r.target[1];
  n->valueBase.z = r.target[2];
  n->valueSpan.x = n->values.x - r.target[0];
  n->valueSpan.y = n->values.y - r.target[1];
  n->valueSpan.z = n->values.z - r.target[2];
  n->valuesMode = static_cast<uint8_t>(r.mode);
}

void EgoCamSetTurn(const EgoCamTurnRecord& r) {
  EgoCam* n = r.node;
  n->baseRoll = n->roll;
  for (int k = 0; k < 3; ++k) {
    n->flags &= ~(kEgoCamTurnNegative << k);
    if (r.angle[k] < 0) n->flags |= kEgoCamTurnNegative << k;
    n->turnStep[k] = r.step[k];
    n->turnAngle[k] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(r.angle[k])));
    n->turnFraction[k] = 1.0f;
    if (r.angle[k] < 0) {
      n->turnAngle[k] = static_cast<int16_t>(static_cast<uint16_t>(0u - static_cast<uint32_t>(r.angle[k])));
      n->turnFraction[k] = -1.0f;
      if (r.mode == 1) n->turnStep[k] = -r.step[k];
    }
  }
  n->flags |= kEgoCamTurnEye;
  n->turnMode = static_cast<uint8_t>(r.mode);
  Vec4 d;
  Host::VecSub(&d, &n->look, &n->eye);
  n->eyeOffset.x = d.x;
  n->eyeOffset.y = d.y;
  n->eyeOffset.z = d.z;
}

void EgoLerpStartFromWith(EgoCam* n, const float* point, float seconds) {
  n->pathTimeLeft = seconds;
  n->pathDuration = seconds;
  n->lookMode = 1;
  const Vec4* p = reinterpret_cast<const Vec4*>(point);
  Host::VecCopy(&n->pathEnd, p);
  Host::VecSub(&n->pathSpan, p, &n->look);
}

void EgoAngleStoreWith(EgoCam* n, int32_t angle) {
  n->turnAngle[kEgoCamRoll] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(angle)));
  n->turnFraction[kEgoCamRoll] = 0.0f;
  n->flags &= ~(kEgoCamTurnNegative << kEgoCamRoll);
  n->roll = static_cast<float>(angle) * kPi / 32768.0f;
  n->baseRoll = n->roll;
}

// --- EgoCamMat
void EgoCamMatLink(const EgoCamMatRecord& r) {
  EgoCamMat* n = r.node;
  EgoMatNodeInit({n, r.parent, &n->ownPosition, &n->ownRotation, &n->ownScale});
  n->parentMatrix = r.parentMatrix;
}

void EgoCamMatSetupWith(const EgoCamMatRecord& r, const EgoCamMatForm& form) {
  EgoCamMat* n = r.node;
  EgoCamMatLink(r);
  // The node's child pass evaluates its own position, scale and rotation.
  EgoIVecInit(&n->ownRotation, n);
  n->ownRotation.value = EgoIVec4{0, 0, 0, 1};
  EgoVecInit(&n->ownScale, n);
  n->ownScale.value = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
  EgoVecInit(&n->ownPosition, n);
  n->ownPosition.value = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  n->lookFrame = r.lookFrame;
  n->lookPoint = r.lookPoint;
  n->eyeFrame = r.eyeFrame;
  n->eyePoint = r.eyePoint;
  n->flags = 0;
  if (form.takeControl) Host::CameraTakeControl(1);
  if (form.acquire) {
    n->camera = Host::CameraAcquire(1, 0, 7);
    Host::CameraResetPoint(n->camera, 0);
    Host::CameraResetPoint(n->camera, 1);
  } else {
    n->camera = Host::CameraGetState(0);
  }
  n->cls = &EgoCamMatClass;
}

void EgoCamMatEvaluate(EgoEvalContext* c) {
  EgoStdMatEvaluate(c);
  if (!c->changed) return;
  EgoCamMat* n = static_cast<EgoCamMat*>(c->object);
  EgoPull(n->lookPoint, c->frame);
  EgoPull(n->eyePoint, c->frame);
  EgoPull(n->lookFrame, c->frame);
  EgoPull(n->eyeFrame, c->frame);
  Vec4 eye;
  Host::VecTransform(&eye, &n->eyeFrame->world, &n->eyePoint->value);
  Host::CameraSetPoint(n->camera, 1, &eye);
  Vec4 target;
  if (n->flags & kEgoCamMatOrbit) {
    const Vec4 ahead = {0.0f, 0.0f, n->distance, 1.0f};
    Host::VecTransform(&target, &n->world, &ahead);
    Host::VecAdd(&target, &target, &eye);
  } else {
    Host::VecTransform(&target, &n->lookFrame->world, &n->lookPoint->value);
  }
  Vec4 d;
  Host::VecSub(&d, &target, &n->look);
  Host::VecScale(&d, &d, n->ease);
  Host::VecAdd(&n->look, &n->look, &d);
  Host::CameraSetPoint(n->camera, 0, &n->look);
}

// --- EgoShake
void EgoShakeEvaluateWith(EgoEvalContext* c, const EgoShakeForm& form) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoShake* n = static_cast<EgoShake*>(c->object);
  if (!(n->flags & kEgoShakeRunning)) {
    if (form.clearWhenIdle) Host::ScreenShakeSet(0.0f, 0.0f);
    return;
  }
  const float before = n->framesLeft;
  n->framesLeft = before - 1.0f;
  if (before == 0.0f) {
    n->flags = static_cast<uint8_t>(n->flags & ~kEgoShakeRunning);
    if (n->flags & kEgoShakeDetach) {
      EgoNodeDetach(n);
      Host::ScreenShakeSet(0.0f, 0.0f);
    }
    return;
  }
  const float r = Host::RandomFloat() - 0.99f;
  const float sx = static_cast<float>(1 - (Host::RandomInt() & 2));
  const float sy = static_cast<float>(1 - (Host::RandomInt() & 2));
  float x = (n->ampX * r + n->baseX) * sx;
  float y = (n->ampY * r + n->baseY) * sy;
  if (form.scaled) {
    n->scale = n->scaleStart - (n->framesLeft / n->totalFrames) * n->scaleSpan;
    x *= n->scale;
    y *= n->scale;
  }
  Host::ScreenShakeSet(x, y);
}

void EgoShakeRelease(EgoEvalContext*) { Host::ScreenShakeSet(0.0f, 0.0f); }
