// Effect 0253: staged at a fixed place of the battle scene. The caster leaps
// along a curved path to the stage point (-194, 0, 60) while it plays its
// motions, seen from a fixed eye; at frame 30 five programs start about the
// caster and the stage (two at fixed stage points with long delays); at 120
// the camera is set anew and from 180 pans down, while from 136 to the end
// the screen shakes. The end is reported three frames after the script and
// every program have ended.
#include "effects/families/on_loaded/on_loaded.h"
#include "frame/fmath.h"
#include "frame/lifecycle.h"
#include "fxlib/camera_track.h"
#include "fxlib/character_path.h"
#include "fxlib/script_writer.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 253, .start = OnLoadedStart::Own};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppScale, ppp::pppColor, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kLifetimes[] = {60, 60, 80, 60, 60, 100};
ON_LOADED_RESOURCES(kPrograms, 6, kLifetimes, PackageCounts({{2, 1}, {3, 1}, {6, 2}, {9, 4}}));

constexpr int32_t kStepAreaSize = 0x100000;
constexpr int kResourceGroup = 1;
constexpr int32_t kLeapFrames = 28;
constexpr int32_t kShakeFrames = 48;
constexpr int32_t kPanFramesPerKey = 40;
constexpr Vec4 kStagePoint = {-194.0f, 0.0f, 60.0f, 1.0f};

constexpr CommandItem kCasterList[] = {{66, kCmdWaitMotion}, {201, 2},   {kCmdListValue, 0},  {kCmdNoMotion, 40},
                                       {kCmdListValue, 256}, {kCmdNoMotion, 6}, {kCmdListValue, 512}, {202, 30},
                                       {kCmdListValue, 256}, {kCmdNoMotion, kCmdEnd}};

constexpr float kPanEyeKeys[] = {128.0f, -16.0f, 62.0f, 128.0f, -26.0f, 62.0f};
constexpr float kPanTargetKeys[] = {-270.0f, -13.0f, 62.0f, -270.0f, -43.0f, 62.0f};

constinit OnLoadedWork<kPppWorkSize, kStepAreaSize> Work = {};
constinit PppInstance Instances[5] = {};
constinit ScreenShakeRecord Shake = {};
constinit CharacterPathRecord Move = {};

// The leap: a curve of degree 4 from the caster's position to `d`, its inner
// control points at a, b and c times the way there, over 28 frames.
void ActorMove(const Vec4& d, float a, float b, float c) {
  CharacterPathRecord& m = Move;
  Host::CharacterGetPosition(Battle.caster, &m.base);
  m.final = d;
  Vec4 way;
  Host::VecSub(&way, &d, &m.base);
  way.w = 1.0f;
  m.points[0] = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  Host::VecScale(&m.points[1], &way, a);
  Host::VecScale(&m.points[2], &way, b);
  Host::VecScale(&m.points[3], &way, c);
  m.points[4] = way;
  m.character = Battle.caster;
  m.framesLeft = kLeapFrames;
  m.t = 0.0f;
  m.step = 1.0f / static_cast<float>(kLeapFrames);
  m.perFrame = nullptr;
  m.endRoutine = nullptr;
  m.delay = 0;
  m.flags = 0;
  TaskStart(&CharacterPathTask, TaskWord(&m), 1);
}

float Spell0253CasterHeight() {
  return Host::ActorGetBaseHeight(Battle.casterObject) * Host::ActorGetScaleY(Battle.casterObject);
}

void Place(PppInstance* p, float y, float facing, float offset_x, float offset_z) {
  ActorPlace(Battle.casterObject, &p->translation);
  p->translation.y = y;
  p->angles.y = facing;
  p->offset.x = offset_x;
  p->offset.z = offset_z;
}

int Spell0253ProgramsStart(ScriptContext*) {
  const float f = InstanceFacing(Battle.casterObject);
  Vec4 middle;
  Host::ActorGetPointPosition(Battle.casterObject, 6, &middle);
  const float q = middle.y;
  Place(PppInstanceCreate(&Instances[0], 0.48f, 2, 0), q - Spell0253CasterHeight() * 0.5f - 8.0f, f, -20.0f, 20.0f);
  Place(PppInstanceCreate(&Instances[1], 0.8f, 0, 48), q + 5.0f, f, 0.0f, 20.0f);
  Place(PppInstanceCreate(&Instances[2], 0.6f, 4, 48), q, f, 0.0f, 0.0f);
  PppInstanceCreate(&Instances[3], 0.6f, 1, 100)->translation = Vec4{-194.0f, 50.0f, 60.0f, 1.0f};
  PppInstanceCreate(&Instances[4], 0.5f, 5, 138)->translation = Vec4{-224.0f, 30.0f, 60.0f, 1.0f};
  return 0;
}

// Fills the move record for a 300-unit sink over 50 frames; no move task
// reads it any more (the leap's task has ended with the command list).
int Spell0253SinkSetup(ScriptContext*) {
  CharacterPathRecord& m = Move;
  Vec4 p;
  Host::CharacterGetPosition(m.character, &p);
  m.base = p;
  m.final = Vec4{p.x, p.y + 300.0f, p.z, p.w};
  for (int k = 1; k < 5; ++k) m.points[k] = Vec4{0.0f, 300.0f, 0.0f, 1.0f};
  m.framesLeft = 50;
  m.t = 0.0f;
  m.step = 0.02f;
  Host::CharacterRestoreSetting(Battle.caster, 0);
  Host::CharacterResetState(Battle.casterObject, 0);
  return 0;
}

CameraTrack& CurrentTrack() { return CameraTracks.tracks[CameraTracks.current]; }

int Spell0253CameraSet(ScriptContext*) {
  CurrentTrack().eye = Vec4{128.0f, -16.0f, 62.0f, 1.0f};
  CurrentTrack().target = Vec4{-270.0f, -13.0f, 62.0f, 1.0f};
  return 0;
}

void StartPan(CameraChannel* ch, const float* keys) {
  *ch = CameraChannel{ch->vecA, ch->vecB, keys, ch->reference, ch->weights, 0.0f,
                      1.0f / static_cast<float>(kPanFramesPerKey), 2 * kPanFramesPerKey, 2, kChannelPath};
}

int Spell0253CameraPan(ScriptContext*) {
  StartPan(&CurrentTrack().eyeChannel, kPanEyeKeys);
  StartPan(&CurrentTrack().targetChannel, kPanTargetKeys);
  return 0;
}

// Every frame: the shake restarted on its one record, each restart with a
// task of its own.
int Spell0253ShakeHook(ScriptContext*) {
  ScreenShakeStart(&Shake, 1.0f / static_cast<float>(kShakeFrames), kShakeFrames);
  Shake.x[0] = 0.0f;
  Shake.x[1] = 2.0f;
  Shake.x[2] = 0.0f;
  Shake.y[0] = Shake.y[1] = Shake.y[2] = 0.0f;
  return 0;
}

SCRIPT(Spell0253Script,
       script::Wait(6),
       script::SoundPlay(0, &Package, script::Halves(64, 256)), script::Wait(24),
       script::Native(&Spell0253ProgramsStart), script::Wait(70),
       script::Native(&Spell0253SinkSetup), script::PackageLoad(&Package, script::Halves(9, 12)), script::Wait(20),
       script::HostPoll(), script::Native(&Spell0253CameraSet), script::Wait(8),
       script::SoundPlay(1, &Package, script::Halves(64, 256)), script::Wait(8),
       script::SetHook(&Spell0253ShakeHook), script::Wait(44),
       script::Native(&Spell0253CameraPan), script::Wait(130),
       script::End());

void Spell0253CameraTask(TaskNode*) { CameraTrackStep(); }

void Spell0253CameraSetup() {
  CameraTrackReset();
  CameraTracks.cameraTask = TaskStart(&Spell0253CameraTask, 0, 1);
}

void Spell0253MainTask(TaskNode* node) {
  const int script = ScriptVmRunGlobal();
  const int programs = PppUpdateAll();
  if (script != 1 || programs != 1) return;
  if (Move.listState.mode == kCmdCharacter) Host::CharacterSetState(Battle.caster, 1);
  Move.listState.ended = 1;
  Host::CharacterSetEffectFlag(Battle.caster, 0);
  if (CameraTracks.cameraTask != nullptr) TaskFree(CameraTracks.cameraTask);
  CameraTracks.cameraTask = nullptr;
  OnLoadedCountdown(node);
}

void Spell0253OnLoaded() {
  OnLoadedBindPrograms(Work);
  ActorMove(kStagePoint, 0.7f, 1.3f, 0.99f);
  CommandListStartActor(kCasterPosition, &Move.listState, kCasterList);
  Host::ActorHide(Battle.casterObject);
  Spell0253CameraSetup();
  CameraTracks.current = 0;
  CameraTrack& t = CameraTracks.tracks[0];
  t.active = 1;
  t.eye = Vec4{-376.0f, 65.0f, 199.0f, 1.0f};
  t.target = Vec4{-199.0f, -5.0f, 64.0f, 1.0f};
  ScriptStart(&GlobalScript, Spell0253Script.First());
  TaskStart(&Spell0253MainTask, 0, 0);
}

// The standard start with items 0 to 8 loaded (the rest come at frame 100).
int Spell0253Start(EffectHandle handle) {
  StandardStartBegin(handle, true);
  Host::ResourcePackagePrepare(&Package);
  Host::ResourceLoadRange(&Package, 0, 8, kResourceGroup);
  Host::ResourceRegisterRange(&Package, 0, 1000, kResourceGroup);
  StandardStartFinish();
  return 0;
}

}  // namespace

ON_LOADED_EFFECT_OWN_START(kForms, Work, Spell0253OnLoaded, &Spell0253Start);
