/*
 * Plays keyed, blended and shaken camera motions on three channels and writes the active one to
 * the host camera. CameraPathSetup comes first, since it acquires the camera that CameraPathStep
 * writes, and CameraPathSelect then makes a channel active. Shots work on channel 0 only:
 * CameraShotLoad fills its motion records, CameraPathStep plays them, and CameraShotAdvance counts
 * frames and loads the next shot. Loading a shot doesn't activate the channel.
 */
#include "fxlib/camera_path.h"

#include "frame/fmath.h"
#include "frame/host_table.h"

constinit CameraPathSet CameraPaths = {};

namespace {

constexpr int32_t kCameraMode = 8;
constexpr int32_t kCameraFlags = 7;
constexpr int32_t kRollBlend = 1;

// One frame of the field of view.
void StepFov(CameraPath* p) {
  CameraFovMotion& m = p->fovMotion;
  switch (m.mode) {
    case kFovRamp:
      // Written before the step is added, so the first frame shows the start value: 1000 to 1100
      // over 10 frames shows 1000, 1010 and so on up to 1090.
      p->fov = m.a;
      m.a += m.b;
      break;
    case kFovKeyed:
    case kFovEased: {
      // Counted before sampling, so the frame that runs out writes the last key itself instead of
      // a sample near it.
      m.framesLeft -= 1;
      if (m.framesLeft <= 0) {
        p->fov = m.keys[m.keyCount > 0 ? m.keyCount - 1 : 0];
        m.mode = kFovIdle;
        break;
      }
      m.a += m.b;
      // Easing applies to the sampled value only; m.a goes on in even steps.
      const float s = m.mode == kFovEased ? ClampBelowCount(PathEase(m.weights, m.a), m.keyCount) : m.a;
      p->fov = CurveSample(m.keys, m.keyCount, s, 1);
      break;
    }
    default:
      break;
  }
}

// The step of a linear key motion over `frames` frames: one over the whole
// frames per key, at least 1 (fewer frames than keys give a step of a key
// per frame instead of a division by zero).
float KeyStep(int32_t frames, int32_t keys) {
  // Whole-number division: 30 frames over 4 keys give 7 frames per key and a step of 1/7.
  const int32_t per_key = keys > 0 && frames >= keys ? frames / keys : 1;
  return 1.0f / static_cast<float>(per_key);
}

// Leaves weights, step and mode alone; CameraShotLoad sets them according to the kind of shot.
void StartKeys(CameraChannel* m, const float* keys, int32_t count, int32_t frames) {
  m->keys = keys;
  m->keyCount = count;
  m->t = 0.0f;
  m->frames = frames;
}

}  // namespace

void CameraPathSetup() {
  CameraPathSet& s = CameraPaths;
  s.camera = Host::CameraAcquire(kCameraMode, 0, kCameraFlags);
  Host::CameraTakeControl(1);
  Host::CameraResetPoint(s.camera, 0);
  Host::CameraResetPoint(s.camera, 1);
  // With the modes idle, key pointers left from earlier motions are no longer read. The shot
  // sequence is not reset here.
  for (CameraPath& p : s.channels) {
    p.shakeOn = 0;
    p.useMatrix = 0;
    p.active = 0;
    p.eye = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
    p.target = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
    p.eyeMotion.mode = kChannelIdle;
    p.targetMotion.mode = kChannelIdle;
    p.rollMotion.mode = kChannelIdle;
    p.fovMotion.mode = kFovIdle;
    p.roll = 0.0f;
    p.fov = kCameraPathFov;
  }
  s.current = 0;
}

void CameraPathSelect(int32_t index) {
  CameraPathSet& s = CameraPaths;
  if (s.current >= 0 && s.current < kCameraPaths) s.channels[s.current].active = 0;
  // An index out of range switches the current channel off and activates none, while `current`
  // keeps its number.
  if (index < 0 || index >= kCameraPaths) return;
  s.channels[index].active = 1;
  s.current = index;
}

void CameraPathStep() {
  CameraPathSet& s = CameraPaths;
  for (CameraPath& p : s.channels) {
    if (Host::SceneIsRunning() != 0) {
      // The target first, so that an eye orbit turns about this frame's target.
      CameraChannelStep(&p.targetMotion, &p.target, kPathFormController);
      CameraChannelStep(&p.eyeMotion, &p.eye, kPathFormController);
      CameraRollStep(&p.rollMotion, &p.roll);
      StepFov(&p);
      if (p.shakeOn == 1) CameraPathShake(&p);
    }
    if (p.active == 1)
      CameraPoseWrite(s.camera, p.useMatrix != 0 ? &p.matrix : nullptr, &p.eye, &p.target, p.roll, p.fov);
  }
}

// The offsets go into the stored eye and target, so with idle motions they add up from frame to
// frame. Each component gets its own random sum.
void CameraPathShake(CameraPath* p) {
  p->eye.x += CameraShakeSum(p->shakeEyeTerms, p->shakeEyeRange);
  p->eye.y += CameraShakeSum(p->shakeEyeTerms, p->shakeEyeRange);
  p->eye.z += CameraShakeSum(p->shakeEyeTerms, p->shakeEyeRange);
  p->target.x += CameraShakeSum(p->shakeTargetTerms, p->shakeTargetRange);
  p->target.y += CameraShakeSum(p->shakeTargetTerms, p->shakeTargetRange);
  p->target.z += CameraShakeSum(p->shakeTargetTerms, p->shakeTargetRange);
}

void CameraPathShakeSet(CameraPath* p, float eyeRange, float targetRange) {
  p->shakeEyeRange = eyeRange;
  p->shakeTargetRange = targetRange;
  p->shakeEyeTerms = 1;
  p->shakeTargetTerms = 1;
  p->shakeOn = 1;
}

void CameraShotLoad(const CameraShot* shot) {
  CameraPath& p = CameraPaths.channels[0];
  // A first shot ending at 30 runs 30 frames. If the next ends at 60, it is loaded with shotFrame
  // already at 31 and runs 29.
  const int32_t r = shot->endFrame - p.shotFrame;
  const float frames = static_cast<float>(r);
  StartKeys(&p.eyeMotion, shot->eyeKeys, shot->eyeKeyCount, r);
  StartKeys(&p.targetMotion, shot->targetKeys, shot->targetKeyCount, r);
  CameraFovMotion& fov = p.fovMotion;
  if (shot->weights != nullptr) {
    p.eyeMotion.weights = shot->weights;
    p.eyeMotion.step = 1.0f / frames;
    p.eyeMotion.mode = kChannelPathEased;
    p.targetMotion.weights = shot->weights;
    p.targetMotion.step = 1.0f / frames;
    p.targetMotion.mode = kChannelPathEased;
    // Reads fovFrom and fovTo as an array of two keys, so they must stay next to each other in
    // CameraShot, and the shot must stay in memory while it plays.
    fov.keys = &shot->fovFrom;
    fov.weights = shot->weights;
    fov.a = 0.0f;
    fov.b = 1.0f / frames;
    fov.keyCount = 2;
    fov.mode = kFovEased;
    fov.framesLeft = 2 * r;
  } else {
    p.eyeMotion.step = KeyStep(r, shot->eyeKeyCount);
    p.eyeMotion.mode = kChannelPath;
    p.targetMotion.step = KeyStep(r, shot->targetKeyCount);
    p.targetMotion.mode = kChannelPath;
    fov.a = shot->fovFrom;
    fov.b = (shot->fovTo - shot->fovFrom) / frames;
    fov.keyCount = 0;
    fov.framesLeft = r;
    fov.mode = kFovRamp;
  }
  CameraScalarChannel& roll = p.rollMotion;
  // For a blend from 0.1 to 6.2 the short way ends near -0.083, which is 6.2 - 2*pi; the last
  // frame then sets 6.2 from endValue.
  roll.t = ShortWayEnd(shot->rollFrom, shot->rollTo);
  roll.step = shot->rollFrom;
  roll.endValue = shot->rollTo;
  roll.keyCount = r;
  roll.frames = r;
  roll.mode = kRollBlend;
}

void CameraShotSequenceStart(const CameraShot* sequence, int32_t count) {
  CameraPathSet& s = CameraPaths;
  s.shot = sequence;
  s.shotCount = count;
  s.shotIndex = 0;
  s.shotLocalFrame = 0;
  // Has to be 0 before the load, because CameraShotLoad subtracts it from the end frame.
  s.channels[0].shotFrame = 0;
  CameraShotLoad(sequence);
}

void CameraShotSequenceClear() { CameraPaths.shot = nullptr; }

void CameraShotAdvance() {
  CameraPathSet& s = CameraPaths;
  CameraPath& p = s.channels[0];
  const int16_t c = p.shotFrame;
  p.shotFrame = static_cast<int16_t>(c + 1);
  if (s.shot == nullptr) return;
  s.shotLocalFrame += 1;
  // An exact match is enough because the counter rises by one per call. The count is checked
  // before the pointer moves, so no record after the last shot is read.
  if (c != s.shot->endFrame || s.shotIndex + 1 >= s.shotCount) return;
  s.shotIndex += 1;
  s.shot += 1;
  s.shotLocalFrame = 0;
  CameraShotLoad(s.shot);
}
