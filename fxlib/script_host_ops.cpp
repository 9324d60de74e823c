// The script opcodes that act on the host: command lists, resources,
// particle-program instances, visibility, camera tracks, actor fades,
// sounds and scene values. Each handler is a short sequence of host calls or
// writes into the effect's records and goes on with the next instruction;
// none changes the context's state (a camera opcode that names no track
// ends the script as a fault).
//
// Operand conventions: the argument read as signed 16-bit is a battle
// position (-1 the caster); read as unsigned 16-bit it is a camera track
// (0 to 2, 0xffff the current one) or a plain value. Operands marked /4096
// are signed fixed-point values with 12 fraction bits. Where a row reads two
// 16-bit fields out of one operand word, the first lies at the lower
// address.
#include "frame/host_table.h"
#include "fxlib/battle_context.h"
#include "fxlib/camera_track.h"
#include "fxlib/command_list.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/script.h"

constinit CommandListStarter ScriptCasterListStart = &CommandListStartCaster;

namespace {

using W = const ScriptWord*;

W Next(W pc) { return ScriptNext(pc, kScriptOpSize[pc->head.opcode]); }
int Position(W pc) { return static_cast<int16_t>(pc->head.argument); }
uint32_t Unsigned(W pc) { return pc->head.argument; }
float Fixed(const ScriptWord& w) { return static_cast<float>(w.i) * (1.0f / 4096.0f); }
int32_t LowSigned(const ScriptWord& w) { return static_cast<int16_t>(w.u & 0xffffu); }
int32_t HighSigned(const ScriptWord& w) { return static_cast<int16_t>(w.u >> 16); }
int32_t LowUnsigned(const ScriptWord& w) { return static_cast<int32_t>(w.u & 0xffffu); }
int32_t HighUnsigned(const ScriptWord& w) { return static_cast<int32_t>(w.u >> 16); }
template <class T>
T* Address(const ScriptWord& w) {
  return static_cast<T*>(const_cast<void*>(w.p));
}

void* ActorOf(W pc) { return BattleContextActorObject(Position(pc)); }

// The track the instruction names; null ends the script as a fault.
CameraTrack* TrackOf(ScriptContext* c, W pc) {
  CameraTrack* t = CameraTrackAt(Unsigned(pc));
  if (t == nullptr) ScriptFault(c, pc, "no such camera track");
  return t;
}

// The channel of opcodes 28, 29, 46 and 47: operand 1 zero the eye, else the
// target; the orbit centre is the track's other point.
CameraChannel* PointChannel(CameraTrack* t, const ScriptWord& which, const Vec4** other) {
  if (which.u == 0) {
    *other = &t->target;
    return &t->eyeChannel;
  }
  *other = &t->eye;
  return &t->targetChannel;
}

void StartKeys(CameraChannel* ch, const float* keys, int32_t count, int32_t frames, float step, int32_t mode) {
  ch->keys = keys;
  ch->keyCount = count;
  ch->frames = frames;
  ch->step = step;
  ch->t = 0.0f;
  ch->mode = mode;
}

void StartScalar(CameraScalarChannel* ch, const float* keys, int32_t count, int32_t per_key, int32_t mode) {
  ch->keys = keys;
  ch->keyCount = count;
  ch->frames = count * per_key;
  ch->step = 1.0f / static_cast<float>(per_key);
  ch->t = 0.0f;
  ch->mode = mode;
}

// Opcodes 28 and 29: keys, count, frames per key.
W CameraKeys(ScriptContext* c, W pc, bool orbit) {
  CameraTrack* t = TrackOf(c, pc);
  if (t == nullptr) return pc;
  const Vec4* other;
  CameraChannel* ch = PointChannel(t, pc[1], &other);
  const int32_t count = pc[3].i, per_key = pc[4].i;
  if (orbit) ch->reference = other;
  StartKeys(ch, Address<const float>(pc[2]), count, count * per_key, 1.0f / static_cast<float>(per_key),
            orbit ? kChannelOrbit : kChannelPath);
  return Next(pc);
}

// Opcodes 46 and 47: keys, weights, count, frames per key; t runs from 0 to 1.
W CameraKeysEased(ScriptContext* c, W pc, bool orbit) {
  CameraTrack* t = TrackOf(c, pc);
  if (t == nullptr) return pc;
  const Vec4* other;
  CameraChannel* ch = PointChannel(t, pc[1], &other);
  const int32_t count = pc[4].i, per_key = pc[5].i;
  const int32_t frames = count * per_key;
  ch->weights = Address<const float>(pc[3]);
  if (orbit) ch->reference = other;
  StartKeys(ch, Address<const float>(pc[2]), count, frames, 1.0f / static_cast<float>(frames),
            orbit ? kChannelOrbitEased : kChannelPathEased);
  return Next(pc);
}

void CopyPoint(Vec4* to, const float* from) {
  to->x = from[0];
  to->y = from[1];
  to->z = from[2];
}

}  // namespace

// 13, 14: command lists.
W ScriptOpCommandListActor(ScriptContext* c, W pc) {
  CommandListStartActor(Position(pc), Address<CommandListState>(pc[1]), Address<const CommandItem>(pc[2]));
  return Next(pc);
}

W ScriptOpCommandListCaster(ScriptContext* c, W pc) {
  ScriptCasterListStart(Position(pc), Address<CommandListState>(pc[1]), Address<const CommandItem>(pc[2]));
  return Next(pc);
}

// 15, 16: resources.
W ScriptOpPackageLoad(ScriptContext* c, W pc) {
  Host::ResourceLoadRange(Address<void>(pc[1]), LowUnsigned(pc[2]), HighUnsigned(pc[2]), 1);
  return Next(pc);
}

W ScriptOpHostPoll(ScriptContext* c, W pc) {
  if (Host::ResourceGroupBusy2(1) != 0) Host::ResourceGroupFlush(1);
  return Next(pc);
}

// 17, 18: particle-program instances. The release is made only when the
// instance is still listed (one that has ended was released already).
W ScriptOpPppRelease(ScriptContext* c, W pc) {
  PppInstanceDrop(Address<PppManager>(pc[1]), Address<PppInstance>(pc[2]));
  return Next(pc);
}

W ScriptOpPppPause(ScriptContext* c, W pc) {
  PppInstance* p = Address<PppInstance>(pc[1]);
  if (pc->head.argument == 1)
    p->flags |= kPppPaused;
  else
    p->flags &= static_cast<uint16_t>(~kPppPaused);
  return Next(pc);
}

// 19 to 22, 45, 51, 52: visibility.
W ScriptOpActorSetVisible(ScriptContext* c, W pc) {
  PositionSetVisible(Position(pc), pc[1].i);
  return Next(pc);
}

W ScriptOpActorModelFlag(ScriptContext* c, W pc) {
  Host::ActorSetHidden(ActorOf(pc), pc[1].i);
  return Next(pc);
}

W ScriptOpTargetsSetVisible(ScriptContext* c, W pc) {
  TargetsSetVisible(pc[1].i);
  return Next(pc);
}

W ScriptOpGroupSetVisible(ScriptContext* c, W pc) {
  GroupSetVisible(pc[1].i);
  return Next(pc);
}

W ScriptOpGroupSetVisibleExceptCaster(ScriptContext* c, W pc) {
  GroupSetVisibleExceptCaster(pc[1].i);
  return Next(pc);
}

W ScriptOpListSetVisible(ScriptContext* c, W pc) {
  int32_t count = 0;
  const uint8_t* list = static_cast<const uint8_t*>(Host::BattleGetCharacterList(9, &count));
  if (list != nullptr)
    for (int32_t i = 0; i < count; ++i) Host::CharacterSetVisible(list[i], pc[1].i);
  return Next(pc);
}

W ScriptOpGroupHideUnlessListed(ScriptContext* c, W pc) {
  if (!ListContains(KeptScenes, Host::BattleGetSceneId())) GroupSetVisible(0);
  return Next(pc);
}

// 23 to 31, 40, 41, 46, 47: camera tracks. They only store values;
// CameraTrackStep evaluates them.
W ScriptOpCameraSelect(ScriptContext* c, W pc) {
  if (pc->head.argument >= kCameraTracks) return ScriptFault(c, pc, "no such camera track");
  if (CameraTrack* t = CameraTrackAt(0xffff)) t->active = 0;
  CameraTracks.current = pc->head.argument;
  CameraTracks.tracks[CameraTracks.current].active = 1;
  return Next(pc);
}

W ScriptOpCameraSetFov(ScriptContext* c, W pc) {
  CameraTrack* t = TrackOf(c, pc);
  if (t == nullptr) return pc;
  t->fov = *Address<const float>(pc[1]);
  return Next(pc);
}

W ScriptOpCameraSetEye(ScriptContext* c, W pc) {
  CameraTrack* t = TrackOf(c, pc);
  if (t == nullptr) return pc;
  CopyPoint(&t->eye, Address<const float>(pc[1]));
  return Next(pc);
}

W ScriptOpCameraSetTarget(ScriptContext* c, W pc) {
  CameraTrack* t = TrackOf(c, pc);
  if (t == nullptr) return pc;
  CopyPoint(&t->target, Address<const float>(pc[1]));
  return Next(pc);
}

W ScriptOpCameraSetRoll(ScriptContext* c, W pc) {
  CameraTrack* t = TrackOf(c, pc);
  if (t == nullptr) return pc;
  t->roll = *Address<const float>(pc[1]);
  return Next(pc);
}

W ScriptOpCameraPath(ScriptContext* c, W pc) { return CameraKeys(c, pc, false); }
W ScriptOpCameraOrbit(ScriptContext* c, W pc) { return CameraKeys(c, pc, true); }
W ScriptOpCameraPathEased(ScriptContext* c, W pc) { return CameraKeysEased(c, pc, false); }
W ScriptOpCameraOrbitEased(ScriptContext* c, W pc) { return CameraKeysEased(c, pc, true); }

W ScriptOpCameraRollCurve(ScriptContext* c, W pc) {
  CameraTrack* t = TrackOf(c, pc);
  if (t == nullptr) return pc;
  StartScalar(&t->rollChannel, Address<const float>(pc[1]), pc[2].i, pc[3].i, 2);
  return Next(pc);
}

W ScriptOpCameraFovCurve(ScriptContext* c, W pc) {
  CameraTrack* t = TrackOf(c, pc);
  if (t == nullptr) return pc;
  StartScalar(&t->fovChannel, Address<const float>(pc[1]), pc[2].i, pc[3].i, 1);
  return Next(pc);
}

W ScriptOpCameraShakeOn(ScriptContext* c, W pc) {
  CameraTrack* t = TrackOf(c, pc);
  if (t == nullptr) return pc;
  t->shakeEyeRange = Fixed(pc[1]);
  t->shakeTargetRange = Fixed(pc[2]);
  t->shakeEyeCount = LowUnsigned(pc[3]);
  t->shakeTargetCount = HighUnsigned(pc[3]);
  t->shakeOn = 1;
  return Next(pc);
}

W ScriptOpCameraShakeOff(ScriptContext* c, W pc) {
  CameraTrack* t = TrackOf(c, pc);
  if (t == nullptr) return pc;
  t->shakeOn = 0;
  return Next(pc);
}

// 32 to 34, 39, 43, 44: actors.
W ScriptOpActorColorFade(ScriptContext* c, W pc) {
  Host::ActorSetColorScale(ActorOf(pc), Fixed(pc[1]), Fixed(pc[2]), Fixed(pc[3]), pc[4].i);
  return Next(pc);
}

W ScriptOpActorScaledValue(ScriptContext* c, W pc) {
  const int position = Position(pc);
  const float alpha = Fixed(pc[1]);
  if (BattleUsesCharacterForm(position))
    Host::CharacterFade(BattleContextActorIndex(position), alpha, pc[2].i);
  else
    Host::ActorFadeTo(BattleContextActorObject(position), alpha, pc[2].i);
  return Next(pc);
}

W ScriptOpActorSwitch(ScriptContext* c, W pc) {
  void* actor = ActorOf(pc);
  Host::ActorSetLockState(actor, pc[1].i);
  if (pc[1].i != 0)
    Host::ActorLock(actor);
  else
    Host::ActorReset(actor);
  return Next(pc);
}

W ScriptOpActorParam(ScriptContext* c, W pc) {
  Host::CharacterSetDrawParam(BattleContextActorIndex(Position(pc)), pc[1].i);
  return Next(pc);
}

W ScriptOpActorCallA(ScriptContext* c, W pc) {
  Host::ModelActivate(ActorOf(pc));
  return Next(pc);
}

W ScriptOpActorCallB(ScriptContext* c, W pc) {
  Host::ActorHide(ActorOf(pc));
  return Next(pc);
}

// 35 to 38, 42, 48, 50: sounds, items and scene values.
W ScriptOpSoundPlay(ScriptContext* c, W pc) {
  void* item = Host::ResourceGetItem(Address<void>(pc[1]), 6, Position(pc));
  Host::SoundPlay(item, LowSigned(pc[2]), HighSigned(pc[2]));
  return Next(pc);
}

W ScriptOpItemBind(ScriptContext* c, W pc) {
  Host::SoundBankLoad(Host::ResourceGetItem(Address<void>(pc[1]), 6, Position(pc)), pc[2].i, 1);
  return Next(pc);
}

W ScriptOpItemUnbind(ScriptContext* c, W pc) {
  if (Host::SoundGroupBusy(1) != 0) Host::SoundGroupStop(1);
  return Next(pc);
}

W ScriptOpSetHostValue(ScriptContext* c, W pc) {
  Host::EffectScalarSet(static_cast<int32_t>(Unsigned(pc)));
  return Next(pc);
}

W ScriptOpHostChannel(ScriptContext* c, W pc) {
  Host::SceneSetDistance(static_cast<int32_t>(Unsigned(pc)), pc[1].i);
  return Next(pc);
}

W ScriptOpRenderMode(ScriptContext* c, W pc) {
  if (pc[1].i == 1)
    Host::SceneFlagsSet(1);
  else
    Host::SceneFlagsClear(1);
  return Next(pc);
}

W ScriptOpCue(ScriptContext* c, W pc) {
  Host::ResourceItemInstall(7, pc[2].i, Host::ResourceGetItem(Address<void>(pc[1]), 9, Position(pc)));
  return Next(pc);
}
