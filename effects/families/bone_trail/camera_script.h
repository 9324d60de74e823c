// The bone-trail effects' camera and sound script from the glide on, which
// the members place at their own frame: `a` and `b` are the member's
// packages, `cue_slot` the host slot of the glide's cue, `a_first` the number
// of the glide's first sound of package A, `eye_rise` the single eye key of
// the rise and `eye_climb` the two eye keys of the climb. It lasts 732 frames
// and ends the script. Used inside a SCRIPT(...) list.
#pragma once

#include "effects/families/bone_trail/bone_trail.h"
#include "fxlib/script_writer.h"

constexpr uint32_t kBoneTrailSoundLevel = script::Halves(64, 256);

extern float Spell0168GlideEye[15];
extern float Spell0168Origin[3];
extern float Spell0168RiseTarget[3];
extern float Spell0168RiseRoll[1];
extern float Spell0168ClimbTarget[6];
extern float Spell0168ClimbFov[2];
extern float Spell0168HoverOrbit[6];
extern float Spell0168HoverTarget[6];
extern float Spell0168DriftOrbit[6];
extern float Spell0168DriftTarget[6];
extern float Spell0168SinkOrbit[6];
extern float Spell0168SinkTarget[6];

#define SPELL0168_CAMERA_FROM_GLIDE(a, b, cue_slot, a_first, eye_rise, eye_climb)                                  \
  /* glide */                                                                                                      \
  script::Cue(0, b, cue_slot), script::SoundPlay((a_first), a, kBoneTrailSoundLevel),                              \
      script::SoundPlay(0, b, kBoneTrailSoundLevel), script::CameraPath(0, Spell0168GlideEye, 5, 30),               \
      script::CameraPath(1, Spell0168Origin, 1, 1), script::SetHostValue(60), script::Wait(90),                     \
      /* +90 rise */                                                                                               \
      script::SetHostValue(0), script::SoundPlay((a_first) + 1, a, kBoneTrailSoundLevel), script::HostChannel(0, 0), \
      script::HostChannel(1, 0x8000), script::CameraPath(0, eye_rise, 1, 1),                                        \
      script::CameraPath(1, Spell0168RiseTarget, 1, 1), script::CameraSetRoll(Spell0168RiseRoll), script::Wait(15), \
      /* +105 climb */                                                                                             \
      script::CameraPath(0, eye_climb, 2, 50), script::CameraPath(1, Spell0168ClimbTarget, 2, 50),                  \
      script::CameraFovCurve(Spell0168ClimbFov, 2, 50), script::Wait(50),                                           \
      /* +155 */                                                                                                   \
      script::SoundPlay(1, b, kBoneTrailSoundLevel), script::ItemBind(2, b, 0), script::HostChannel(0, 0x10000),    \
      script::HostChannel(1, 0x20000), script::CameraOrbit(0, Spell0168HoverOrbit, 2, 30),                          \
      script::CameraPath(1, Spell0168HoverTarget, 2, 30), script::CameraSetRoll(Spell0168RollZero),                 \
      script::CameraFovCurve(Spell0168Fov1024, 1, 1), script::Wait(85), script::Wait(20),                           \
      /* +260 hover */                                                                                             \
      script::SoundPlay((a_first) + 2, a, kBoneTrailSoundLevel), script::HostChannel(0, 0), script::HostChannel(1, 0), \
      script::CameraOrbit(0, Spell0168DriftOrbit, 2, 80), script::CameraPath(1, Spell0168DriftTarget, 2, 80),      \
      script::Wait(95),                                                                                            \
      /* +355 */                                                                                                   \
      script::ItemUnbind(), script::SoundPlay(2, b, kBoneTrailSoundLevel), script::ItemBind(3, b, 1), script::Wait(25), \
      /* +380 */                                                                                                   \
      script::SoundPlay((a_first) + 3, a, kBoneTrailSoundLevel), script::Wait(10),                                  \
      /* +390 */                                                                                                   \
      script::CameraOrbit(0, Spell0168SinkOrbit, 2, 20), script::CameraPath(1, Spell0168SinkTarget, 2, 20),        \
      script::Wait(20),                                                                                            \
      /* +410 spin-down */                                                                                         \
      script::HostChannel(0, 0x10000), script::HostChannel(1, 0x20000), script::Cue(0, b, 2),                       \
      script::SoundPlay((a_first) + 4, a, kBoneTrailSoundLevel), script::CameraShakeOn(4096, 3 * 4096, script::Halves(1, 3)), \
      script::SetHostValue(40), script::CameraOrbit(0, Spell0168SpinOrbit, 3, 50),                                  \
      script::CameraPath(1, Spell0168SpinTarget, 3, 50), script::CameraRollCurve(Spell0168SpinRoll, 3, 50),         \
      script::Wait(120),                                                                                           \
      /* +530 strike */                                                                                            \
      script::CameraShakeOff(), script::CameraRollCurve(Spell0168RollZero, 1, 1),                                   \
      script::CameraOrbit(0, Spell0168StrikeOrbit, 2, 30), script::CameraPath(1, Spell0168StrikeTarget, 2, 30),    \
      script::Wait(40),                                                                                            \
      /* +570 */                                                                                                   \
      script::SoundPlay((a_first) + 5, a, kBoneTrailSoundLevel), script::CameraOrbit(0, Spell0168FinalOrbit, 3, 50), \
      script::CameraPath(1, Spell0168FinalTarget, 1, 1), script::CameraSetRoll(Spell0168RollFinal),                 \
      script::CameraSetFov(Spell0168Fov514), script::Wait(19),                                                      \
      /* +589 */                                                                                                   \
      script::ItemUnbind(), script::SoundPlay(3, b, kBoneTrailSoundLevel), script::Wait(143),                       \
      /* +732 */                                                                                                   \
      script::End()
