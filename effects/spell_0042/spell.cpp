// Effect 0042: the free-model stage on the host's own free models, with no
// caster or target: model 20 stands where the caster would, model 21 takes
// model A's part and model 22 carries a particle of its own. One task list
// holds both programs; the camera's shots are its own, its two offsets
// registered with the host's scene.
#include "effects/families/ego_member.h"
#include "effects/families/free_model_stage/members.h"
#include "frame/host_table.h"

namespace {

// Plays a scripted scene with two step machines that tick once per frame: the main program moves
// the models, sounds and particles, and the camera program runs the shots. The main program leads:
// it picks a shot by passing a camera step along with its own next step, or by writing
// CameraProgramStep. Both work on shared static blocks, whose counters time the waits. The start
// routine builds the nodes first, then the camera on top of them, then the main task; the end
// routine takes the camera offsets back from the host.
constexpr int32_t kModel20 = 20;
constexpr int32_t kModel21 = 21;
constexpr int32_t kModel22 = 22;
constexpr int32_t kModel22Program = 5;
// The free models' motions.
constexpr int32_t kModel21Rise = 0x300f1002;
constexpr int32_t kModel21Settle = 0x300f1003;
constexpr int32_t kModel21Sink = 0x300f1000;
constexpr int32_t kModel21Bone = 0x300f1001;
constexpr int32_t kModel20Cast = 0x3007105a;
constexpr int32_t kModel20Rest = 0x3007105b;

constinit EgoChr Model20Chr = {};
constinit EgoChr Model21Chr = {};
// Read once in StartNodes and kept for the whole run, so Burst can put the main part where model
// 20 stood at the start.
constinit Vec4 Model20Position = {};
// Model 22's particle.
constinit EgoVec Model22PosNode = {};
constinit EgoVec Model22ScaleNode = {};
constinit EgoStdMat Model22MatNode = {};
constinit EgoNdPart Model22PartNode = {};

// Passed as a template argument, so it must remain a constant expression. The look frame given
// here lasts only until Opening sets its own frames.
constexpr CameraBuildForm kCameraBuild = {
    .parent = &SceneRoot,
    .lookFrame = &ModelAMatNode,
    .setup = kEgoCamMatControlState,
};

FreeModelCameraBlock& B() { return FreeModelCamera; }
FreeModelMainBlock& M() { return FreeModelMain; }
EgoCamMat& Cam() { return FreeModelCameraObject; }
Vec4& Aim() { return B().AimOffsetNode.value; }
Vec4& Eye() { return B().EyeOffsetNode.value; }
EgdBlur& Blur() { return B().CameraBlurNode; }
// Reads the pointer afresh on each call; it means nothing until EgoChrInit has run on the record.
void* Model20() { return Model20Chr.object; }
void* Model21() { return Model21Chr.object; }

// --- The camera program.
void Spring() { FreeModelSpring(0.85f, 90.0f, 80.0f); }

void Opening() {
  ShotFrames(&EgoRootMatrix, &EgoRootMatrix);
  Cam().ease = 1.0f;
  ShotBackgroundTargets(Vec4{0.0f, 0.0f, 0.0f, 0.0f}, Vec4{0.0f, 0.0f, 0.0f, 0.0f});
  BackgroundValueRestart(0, 0.02f);
  ShotNext();
  // The counter goes up before a step runs, so OpeningWait sees 1 on the next frame and passes on
  // the 40th.
  B().frameCounter = 0;
}
void OpeningWait() {
  if (B().frameCounter >= 40) ShotNext();
}
// Has no end of its own: the aim drops by 4 per frame until the main program cues another shot.
void OpeningMove() { Aim().y -= 4.0f; }

void OrbitSpring() {
  FreeModelCameraBlock& b = B();
  EgoAddIVecInit(&b.OrbitSpinNode, &b.OrbitAngleNode);
  Cam().eyeFrame = &b.OrbitMatNode;
  Spring();
  Blur().alpha = 85;
  // Step 12 has no row in the table, so the camera stays on this shot until the main program cues
  // the next.
  CameraProgramStep = 12;
}
void Orbit() {
  FreeModelCameraBlock& b = B();
  // Sets the host flag bit that the camera setup clears.
  Host::HostFlagsSet(Host::HostFlagsGet() | 4);
  Cam().lookFrame = &HomeMatNode;
  ShotAim(0.0f, -5.0f, 0.0f);
  Cam().eyeFrame = &HomeMatNode;
  Eye().x = 0.0f;
  Cam().ease = 1.0f;
  ShotRoll(0.0f);
  b.OrbitAngleNode.value.y = 6144;
  b.springFactor = 1.0f;
  b.shakeAmplitude = 30.0f;
  b.seconds = 0.0f;
  Blur().alpha = 1;
  Blur().zoom = 1.0f;
  // Called directly and not left for step 11, so the blur alpha of 1 set above becomes 85 within
  // the same frame.
  OrbitSpring();
}

void Close() {
  ShotRoll(0.1570796f);
  ShotProjection(400.0f);
  ShotFrames(&HomeMatNode, &HomeMatNode);
  ShotAim(-18.0f, -55.0f, 0.0f);
  ShotEye(18.0f, -50.0f, 68.0f);
  Cam().ease = 1.0f;
  Blur().alpha = 112;
  ShotNext();
}
// Spreads aim and eye apart along x by 0.05 each per frame: from -18 and 18 they reach -19 and 19
// after 20 frames.
void CloseMove() {
  Aim().x -= 0.05f;
  Eye().x += 0.05f;
}

void Pivot() {
  FreeModelCameraBlock& b = B();
  EgoSe& s = b.shotSound;
  EgoSeCreateIn(&SceneRoot, FreeModelSoundPackage, &s, &EgoRootMatrix, &EgoRootPosition, 3);
  s.flags |= kEgoSeStartPending | kEgoSeNotPositional | 4u;
  s.delay = 0;
  Host::ResourceItemInstall(7, 2, Host::ResourceGetItem(FreeModelSoundPackage, 5, 0));
  // None of the shots cued after this one writes to the camera blur, so its node can go here.
  EgoNodeDetach(&b.CameraBlurNode);
  ShotRoll(0.0f);
  ShotProjection(1024.0f);
  StageMat(&b.PivotMatNode, &CasterBoneNode, &CasterAngleNode, &EgoRootScale, &EgoRootMatrix, 0);
  Cam().lookFrame = &b.PivotMatNode;
  ShotAim(0.0f, 0.0f, 0.0f);
  // Reuses the orbit matrix but swaps its rotation input from the orbit angle to the caster's
  // angle, so the eye offset now turns with model 20.
  b.OrbitMatNode.rotationInput = &CasterAngleNode;
  Cam().eyeFrame = &b.OrbitMatNode;
  ShotEye(60.0f, -90.0f, -50.0f);
  Cam().ease = 1.0f;
  ShotNext();
}
// Sets both ends of an eased screen blur: the colour's w goes from 0 to 78 and the scale from 1 to
// 0.975. Step 63 has no row, so this set-up is not repeated on the following frames.
void PivotBlur() {
  EgdBlur2& b = ScreenBlur2Node;
  b.flags |= kEgdBlur2Active | kEgdBlur2Eased;
  b.mode = 0;
  b.color = Vec4{128.0f, 128.0f, 128.0f, 0.0f};
  b.targetColor = Vec4{128.0f, 128.0f, 128.0f, 78.0f};
  b.scale = 1.0f;
  b.targetScale = 0.975f;
  b.colorRate = 0.05f;
  b.scaleRate = 0.05f;
  CameraProgramStep = 63;
}

void Bone() {
  Aim().y = 0.0f;
  ShotEye(30.0f, -20.0f, -80.0f);
  ShotNext();
}

void Home() {
  const Vec4 one = {1.0f, 1.0f, 1.0f, 1.0f};
  ShotBackgroundTargets(one, one);
  EgoBgValStart({&BackgroundValueNode, 0, 0.08f, 1.0f});
  // Ends the screen blur that PivotBlur started: the active flag is cleared and the node taken off
  // before the new shot is framed.
  ScreenBlur2Node.flags &= ~kEgdBlur2Active;
  EgoNodeDetachStatic<&ScreenBlur2Node>();
  ShotFrames(&HomeMatNode, &HomeMatNode);
  ShotAim(0.0f, -90.0f, 0.0f);
  ShotEye(80.0f, 50.0f, -100.0f);
  ShotNext();
}
void Hold() { ShotNext(); }

void Rise() {
  ShotFrames(&ModelAMatNode, &HomeMatNode);
  // An aim 90000 away along y dwarfs the eye's offset of -500, so the view stays almost parallel
  // to the y axis.
  ShotAim(0.0f, 90000.0f, 0.0f);
  ShotEye(0.0f, -500.0f, -35.0f);
  EgoBgVal& n = BackgroundValueNode;
  n.flags |= kEgoBgValEased;
  ShotBackgroundTargets(Vec4{0.6f, 0.45f, 0.5f, 0.0f}, Vec4{0.6f, 0.45f, 0.5f, 0.45f});
  n.rate = 0.01f;
  n.progress = 0.0f;
  Cam().ease = 1.0f;
  ShotNext();
}
// Lowers the ease one frame after Rise, which needs the value 1 for its cut.
void RiseEase() {
  Cam().ease = 0.2f;
  B().seconds = 0.0f;
  ShotRoll(0.4712389f);
  ShotNext();
  Blur().zoom = 0.95f;
}
void RiseMove() {
  if (FreeModelBlurRise()) ShotNext();
}

// Springs and shakes on each frame until the shake reports its end, then takes the first spin step
// in that same frame. If that already finishes the spin, step 101 is skipped and the camera rests
// on 102, which has no row.
void Shake() {
  Spring();
  if (!FreeModelShakeStep()) return;
  CameraProgramStep = 101;
  if (FreeModelSpinStep()) CameraProgramStep = 102;
}
void Spin() {
  if (FreeModelSpinStep()) ShotNext();
}

void Return() {
  FreeModelCameraBlock& b = B();
  ShotProjection(1024.0f);
  Host::ScreenShakeSet(0.0f, 0.0f);
  ShotFrames(&HomeMatNode, &HomeMatNode);
  ShotAim(0.0f, -70.0f, 0.0f);
  ShotEye(40.0f, -120.0f, -50.0f);
  Cam().ease = 0.1f;
  ShotNext();
  b.springFactor = 1.0f;
  b.frameCounter = 0;
}
void ReturnMove() {
  FreeModelCameraBlock& b = B();
  if (b.frameCounter < 15) return;
  // Starts without a jump: with the factor at 1 this gives 75 - 125 = -50, the z that Return set.
  // The next frame gives -57.5, and the value closes in on -125.
  Eye().z = b.springFactor * 75.0f - 125.0f;
  b.springFactor *= 0.9f;
}

void CameraEnd() { EgoTaskUnlink(&B().item); }

struct CameraRow {
  int32_t step;
  void (*run)();
};
// Matched by exact step number. A step without a row, such as 12, 63 or 102, is a resting place:
// the frame counters go on but no shot code runs.
constexpr CameraRow kCameraSteps[] = {
    {0, &Opening},  {1, &OpeningWait}, {2, &OpeningMove}, {10, &Orbit},      {11, &OrbitSpring},
    {20, &Close},   {21, &CloseMove},  {60, &Pivot},      {61, &PivotBlur},  {62, &PivotBlur},
    {70, &Bone},    {80, &Home},       {81, &Hold},       {90, &Rise},       {91, &RiseEase},
    {92, &RiseMove}, {100, &Shake},    {101, &Spin},      {110, &Return},    {111, &ReturnMove},
    {EgoProgramEnd, &CameraEnd},
};

// --- The main program.
EgoStdMat* MainMatrix() { return &M().MainPartMatNode; }
// Follows each motion start except the one in Slow, which uses ModelCommand instead.
void MotionOption(void* model) { Host::ActorSetMotionOption(model, 0); }

bool Open() { return MainRunOn(100); }

bool Model22Particle() {
  FreeModelSound(0, &HomeMatNode, true);
  // The host fills only x, y and z, so w is set beforehand. The position is taken once; the
  // particle does not follow model 22 afterwards.
  Vec4 at = {0.0f, 0.0f, 0.0f, 1.0f};
  Host::ActorGetPosition(Host::CharacterGetActorAlt(kModel22), &at.x, &at.y, &at.z);
  EgoVecCreate(&Model22PosNode, at);
  EgoVecCreate(&Model22ScaleNode, Vec4{1.0f, 1.0f, 1.0f, 1.0f});
  StageMat(&Model22MatNode, &Model22PosNode, &EgoRootRotation, &Model22ScaleNode, &EgoRootMatrix, 0);
  EgoNdPartCreate(&Model22PartNode, &Model22MatNode, kModel22Program);
  M().frameCounter = 0;
  return MainThen(101);
}

// Leaves the counter running, so the 85 frames of FirstWait also count from Model22Particle and
// end 60 frames after this step.
bool Install() {
  if (M().frameCounter < 25) return false;
  Host::ResourceItemInstall(7, 1, Host::ResourceGetItem(FreeModelSoundPackage, 5, 0));
  return MainThen(102);
}

bool FirstWait() {
  if (M().frameCounter < 85) return false;
  // Restarts the clock that Model21Appears holds against 2.2 seconds.
  M().secondsA = 0.0f;
  return MainRunOn(90);
}

bool MainParticle() {
  MainPartGroupBuild();
  return MainRunOn(91, 90);
}

bool Model21Appears() {
  if (M().secondsA < 2.2f) return false;
  Model21Chr.cls = &EgoChrClass;
  EgoChrInit({&Model21Chr, &SceneRoot, kModel21, kEgoChrModel});
  Host::ActorResetMotion(Model21());
  Host::ActorSetHostDriven(Model21(), 0);
  // From here model 21 is placed by model A's matrix, so moving the model A nodes moves it.
  EgoChrAttachMatrix(&Model21Chr, &ModelAMatNode);
  Host::ActorSetFlag(Model21(), 0);
  EgoChrStartMotion(&Model21Chr, kModel21Rise);
  MotionOption(Model21());
  ModelARises();
  return MainRunOn(20);
}

bool Copies() {
  // Runs before the motion test, so copies are spawned on each waiting frame and once more on the
  // last.
  OmdGroupSpawnStep();
  if (Host::ActorIsMotionPlaying(Model21()) != 0) return false;
  ModelAOverHome();
  CameraProgramStep = 10;
  EgoChrStartMotion(&Model21Chr, kModel21Settle);
  MotionOption(Model21());
  ModelACopiesEnd();
  return MainThen(30);
}

bool Settle() { return MainThen(31); }

bool Burst() {
  FreeModelMainBlock& m = M();
  if (ModelAOffsetNode.value.y < CasterPosNode.value.y) return false;
  ModelAStop();
  // Uses the position saved at the start, lowered in y by 0.1, and not where model 20 is now.
  m.MainPartPosNode.value = Model20Position;
  m.MainPartPosNode.value.y -= 0.1f;
  m.MainPartScaleNode.value.w = 0.2f;
  MainPartSet(1);
  FreeModelSound(1, MainMatrix());
  return MainThen(32, 100);
}

// Takes 64 off the spin per frame until it is negative, and only then asks whether the motion has
// ended. From 256 that is five frames, ending at -64. The spin node is then detached so that this
// remainder stops acting.
bool Slow() {
  FreeModelMainBlock& m = M();
  int32_t& spin = m.ModelASpinNode.value.y;
  if (spin >= 0) {
    spin -= 64;
    return false;
  }
  if (Host::ActorIsMotionPlaying(Model21()) != 0) return false;
  EgoNodeDetach(&m.ModelASpinNode);
  ModelAOffsetNode.value.y -= CasterScaleNode.value.y * 150.0f;
  m.ModelAAccelNode.value.y = -0.009f;
  m.ModelAVelocityNode.value.y = 0.0f;
  EgoChrStartMotion(&Model21Chr, kModel21Sink);
  ModelCommand(Model21());
  FreeModelSound(2, MainMatrix());
  m.secondsB = 0.0f;
  return MainThen(40, 20);
}

bool Sink() {
  FreeModelMainBlock& m = M();
  if (m.secondsB < 1.6f) return false;
  // The acceleration goes first; otherwise it would keep changing the fixed velocity set on the
  // next line.
  EgoNodeDetach(&m.ModelAAccelNode);
  m.ModelAVelocityNode.value.y = -0.7f;
  MainPartSet(3);
  return MainRunOn(50);
}

// The sound group is asked once per call: the step waits across frames.
bool SoundWait() {
  if (Host::SoundGroupBusy(kFreeModelSoundGroup) != 0) return false;
  return MainThen(200);
}

bool Cast() {
  FreeModelMainBlock& m = M();
  Host::ActorSetFlag(Model20(), 0);
  EgoChrStartMotion(&Model20Chr, kModel20Cast);
  MotionOption(Model20());
  // Both waits that follow on this clock count from here: BoneShot passes at 2.0 seconds and
  // Leaves at 4.3, so they lie 2.3 seconds apart.
  m.secondsB = 0.0f;
  m.frameCounter = 0;
  return MainThen(201);
}

bool CastWait() {
  if (M().frameCounter < 2) return false;
  return MainThen(202, 60);
}

bool OnTheBone() {
  FreeModelMainBlock& m = M();
  ModelAOnTheBone();
  EgoChrStartMotion(&Model21Chr, kModel21Bone);
  MotionOption(Model21());
  m.MainPartScaleNode.value.w = 0.35f;
  MainPartSet(2);
  // The start routine asks for items 0 to 11 only; item 12 is requested here, while the scene is
  // already playing.
  Host::ResourceLoadRange(FreeModelPackage, 12, 12, 2);
  return MainRunOn(203);
}

bool BoneShot() {
  if (M().secondsB < 2.0f) return false;
  return MainRunOn(204, 70);
}

bool Leaves() {
  FreeModelMainBlock& m = M();
  if (m.secondsB < 4.3f) return false;
  m.ModelAVelocityNode.value.z = -0.4f;
  m.ModelAVelocityNode.value.y = -1.0f;
  return MainThen(70);
}

bool Turn() {
  M().secondsB = 0.0f;
  return MainRunOn(71);
}

bool HomeShot() { return MainRunOn(72, 80); }

// Needs both the cast motion and the sound group to be finished, whichever takes longer, before
// model 20 returns to rest and the camera to its last shot.
bool Rest() {
  if (Host::ActorIsMotionPlaying(Model20()) != 0) return false;
  if (Host::SoundGroupBusy(kFreeModelSoundGroup) != 0) return false;
  EgoChrStartMotion(&Model20Chr, kModel20Rest);
  MotionOption(Model20());
  return MainThen(80, 110);
}

bool Closing() {
  M().secondsB = 0.0f;
  return MainRunOn(81);
}

// Unlinks only the main task. The camera is sent to its end step and unlinks itself when its own
// program next runs.
bool End() {
  CameraProgramStep = EgoProgramEnd;
  EgoTaskUnlink(&M().item);
  return false;
}

bool LastWait() {
  if (M().secondsB < 4.0f) return false;
  return End();
}

// Rows stand in playing order, not number order: after 102 comes 90, and 50 leads to 200. Follow
// the step numbers in the routines when inserting one.
constexpr EgoStepRoutine kMainSteps[] = {
    {0, &Open},         {100, &Model22Particle}, {101, &Install},   {102, &FirstWait}, {90, &MainParticle},
    {91, &Model21Appears}, {20, &Copies},        {30, &Settle},     {31, &Burst},      {32, &Slow},
    {40, &Sink},        {50, &SoundWait},        {200, &Cast},      {201, &CastWait},  {202, &OnTheBone},
    {203, &BoneShot},   {204, &Leaves},          {70, &Turn},       {71, &HomeShot},   {72, &Rest},
    {80, &Closing},     {81, &LastWait},         {EgoProgramEnd, &End},
};

}  // namespace

void Spell0042CameraPathProgram(EgoTaskContext*) {
  FreeModelCameraBlock& b = B();
  b.seconds += EgoProgramTick;
  ++b.frameCounter;
  for (const CameraRow& r : kCameraSteps)
    if (r.step == CameraProgramStep) {
      r.run();
      // Leaving at once limits the camera to one step per frame. Without it the search would go on
      // with the changed step, and Opening would run straight into the row for step 1.
      return;
    }
}

void Spell0042MainProgram(EgoTaskContext*) {
  FreeModelMainBlock& m = M();
  // Two clocks run side by side, so a step can restart one without disturbing a wait on the other.
  m.secondsA += EgoProgramTick;
  ++m.frameCounter;
  m.secondsB += EgoProgramTick;
  EgoStepRoutinesRun<kMainSteps>(m.step);
}

void Spell0042CameraSetup() {
  FreeModelCameraBlock& b = B();
  EgoTaskInsert(&EgoFirstTaskList, &b.item, &Spell0042CameraPathProgram);
  EgoIVecInit(&b.OrbitAngleNode, &SceneRoot);
  b.OrbitAngleNode.value = EgoIVec4{0, 0, 0, 0};
  StageMat(&b.OrbitMatNode, &EgoRootPosition, &b.OrbitAngleNode, &EgoRootScale, &HomeMatNode, 1);
  // The host keeps both offsets' addresses until the end withdraws them.
  EgoVecCreate(&b.EyeOffsetNode, Vec4{0.0f, 0.0f, 0.0f, 0.0f});
  Host::SceneSetRecord(1, &b.EyeOffsetNode.value);
  // Comes after the create call, whose zero vector would otherwise overwrite the w of 1.
  b.EyeOffsetNode.value.w = 1.0f;
  EgoVecCreate(&b.AimOffsetNode, Vec4{0.0f, 0.0f, 0.0f, 0.0f});
  Host::SceneSetRecord(0, &b.AimOffsetNode.value);
  b.AimOffsetNode.value.w = 1.0f;
  FreeModelCameraBuild<kCameraBuild>(&Cam(), &b.AimOffsetNode, &b.EyeOffsetNode);
  Cam().ease = 1.0f;
  EgdBlurInit<EgdBlurForm::Command>(&b.CameraBlurNode);
  Blur().alpha = 1;
  EgdBlur2Init<kEgdBlur2Quad>(&ScreenBlur2Node, &CasterBoneNode);
  Host::HostFlagsSet(Host::HostFlagsGet() & ~4);
  BackgroundValueNode.cls = &EgoBgValClass;
  EgoBgValInit({&BackgroundValueNode, &ScreenRoot});
  // The blocks are static and keep the values of an earlier run, so step and counters are set back
  // here.
  CameraProgramStep = 0;
  b.seconds = 0.0f;
  b.frameCounter = 0;
}

namespace {

// The start nodes: the stage over model 20.
void StartNodes() {
  Model20Chr.cls = &EgoChrClass;
  EgoChrInit({&Model20Chr, &SceneRoot, kModel20, kEgoChrModel});
  Model20Position = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  Host::ActorGetPosition(Model20(), &Model20Position.x, &Model20Position.y, &Model20Position.z);
  Model20Position.w = 1.0f;
  EgoVecCreate(&HighHomeNode, Model20Position);
  HighHomeNode.value.y -= 600.0f;
  EgoVecCreate(&HomePosNode, Model20Position);
  StageMat(&HomeMatNode, &HomePosNode, &EgoRootRotation, &EgoRootScale, &EgoRootMatrix, 0);
  Host::ActorSetHostDriven(Model20(), 0);
  EgoVecCreate(&CasterPosNode, Model20Position);
  EgoVecInit(&CasterScaleNode, &SceneRoot);
  EgoChrGetScale({&Model20Chr, &CasterScaleNode.value.x});
  EgoIVecInit(&CasterAngleNode, &SceneRoot);
  EgoChrFacingAngle(&Model20Chr, &CasterAngleNode.value.x);
  StageMat(&CasterMatNode, &CasterPosNode, &CasterAngleNode, &CasterScaleNode, &EgoRootMatrix, 1);
  EgoBonePosInit({&CasterBoneNode, &SceneRoot, Model20(), kFreeModelBone});
  EgoIVecInit(&FacingAngleNode, &SceneRoot);
  // Copies the angle by value, so FacingMatNode keeps the starting direction even if the caster's
  // angle changes later.
  FacingAngleNode.value = CasterAngleNode.value;
  StageMat(&FacingMatNode, &HomePosNode, &FacingAngleNode, &EgoRootScale, &EgoRootMatrix, 0);
  EgoIVecInit(&ModelAAngleNode, &SceneRoot);
  ModelAAngleNode.value = EgoIVec4{0, 0, 0, 0};
  EgoVecCreate(&ModelAScaleNode, CasterScaleNode.value);
  // The offset grows with model 20's y scale, so the scale must be read first. At scale 1 it is
  // -350, and with HighHomeNode's -600 model A begins 950 below home's y value.
  EgoVecCreate(&ModelAOffsetNode, Vec4{0.0f, CasterScaleNode.value.y * -350.0f, 0.0f, 0.0f});
  EgoSumVecInit(&ModelAPosNode, &SceneRoot, &ModelAOffsetNode, &HighHomeNode);
  StageMat(&ModelAMatNode, &ModelAPosNode, &ModelAAngleNode, &ModelAScaleNode, &EgoRootMatrix, 1);
}

}  // namespace

FREE_MODEL_STAGE_RESOURCES(42, 4);

namespace {

int Spell0042Start(EffectHandle handle) {
  EgoEffectHandle = handle;
  EgoRootMatrixInit();
  FreeModelPackage = &Package;
  FreeModelSoundPackage = &SoundPackage;
  // The first kFreeModelWorkSize part of the work buffer goes to the ppp programs bound below;
  // particles are placed after it, so both uses must keep the same size.
  ParticleCursorBase = Work.work + kFreeModelWorkSize;
  ParticleCursor = ParticleCursorBase;
  Host::ResourcePackagePrepare(&Package);
  Host::ResourcePackagePrepare(&SoundPackage);
  EgoProgramSet = PppBindProgramSet(&Package, 0, Programs.entry, &EgoPppManager, Work.work, kFreeModelWorkSize);
  Host::ResourceLoadRange(&Package, 0, 11, 2);
  Host::ResourceRegisterRange(&SoundPackage, 0, 1000, 2);
  // A new run waits for its own resources again.
  EgoLoadCount = 0;
  // The list and both roots must be ready before the nodes and tasks are attached. StartNodes also
  // has to precede the camera setup, which builds on HomeMatNode, CasterBoneNode and
  // ModelAMatNode.
  EgoTaskListInit(&EgoFirstTaskList);
  EgoRootInit(&SceneRoot, 1);
  EgoRootInit(&ScreenRoot, 0);
  StartNodes();
  Spell0042CameraSetup();
  FreeModelMainBlock& m = M();
  EgoTaskInsert(&EgoFirstTaskList, &m.item, &Spell0042MainProgram, &m);
  m.step = 0;
  m.secondsA = 0.0f;
  m.secondsB = 0.0f;
  return 0;
}

int Spell0042End() {
  // Gives model 20 back to the host's control while its record still holds the object, hence
  // before the release.
  Host::ActorSetHostDriven(Model20(), 1);
  EgoChrRelease(&Model20Chr);
  EgoChrRelease(&Model21Chr);
  // The scene lets go of the two camera offsets, which lie in this plug-in's
  // storage: a null address clears each slot.
  Host::SceneSetRecord(1, nullptr);
  Host::SceneSetRecord(0, nullptr);
  return 0;
}

}  // namespace

// The two step programs do not appear here: they run as tasks from EgoFirstTaskList, where the
// start routine puts them.
EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G6,
                                      {.start = &Spell0042Start, .end = &Spell0042End,
                                       .calc = &EgoLoadGate<EgoGateForm::StateWait>,
                                       .draw = &EgoFrameRoutine<kEgoFrameBegin>},
                                      &InfoBlock));
