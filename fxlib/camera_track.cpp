/*
 * Moves the tracks of CameraTracks frame by frame and writes the active ones to the host camera;
 * the camera path controller shares its channel, roll, shake-sum and pose functions.
 * CameraTrackReset acquires the camera and leaves every track idle and inactive, so it has to run
 * before CameraTrackStep, and a track must then be made active to be seen. The reset reads
 * Battle.altActorMode, so the battle context has to be set up earlier still.
 */
#include "fxlib/camera_track.h"

#include "frame/fmath.h"
#include "frame/host_table.h"
#include "fxlib/battle_context.h"
#include "fxlib/matrix_translation.h"

constinit CameraTrackSet CameraTracks = {};

namespace {
constexpr uint32_t kCurrentTrack = 0xffff;

// A key count of 0 still reads keys[0], so the pointer must be valid.
float LastKey(const CameraScalarChannel* ch) { return ch->keys[ch->keyCount > 0 ? ch->keyCount - 1 : 0]; }

// Counts a frame off a scalar channel: true when the frames have run out.
bool LastFrame(CameraScalarChannel* ch) {
  // Counted down before the test: a channel started with 3 frames has two steps in between and
  // ends on the third, and one started with 0 or 1 ends on its first step.
  ch->frames -= 1;
  if (ch->frames > 0) return false;
  ch->mode = kChannelIdle;
  return true;
}

void StepFov(CameraTrack* track) {
  CameraScalarChannel* ch = &track->fovChannel;
  if (ch->mode != 1) return;
  if (LastFrame(ch)) {
    track->fov = LastKey(ch);
    return;
  }
  ch->t += ch->step;
  track->fov = CurveSample(ch->keys, ch->keyCount, ch->t, 1);
}

}  // namespace

// Moves `p` in place by one frame of the channel's mode; an idle channel leaves it as it was.
// `form` matters only to the eased and orbit followers.
void CameraChannelStep(CameraChannel* ch, Vec4* p, PathFollowForm form) {
  switch (ch->mode) {
    case kChannelBlend:
      // With a step of 0.25 three frames are blended and the fourth, at t = 1, copies vecB, so no
      // rounding is left at the end.
      ch->t += ch->step;
      if (ch->t < 1.0f) {
        Host::VecLerp(p, &ch->vecB, &ch->vecA, ch->t);
      } else {
        *p = ch->vecB;
        ch->mode = kChannelIdle;
      }
      break;
    case kChannelVelocity:
      // vecA is the velocity and vecB is added to it first. From velocity 0 with vecB.x at 1, x
      // moves by 1, 2 and 3, which makes 6 after three frames.
      ch->vecA.x += ch->vecB.x;
      ch->vecA.y += ch->vecB.y;
      ch->vecA.z += ch->vecB.z;
      p->x += ch->vecA.x;
      p->y += ch->vecA.y;
      p->z += ch->vecA.z;
      ch->frames -= 1;
      if (ch->frames <= 0) ch->mode = kChannelIdle;
      break;
    case kChannelPath: PathFollowLinear(ch, p); break;
    case kChannelPathEased: PathFollowEased(ch, p, form); break;
    case kChannelOrbit: PathFollowOrbit(ch, p, form); break;
    case kChannelOrbitEased: PathFollowOrbitEased(ch, p, form); break;
    default: break;
  }
}

void CameraRollStep(CameraScalarChannel* ch, float* roll) {
  // In a blend, keyCount is the total number of frames and r falls from 1 towards 0. With 4 frames
  // the first step has 3 left, r = 0.75, and gives a quarter of t plus three quarters of `step`,
  // the start angle.
  if (ch->mode == 1) {
    if (LastFrame(ch)) {
      *roll = ch->endValue;
      return;
    }
    // A blend without a frame count stands at its end value.
    const float r = ch->keyCount > 0 ? static_cast<float>(ch->frames) / static_cast<float>(ch->keyCount) : 0.0f;
    *roll = WrapAngleOnce((1.0f - r) * ch->t + r * ch->step);
  } else if (ch->mode == 2) {
    if (LastFrame(ch)) {
      *roll = LastKey(ch);
      return;
    }
    ch->t += ch->step;
    *roll = CurveSampleAngle(ch->keys, ch->keyCount, ch->t, 1);
  }
}

void CameraPoseWrite(void* camera, const Mat4* matrix, const Vec4* eye, const Vec4* target, float roll, float fov) {
  // Works on copies, so the matrix doesn't pile up in the stored eye and target from frame to
  // frame.
  Vec4 e = *eye, g = *target;
  if (matrix != nullptr) {
    Host::VecTransform(&e, matrix, eye);
    Host::VecTransform(&g, matrix, target);
  }
  // Point 1 of the host camera takes the eye and point 0 the target.
  Host::CameraSetPoint(camera, 1, &e);
  Host::CameraSetPoint(camera, 0, &g);
  Host::CameraSetRoll(camera, roll);
  Host::CameraSetProjection(camera, fov);
}

void CameraTrackSetBase(CameraTrack* track, float facing, const Vec4& at) {
  track->useMatrix = 1;
  Host::MatIdentity(&track->matrix);
  Host::MatRotateY(&track->matrix, &track->matrix, facing);
  MatTranslationSet(&track->matrix, at);
}

void CameraTrackResetAt(float facing, const Vec4& at) {
  // The reset clears useMatrix, so it must come before the base is set.
  CameraTrackReset();
  CameraTrackSetBase(&CameraTracks.tracks[0], facing, at);
}

void CameraTrackReset() {
  CameraTrackSet& s = CameraTracks;
  s.camera = Host::CameraAcquire(0, 0, 7);
  Host::CameraResetPoint(s.camera, 0);
  Host::CameraResetPoint(s.camera, 1);
  // In the alternate actor mode the camera is acquired but control is not taken.
  if (Battle.altActorMode == 0) Host::CameraTakeControl(1);
  for (CameraTrack& t : s.tracks) {
    t.shakeOn = 0;
    t.shakeByte = 0;
    t.useMatrix = 0;
    t.active = 0;
    t.eye = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
    t.target = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
    t.eyeChannel.mode = kChannelIdle;
    t.targetChannel.mode = kChannelIdle;
    t.rollChannel.mode = kChannelIdle;
    t.fovChannel.mode = kChannelIdle;
    t.unused[0] = t.unused[1] = 0.0f;
    t.roll = 0.0f;
    t.fov = kCameraDefaultFov;
  }
  s.current = 0;
  s.cameraTask = nullptr;
}

float CameraShakeSum(int32_t terms, float range) {
  float s = 0.0f;
  for (int32_t i = 0; i < terms; ++i) s += Host::RandomFloatScaled(range);
  return s;
}

// One random sum serves all three components, so the shake runs along the diagonal, unlike
// CameraPathShake.
void CameraTrackShakeStep(CameraTrack* track) {
  const float e = CameraShakeSum(track->shakeEyeCount, track->shakeEyeRange);
  track->eye.x += e;
  track->eye.y += e;
  track->eye.z += e;
  const float g = CameraShakeSum(track->shakeTargetCount, track->shakeTargetRange);
  track->target.x += g;
  track->target.y += g;
  track->target.z += g;
}

// Doesn't ask whether the scene is running, unlike CameraPathStep: each call advances the motions.
// If several tracks are active, the last one's pose is written last.
void CameraTrackStep() {
  CameraTrackSet& s = CameraTracks;
  for (CameraTrack& t : s.tracks) {
    // The target first, so that an eye orbit turns about this frame's target.
    CameraChannelStep(&t.targetChannel, &t.target, kPathFormTrack);
    CameraChannelStep(&t.eyeChannel, &t.eye, kPathFormTrack);
    CameraRollStep(&t.rollChannel, &t.roll);
    StepFov(&t);
    if (t.shakeOn == 1) CameraTrackShakeStep(&t);
    if (t.active == 1)
      CameraPoseWrite(s.camera, t.useMatrix != 0 ? &t.matrix : nullptr, &t.eye, &t.target, t.roll, t.fov);
  }
}

CameraTrack* CameraTrackAt(uint32_t index) {
  // 0xffff stands for the current track. A negative `current` turns into a large unsigned number
  // and gives null below.
  if (index == kCurrentTrack) index = static_cast<uint32_t>(CameraTracks.current);
  if (index >= kCameraTracks) return nullptr;
  return &CameraTracks.tracks[index];
}
