// The camera program of the two-list members and the shot helpers the
// camera programs share. Apart from its opening the program does not
// advance by itself: the main program writes the first step of each shot
// into CameraProgramStep, and the shot sets itself up and holds or moves
// until the next write.
#include "effects/families/free_model_stage/free_model_stage.h"

#include "effects/families/ego_member.h"
#include "frame/host_table.h"

namespace {

// Runs the camera's side of the effect as a table of small steps. Each call of
// FreeModelCameraProgram looks up CameraProgramStep and runs at most one step, which writes
// offsets, frames, projection and blur into shared static nodes. Setup steps move on by ShotNext
// or by writing a number; move steps stay and run again. Opening builds the orbit, eye, aim,
// camera and blur nodes that later steps of kSteps write to, so it has to run before them.
// Seconds, frame counter and spring factor are shared as well, so a step measuring with them
// relies on an earlier reset.
FreeModelCameraBlock& B() { return FreeModelCamera; }
EgoCamMat& Cam() { return FreeModelCameraObject; }
Vec4& Aim() { return B().AimOffsetNode.value; }
Vec4& Eye() { return B().EyeOffsetNode.value; }
EgdBlur& Blur() { return B().CameraBlurNode; }

// The point-0 and point-1 offsets at once.
void Offsets(const Vec4& aim, const Vec4& eye) {
  ShotAim(aim.x, aim.y, aim.z);
  ShotEye(eye.x, eye.y, eye.z);
}
void BackgroundTargets(float first, float second) {
  ShotBackgroundTargets(Vec4{first, first, first, 0.0f}, Vec4{second, second, second, second});
}
// An eased fade of the screen blur, drawn, at the given rate.
void BlurEased(float rate) {
  EgdBlur2& b = ScreenBlur2Node;
  b.flags |= kEgdBlur2Active | kEgdBlur2Eased;
  b.colorRate = rate;
  b.scaleRate = rate;
}
constexpr Vec4 Grey(float alpha) { return Vec4{128.0f, 128.0f, 128.0f, alpha}; }

using StepRow = FreeModelShotRow;

// --- The opening: the first target drawn by its frame, seen from far off.
void Opening(const FreeModelShots& s) {
  FreeModelCameraBlock& b = B();
  Host::CharacterSetMotionSpeed(EgoCasterId, 256);
  EgoIVecInit(&b.OrbitAngleNode, &CameraRoot);
  b.OrbitAngleNode.value = EgoIVec4{0, 0, 0, 0};
  EgoStdMatCreate(&b.OrbitMatNode, &CameraRoot, &FacingMatNode, &EgoRootPosition, &b.OrbitAngleNode, &EgoRootScale);
  b.OrbitMatNode.order = 1;
  EgoVecInit(&b.EyeOffsetNode, &CameraRoot);
  b.EyeOffsetNode.value = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  EgoVecInit(&b.AimOffsetNode, &CameraRoot);
  b.AimOffsetNode.value = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  Cam().ease = 1.0f;
  const CameraBuildForm build = {&CameraRoot, &ModelAMatNode, s.camera};
  FreeModelCameraBuildWith(build, &Cam(), &b.AimOffsetNode, &b.EyeOffsetNode);
  ShotProjection(900.0f);
  EgdBlurInit(&b.CameraBlurNode);
  Blur().zoom = 1.0f;
  Blur().alpha = 48;
  EgdBlur2Init<kEgdBlur2Standing>(&ScreenBlur2Node, &CasterBoneNode);
  // Clears this one flag and leaves the host's others as they are; Orbit sets it again.
  Host::HostFlagsSet(Host::HostFlagsGet() & ~4);
  BackgroundValueNode.cls = &EgoBgValClass;
  EgoBgValInit({&BackgroundValueNode, &BackgroundRoot});
  ShotFrames(&TargetMatNode, &TargetMatNode);
  Offsets(s.openingAim, s.openingEye);
  Cam().ease = 1.0f;
  BackgroundTargets(0.0f, 0.0f);
  BackgroundValueRestart(0, 0.02f);
  Host::CharacterSetEffectFlag(EgoCasterId, 1);
  Host::CharacterSetVisible(EgoCasterId, 0);
  Host::CharacterSetDrawParam(EgoCasterId, 0);
  TargetChrNode.cls = &EgoChrClass;
  EgoChrInit({&TargetChrNode, &SceneRoot, static_cast<int32_t>(EgoTargetIds[0]), 0});
  EgoChrAttachMatrix(&TargetChrNode, &TargetMatNode);
  Host::ActorRefresh(TargetChrNode.object);
  if (s.openingMotion) Host::CharacterStartMotion(EgoTargetIds[0], 185);
  b.frameCounter = 0;
  ShotNext();
}

// Opening leaves the counter at 0 and the program adds one before each step, so this runs 40
// times. The eye moves by 40 * -600 = -24000 along z; the aim's y, raised by 50 a call, is
// replaced in the 40th.
void OpeningMove(const FreeModelShots&) {
  Aim().y += 50.0f;
  Eye().z -= 600.0f;
  if (B().frameCounter < 40) return;
  Cam().lookFrame = &TargetMatNode;
  Aim().y = HighHomeNode.value.y * 1000.0f;
  Cam().ease = 0.003f;
  ShotNext();
}

// --- The orbit about the caster's facing.
void OrbitSpring(const FreeModelShots&) {
  FreeModelCameraBlock& b = B();
  EgoAddIVecInit(&b.OrbitSpinNode, &b.OrbitAngleNode);
  b.OrbitSpinNode.value = EgoIVec4{0, 0, 0, 0};
  Cam().eyeFrame = &b.OrbitMatNode;
  FreeModelSpring(0.85f, 40.0f, 30.0f);
  // Written as a number because Orbit calls this while the step is still 10: ShotNext would lead
  // to 11 and set the spin up a second time. Step 12 has no row in kSteps, so the shot then holds.
  CameraProgramStep = 12;
}

void Orbit(const FreeModelShots& s) {
  FreeModelCameraBlock& b = B();
  Host::HostFlagsSet(Host::HostFlagsGet() | 4);
  ShotProjection(330.0f);
  b.OrbitAngleNode.value.y -= 16384;
  Blur().alpha = 0;
  Cam().lookFrame = &FacingMatNode;
  ShotAim(0.0f, -5.0f, 0.0f);
  Cam().eyeFrame = &FacingMatNode;
  Eye().x = 0.0f;
  Cam().ease = 1.0f;
  ShotRoll(0.0f);
  b.springFactor = 1.0f;
  b.shakeAmplitude = 30.0f;
  b.seconds = 0.0f;
  Blur().zoom = 1.0f;
  Blur().alpha = 85;
  OrbitSpring(s);
}

// --- Close on the caster's home.
void HomeClose(const FreeModelShots&) {
  ShotProjection(650.0f);
  ShotFrames(&HomeMatNode, &HomeMatNode);
  Offsets(Vec4{0.0f, -50.0f, 0.0f, 0.0f}, Vec4{0.0f, -55.0f, 70.0f, 0.0f});
  Cam().ease = 1.0f;
  Blur().alpha = 112;
  ShotNext();
}

// --- Far behind the caster, the spring pulled in.
void Pullback(const FreeModelShots&) {
  FreeModelCameraBlock& b = B();
  ShotFrames(&HomeMatNode, &CasterMatNode);
  Offsets(Vec4{0.0f, -10.0f, 0.0f, 0.0f}, Vec4{0.0f, -7500.0f, -45000.0f, 0.0f});
  Cam().ease = 1.0f;
  Blur().alpha = 1;
  // Here springFactor serves as the camera parameter passed below, not as a spring. PullbackMove
  // takes 0.5 off in each call and has no end of its own: 20 is down to 0 after 40 calls, and it
  // goes on until another step is written.
  b.springFactor = 20.0f;
  Host::CameraSetParams2(Cam().camera, 20.0f, 0.0f);
  ShotProjection(850.0f);
  ShotNext();
}

void PullbackMove(const FreeModelShots&) {
  FreeModelCameraBlock& b = B();
  b.springFactor -= 0.5f;
  Host::CameraSetParams2(Cam().camera, b.springFactor, 0.0f);
}

// --- On the model B pair, one after the other.
void SecondModelB(const FreeModelShots&) {
  ShotFrames(&ModelBFrameNode[1], &ModelBFrameNode[1]);
  Offsets(Vec4{-100.0f, 0.0f, 120.0f, 0.0f}, Vec4{30.0f, -10.0f, 160.0f, 0.0f});
  Cam().ease = 1.0f;
  Host::ScreenShakeSet(0.0f, 0.0f);
  ShotNext();
}

void FirstModelB(const FreeModelShots&) {
  ShotFrames(&ModelBFrameNode[0], &ModelBFrameNode[0]);
  Offsets(Vec4{100.0f, 0.0f, 100.0f, 0.0f}, Vec4{-30.0f, -10.0f, 160.0f, 0.0f});
  Cam().ease = 1.0f;
  ShotNext();
}

// Serves steps 41 and 51 alike: from z 120 the aim reaches 0 after 30 calls, from 100 after 25.
void ModelBMove(const FreeModelShots&) { Aim().z -= 4.0f; }

// --- The pivot at the caster's home, the aim sinking.
void PivotFrame(const FreeModelShots& s) {
  FreeModelCameraBlock& b = B();
  EgoStdMatCreate(&b.PivotMatNode, &CameraRoot, &HomeMatNode, &EgoRootPosition, &CasterAngleNode, &EgoRootScale);
  Cam().lookFrame = &b.PivotMatNode;
  ShotAim(0.0f, 30.0f, 0.0f);
  b.OrbitMatNode.rotationInput = &CasterAngleNode;
  Cam().eyeFrame = &FacingMatNode;
  Eye().x = 30.0f;
  const float* yz = s.pivotEye;
  // A pivotScene of 0 means no special scene; the near eye applies only where a member names one
  // and the battle is in it.
  if (s.pivotScene != 0 && Host::BattleGetSceneId() == s.pivotScene) yz = s.pivotNearEye;
  Eye().y = yz[0];
  Eye().z = yz[1];
  Cam().ease = 1.0f;
  ShotNext();
}

void Pivot(const FreeModelShots& s) {
  Host::ResourceItemInstall(7, 2, Host::ResourceGetItem(FreeModelSoundPackage, 5, 0));
  // Set before the call so that ShotNext inside PivotFrame leads to 62. From 60 it would lead to
  // 61 and build the pivot again.
  CameraProgramStep = 61;
  PivotFrame(s);
}

void PivotSink(const FreeModelShots&) {
  Aim().y -= 0.5f;
  ShotNext();
}

void PivotSinkMove(const FreeModelShots&) { Aim().y -= 0.5f; }

void PivotBlur(const FreeModelShots& s) {
  EgdBlur2& b = ScreenBlur2Node;
  BlurEased(0.05f);
  b.mode = 0;
  b.color = Grey(0.0f);
  b.targetColor = Grey(78.0f);
  b.scale = 1.0f;
  b.targetScale = 0.975f;
  Aim().y -= 0.5f;
  ShotNext();
  // The aim sinks twice in this call, here and above: from 30 it stands at 29.5 after PivotSink
  // and at 28.5 after this step, then loses 0.5 a call.
  PivotSinkMove(s);
}

// --- On the caster's bone, the target back for the capture.
void Bone(const FreeModelShots&) {
  FreeModelCameraBlock& b = B();
  // Rebinding the node in place is enough to look at the bone, because PivotFrame already made it
  // the camera's lookFrame.
  b.PivotMatNode.parentMatrix = &EgoRootMatrix;
  b.PivotMatNode.position = &CasterBoneNode;
  Aim().y = 0.0f;
  ShotEye(30.0f, -20.0f, -80.0f);
  b.seconds = 0.0f;
  ShotNext();
}

void BoneWait(const FreeModelShots& s) {
  if (B().seconds < 2.0f) return;
  if (s.captureShot) {
    EgoChrShow(&TargetChrNode);
    Host::CharacterStartMotion(EgoTargetIds[0], 184);
    // The record lies in the static camera block and its task in the second list, so the filming
    // runs on while this program goes to other shots.
    ScreenCaptureSetup(&B().capture, &CameraRoot, &TargetMatNode);
  }
  ShotNext();
}

void BlurOut(const FreeModelShots&) {
  BlurEased(0.05f);
  ScreenBlur2Node.targetColor = Grey(0.0f);
  ShotNext();
}

void Hold(const FreeModelShots&) { ShotNext(); }

// --- High over model A, rolled, brightening.
void Rise(const FreeModelShots&) {
  Blur().alpha = 1;
  ShotProjection(650.0f);
  Cam().lookFrame = &ModelAMatNode;
  ShotAim(0.0f, 90000.0f, 0.0f);
  Cam().eyeFrame = &HomeMatNode;
  ShotEye(35.0f, -520.0f, 35.0f);
  Cam().ease = 1.0f;
  ShotNext();
}

void RiseEase(const FreeModelShots&) {
  EgoBgVal& n = BackgroundValueNode;
  n.flags |= kEgoBgValEased;
  BackgroundTargets(0.5f, 0.5f);
  n.rate = 0.02f;
  n.progress = 0.0f;
  Cam().ease = 0.2f;
  // Starts the clock that FreeModelBlurRise reads; an old value of 3 or more would end the rise in
  // its first call.
  B().seconds = 0.0f;
  ShotRoll(0.4712389f);
  ShotNext();
  Blur().zoom = 0.95f;
}

void RiseMove(const FreeModelShots&) {
  if (FreeModelBlurRise()) ShotNext();
}

// --- The orbit's spin and the shake.
void Shake(const FreeModelShots&) {
  FreeModelSpring(0.9f, 40.0f, 30.0f);
  if (!FreeModelShakeStep()) return;
  // Once the blur is down, the spin advances again in the same call, and 103 is written at once
  // should that already reach 128.
  CameraProgramStep = 102;
  if (FreeModelSpinStep()) CameraProgramStep = 103;
}

void ShakeStart(const FreeModelShots& s) {
  if (s.orbitResetScene != 0 && Host::BattleGetSceneId() == s.orbitResetScene) B().OrbitAngleNode.value.y = 0;
  // Goes before Shake, which may write 102 or 103 itself; set afterwards, 101 would undo that.
  CameraProgramStep = 101;
  Shake(s);
}

void Spin(const FreeModelShots&) {
  if (FreeModelSpinStep()) ShotNext();
}

// --- The last look at the caster's home, the light back.
void Return(const FreeModelShots&) {
  ShotProjection(1024.0f);
  Host::ScreenShakeSet(0.0f, 0.0f);
  ShotFrames(&HomeMatNode, &FacingMatNode);
  Offsets(Vec4{0.0f, -70.0f, 0.0f, 0.0f}, Vec4{50.0f, -150.0f, -100.0f, 0.0f});
  Cam().ease = 0.1f;
  BackgroundTargets(1.0f, 1.0f);
  EgoBgValStart({&BackgroundValueNode, 0, 0.01f, 1.0f});
  ShotNext();
}

void ReturnBlurWait(const FreeModelShots&) {
  if (B().frameCounter < 75) return;
  EgdBlur2& b = ScreenBlur2Node;
  BlurEased(0.0666667f);
  b.targetColor.w = 0.0f;
  b.targetScale = 0.9f;
  B().frameCounter = 0;
  ShotNext();
}

void ReturnBlur(const FreeModelShots& s) {
  EgdBlur2& b = ScreenBlur2Node;
  BlurEased(0.1f);
  b.color.w = 32.0f;
  b.targetColor = Grey(60.0f);
  b.scale = 0.85f;
  b.targetScale = 0.97f;
  // The reset has to come before the ReturnBlurWait call below: with an old count of 75 or more,
  // the second fade would replace this one in the same call.
  B().frameCounter = 0;
  ShotNext();
  ReturnBlurWait(s);
}

void End(const FreeModelShots&) {
  EgoNodeDetachStatic<&ScreenBlur2Node>();
  EgoNodeDetach(&B().CameraBlurNode);
  EgoTaskUnlink(&B().item);
}

// ShotNext out of a shot's last setup step can land on a number without a row, such as 2 or 21,
// and the picture holds there. A new row at such a number would run unasked.
constexpr StepRow kSteps[] = {
    {0, &Opening},       {1, &OpeningMove},   {10, &Orbit},         {11, &OrbitSpring},  {20, &HomeClose},
    {30, &Pullback},     {31, &PullbackMove}, {40, &SecondModelB},  {41, &ModelBMove},   {50, &FirstModelB},
    {51, &ModelBMove},   {60, &Pivot},        {61, &PivotFrame},    {62, &PivotSink},    {63, &PivotBlur},
    {64, &PivotSinkMove}, {70, &Bone},        {71, &BoneWait},      {80, &BlurOut},      {81, &Hold},
    {90, &Rise},         {91, &RiseEase},     {92, &RiseMove},      {100, &ShakeStart},  {101, &Shake},
    {102, &Spin},        {110, &Return},      {111, &ReturnBlur},   {112, &ReturnBlurWait},
    {EgoProgramEnd, &End},
};

}  // namespace

void FreeModelCameraProgram(EgoTaskContext*, const FreeModelShots& shots) {
  FreeModelCameraBlock& b = B();
  b.seconds += EgoProgramTick;
  ++b.frameCounter;
  // A member's own rows first; steps without a row (the holds, and every
  // step above the end) do nothing.
  for (int32_t i = 0; i < shots.ownShotCount; ++i)
    if (shots.ownShots[i].step == CameraProgramStep) {
      shots.ownShots[i].run(shots);
      // Leaves at once because the step may have changed CameraProgramStep: searching on could
      // match the new number and run a second step in this call.
      return;
    }
  for (const StepRow& r : kSteps)
    if (r.step == CameraProgramStep) {
      r.run(shots);
      return;
    }
}

// --- Shot helpers.
void BackgroundValueRestart(int32_t eased, float rate) {
  EgoBgVal& n = BackgroundValueNode;
  n.rate = rate;
  n.progress = 0.0f;
  if (eased != 0) {
    n.flags |= kEgoBgValEased;
    return;
  }
  n.flags &= ~kEgoBgValEased;
  // The deltas are target minus current, so callers set the targets first: a value of 1 with a
  // target of 0 gives -1. The eased form leaves the deltas as they were. The indexing relies on x,
  // y, z and w lying in a row.
  for (int i = 0; i < 4; ++i) {
    (&n.colourDelta.x)[i] = (&n.colourTarget.x)[i] - (&n.colour.x)[i];
    (&n.backgroundDelta.x)[i] = (&n.backgroundTarget.x)[i] - (&n.background.x)[i];
  }
}

void FreeModelSpring(float factor, float zScale, float zBase) {
  FreeModelCameraBlock& b = B();
  // The pull grows from 0 towards 1 as the factor shrinks. From a factor of 1 with (0.85, 40, 30)
  // the eye stands at y -40, z 30; the next call sees a factor of 0.85, so a pull of 0.15, and
  // with the same scale and base gives y -43, z 36.
  const float pull = 1.0f - b.springFactor;
  Eye().y = -40.0f - pull * 20.0f;
  Eye().z = pull * zScale + zBase;
  b.springFactor *= factor;
}

bool FreeModelSpinStep() {
  int32_t& y = B().OrbitSpinNode.value.y;
  ++y;
  // FreeModelShakeStep raises the same value, so its calls count towards the 128 too.
  return y >= 128;
}

bool FreeModelShakeStep() {
  FreeModelCameraBlock& b = B();
  ++b.OrbitSpinNode.value.y;
  if (Blur().alpha > 2) {
    const float s = (RandomFloatGet() - 1.49f) * b.shakeAmplitude;
    EgoScreenOffset(s, s);
    // The cast cuts the fraction off, so the alpha drops by at least one a call and is sure to
    // reach 2: 85 gives 83, and 3 gives 2. Rounding would keep 3 at 3 and the shake would not end.
    Blur().alpha = static_cast<uint8_t>(static_cast<int32_t>(static_cast<float>(Blur().alpha) * 0.98f));
    b.shakeAmplitude *= 0.9f;
    return false;
  }
  Host::ScreenShakeSet(0.0f, 0.0f);
  Blur().alpha = 1;
  return true;
}

bool FreeModelBlurRise() {
  const float t = B().seconds;
  Eye().y += 2.2f;
  // Gives 18 at 2.5 seconds and 37 at 3. Before 2 seconds the alpha keeps what the shot set.
  if (t >= 2.0f) Blur().alpha = static_cast<uint8_t>(static_cast<int32_t>((t - 2.0f) * 37.0f));
  return t >= 3.0f;
}

void ShotProjection(float projection) { Host::CameraSetProjection(Cam().camera, projection); }
void ShotRoll(float roll) { Host::CameraSetRoll(Cam().camera, roll); }
// The w of the first vector is not copied, so colourTarget keeps its own, while backgroundTarget
// takes all four values.
void ShotBackgroundTargets(const Vec4& first, const Vec4& second) {
  EgoBgVal& n = BackgroundValueNode;
  n.colourTarget.x = first.x, n.colourTarget.y = first.y, n.colourTarget.z = first.z;
  n.backgroundTarget = second;
}
