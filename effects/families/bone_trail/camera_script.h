// The bone-trail effects' camera and sound script from the glide on, which
// the members place at their own frame: `a` and `b` are the member's
// packages, `cue_slot` the host slot of the glide's cue, `a_first` the number
// of the glide's first sound of package A, `eye_rise` the single eye key of
// the rise and `eye_climb` the two eye keys of the climb. It lasts 732 frames
// and ends the script. Used inside a SCRIPT(...) list.
#pragma once

#include "effects/families/bone_trail/bone_trail.h"
#include "fxlib/script_writer.h"

// Every SoundPlay of the script passes this one packed pair, so a change here applies to all ten
// sounds at once. The Cue entries don't use it.
constexpr uint32_t kBoneTrailSoundLevel = script::Halves(64, 256);

// Five eye keys of three floats each; the macro passes the count 5 itself, so the array size and
// that number must change together.
extern float BoneTrailGlideEye[15];
// A single key, so the camera's target stays put through the whole glide until the rise sets its
// own.
extern float BoneTrailOrigin[3];
// Held for the 15 frames of the rise; the climb then replaces it with a moving target.
extern float BoneTrailRiseTarget[3];
// Stays in force through the rise and the climb, 65 frames in all, until the section at +155 sets
// BoneTrailRollZero.
extern float BoneTrailRiseRoll[1];
// Two keys over 50 frames, the same time as eye_climb and the field of view, so all three arrive
// together when the climb's wait ends.
extern float BoneTrailClimbTarget[6];
// One float per key, unlike the three of a path. The section at +155 puts BoneTrailFovBase back
// with a one-key curve.
extern float BoneTrailClimbFov[2];
// The move takes 30 frames of a section that waits 85 + 20 = 105, so the camera then rests for 75.
extern float BoneTrailHoverOrbit[6];
extern float BoneTrailHoverTarget[6];
// Runs for 80 frames from +260. No camera move follows until +390, so the view then holds for 50
// frames across the sections at +355 and +380.
extern float BoneTrailDriftOrbit[6];
extern float BoneTrailDriftTarget[6];
// Its 20 frames fill the section's wait exactly, so the spin-down's orbit takes over at +410 just
// as this one arrives.
extern float BoneTrailSinkOrbit[6];
extern float BoneTrailSinkTarget[6];

// The +N marks are the running sum of the waits, so changing one wait moves every later section
// against the main script, which runs on its own count. The macro reads six sounds of `a` from
// a_first on and sounds 0 to 3 of `b`. `eye_rise` must hold 3 floats and `eye_climb` 6, as the key
// counts are fixed here. Each ItemBind is matched by an ItemUnbind before the next bind or the
// end, and the shake turned on at +410 is turned off at +530; keep these pairs when moving
// sections. Nothing can follow the macro, since it ends the script.
#define BONE_TRAIL_CAMERA_FROM_GLIDE(a, b, cue_slot, a_first, eye_rise, eye_climb)                                     \
  /* glide */                                                                                                          \
  script::Cue(0, b, cue_slot), script::SoundPlay((a_first), a, kBoneTrailSoundLevel),                                  \
      script::SoundPlay(0, b, kBoneTrailSoundLevel), script::CameraPath(0, BoneTrailGlideEye, 5, 30),                  \
      script::CameraPath(1, BoneTrailOrigin, 1, 1), script::SetHostValue(60), script::Wait(90),                        \
      /* +90 rise */                                                                                                   \
      script::SetHostValue(0), script::SoundPlay((a_first) + 1, a, kBoneTrailSoundLevel), script::HostChannel(0, 0),   \
      script::HostChannel(1, 0x8000), script::CameraPath(0, eye_rise, 1, 1),                                           \
      script::CameraPath(1, BoneTrailRiseTarget, 1, 1), script::CameraSetRoll(BoneTrailRiseRoll), script::Wait(15),    \
      /* +105 climb */                                                                                                 \
      script::CameraPath(0, eye_climb, 2, 50), script::CameraPath(1, BoneTrailClimbTarget, 2, 50),                     \
      script::CameraFovCurve(BoneTrailClimbFov, 2, 50), script::Wait(50),                                              \
      /* +155 */                                                                                                       \
      script::SoundPlay(1, b, kBoneTrailSoundLevel), script::ItemBind(2, b, 0), script::HostChannel(0, 0x10000),       \
      script::HostChannel(1, 0x20000), script::CameraOrbit(0, BoneTrailHoverOrbit, 2, 30),                             \
      script::CameraPath(1, BoneTrailHoverTarget, 2, 30), script::CameraSetRoll(BoneTrailRollZero),                    \
      script::CameraFovCurve(BoneTrailFovBase, 1, 1), script::Wait(85), script::Wait(20),                              \
      /* +260 hover */                                                                                                 \
      script::SoundPlay((a_first) + 2, a, kBoneTrailSoundLevel), script::HostChannel(0, 0), script::HostChannel(1, 0), \
      script::CameraOrbit(0, BoneTrailDriftOrbit, 2, 80), script::CameraPath(1, BoneTrailDriftTarget, 2, 80),          \
      script::Wait(95),                                                                                                \
      /* +355 */                                                                                                       \
      script::ItemUnbind(), script::SoundPlay(2, b, kBoneTrailSoundLevel), script::ItemBind(3, b, 1),                  \
      script::Wait(25),                                                                                                \
      /* +380 */                                                                                                       \
      script::SoundPlay((a_first) + 3, a, kBoneTrailSoundLevel), script::Wait(10),                                     \
      /* +390 */                                                                                                       \
      script::CameraOrbit(0, BoneTrailSinkOrbit, 2, 20), script::CameraPath(1, BoneTrailSinkTarget, 2, 20),            \
      script::Wait(20),                                                                                                \
      /* +410 spin-down */                                                                                             \
      script::HostChannel(0, 0x10000), script::HostChannel(1, 0x20000), script::Cue(0, b, 2),                          \
      script::SoundPlay((a_first) + 4, a, kBoneTrailSoundLevel),                                                       \
      script::CameraShakeOn(4096, 3 * 4096, script::Halves(1, 3)),                                                     \
      script::SetHostValue(40), script::CameraOrbit(0, BoneTrailSpinOrbit, 3, 50),                                     \
      script::CameraPath(1, BoneTrailSpinTarget, 3, 50), script::CameraRollCurve(BoneTrailSpinRoll, 3, 50),            \
      script::Wait(120),                                                                                               \
      /* +530 strike */                                                                                                \
      script::CameraShakeOff(), script::CameraRollCurve(BoneTrailRollZero, 1, 1),                                      \
      script::CameraOrbit(0, BoneTrailStrikeOrbit, 2, 30), script::CameraPath(1, BoneTrailStrikeTarget, 2, 30),        \
      script::Wait(40),                                                                                                \
      /* +570 */                                                                                                       \
      script::SoundPlay((a_first) + 5, a, kBoneTrailSoundLevel), script::CameraOrbit(0, BoneTrailFinalOrbit, 3, 50),   \
      script::CameraPath(1, BoneTrailFinalTarget, 1, 1), script::CameraSetRoll(BoneTrailRollFinal),                    \
      script::CameraSetFov(BoneTrailFovFinal), script::Wait(19),                                                       \
      /* +589 */                                                                                                       \
      script::ItemUnbind(), script::SoundPlay(3, b, kBoneTrailSoundLevel), script::Wait(143),                          \
      /* +732 */                                                                                                       \
      script::End()
