// Effect 0070's camera program: its first call moves the first target to
// the centre of the field, builds the frame nearly every node of the effect
// is placed in and the camera; after that it is a set of shots that the
// main program starts by writing the step word.
#include "effects/spell_0070/spell_0070.h"
#include "frame/host_table.h"

// The main program starts a shot by writing step here, and the routines below move it on from
// there. speed and angleSpeed carry over from step to step, so a routine that needs a start value
// of its own has to set it.
constinit Spell0070CameraTask Spell0070Camera = {};

constinit EgoChr FirstTargetChr = {};
constinit EgoIVec FirstTargetRot = {};
// Parent of the draw matrix, the camera's orbit, the anchor point and the caster's place. M reads
// its world matrix, so it has to be evaluated before M is first called.
constinit EgoStdMat TargetFrame = {};
// Position input of TargetDrawMatrix. The main program shifts the drawn target by writing it,
// which leaves TargetFrame and everything else placed in it where they are.
constinit EgoVec TargetZeroPos = {};

namespace {

constinit EgoVec FirstTargetPos = {};
constinit EgoVec TargetScaleVec = {};
constinit EgoIVec TargetSpin = {};
constinit EgoStdMat TargetDrawMatrix = {};
constinit EgoRtPos2 ViewLookPoint = {};
constinit EgoCam ViewCamera = {};
constinit EgoIVec ViewOrbitRot = {};
constinit EgoVec ViewOrbitPos = {};
constinit EgoStdMat ViewOrbitMatrix = {};
constinit EgoRtPos2 ViewEyePoint = {};
constinit EgdBlur ViewBlur = {};
constinit EgoFlash ViewFlash = {};
constinit EgdBlur2 ViewBlur2 = {};

constexpr const EgoCamForm& kCam = kEgoCamColumns;
constexpr int32_t kSceneA = 0x2350000;
constexpr int32_t kSceneB = 0x2360000;
constexpr int32_t kSceneTurned = 0x2370000;
constexpr int32_t kSceneD = 0x2380000;
constexpr int32_t kCamBits = 1;        // flags bit 0
constexpr int32_t kCamTurnBits = 0xa;  // flags bits 1 and 3

Spell0070CameraTask& T() { return Spell0070Camera; }
float& EyeZ() { return ViewEyePoint.offset.z; }

// M x v: v transformed by TargetFrame's world matrix.
Vec4 M(float x, float y, float z, float w) {
  // With w = 1 the result is a point. With w = 0 the matrix's translation drops out, which is what
  // HandShot needs for offsets it adds to world points.
  const Vec4 v = {x, y, z, w};
  Vec4 out;
  Host::VecTransform(&out, &TargetFrame.world, &v);
  return out;
}
Vec4 M(const Vec4& v) { return M(v.x, v.y, v.z, v.w); }

void Vec(EgoVec* node, const Vec4& value) {
  EgoVecInit(node, &CameraRoot);
  node->value = value;
}
void IVec(EgoIVec* node, int32_t x, int32_t y, int32_t z) {
  EgoIVecInit(node, &CameraRoot);
  node->value = EgoIVec4{x, y, z, 0};
}

void EyeFixed(float keep) {
  ViewCamera.eyeMode = 0;
  ViewCamera.eyeKeep = keep;
}
// Value and base are written together, so x, y and z have no distance left to cover. The w parts
// belong to the projection and are left to ProjectionTo.
void SetValues(float x, float y, float z) {
  ViewCamera.values.x = ViewCamera.valueBase.x = x;
  ViewCamera.values.y = ViewCamera.valueBase.y = y;
  ViewCamera.values.z = ViewCamera.valueBase.z = z;
}
// This writes into the orbit nodes without initialising them, so Orbit (step 200) must have run
// first. Setting eyeInput again matters after HandShot, which clears it.
void OrbitPlace(float x, float y, float z, int32_t rx, int32_t ry, const Vec4& eye) {
  ViewOrbitPos.value.x = x;
  ViewOrbitPos.value.y = y;
  ViewOrbitPos.value.z = z;
  ViewOrbitRot.value = EgoIVec4{rx, ry, 0, ViewOrbitRot.value.w};
  ViewEyePoint.offset = eye;
  EyeFixed(0.0f);
  ViewCamera.eyeInput = &ViewEyePoint;
}
// The projection moves to `base` at the next evaluation.
void ProjectionTo(float base) {
  ViewCamera.valueFactor.w = 1.0f;
  ViewCamera.valueMultiplier.w = 0.0f;
  ViewCamera.valueBase.w = base;
  // The distance from the new base to the projection in use: 700 with a base of 400 gives 300.
  ViewCamera.valueSpan.w = ViewCamera.projection - base;
  ViewCamera.projectionHold = 0;
}
void CameraFixed() {
  // Other bits are kept: flags of 0xe become 0xf and then 0x5.
  ViewCamera.flags = (ViewCamera.flags | kCamBits) & ~kCamTurnBits;
}
void Key(float a, float b, float da, float db) {
  const float values[3] = {a, b, 0.0f};
  const float decays[3] = {da, db, 0.0f};
  Spell0070CameraKey(values, decays);
}
// Angles count 65536 units to a full turn, so a roll of 57344 is 315 degrees and 8192 is 45.
// RetreatWait shows the scale by writing one roll both ways.
void Turn(int32_t roll, float step, int32_t mode) {
  const int32_t angles[3] = {0, 0, roll};
  const float steps[3] = {0.0f, 0.0f, step};
  EgoCamSetTurn({&ViewCamera, angles, steps, mode});
}
void LerpTo(float x, float y, float z, float seconds) {
  const Vec4 p = M(x, y, z, 1.0f);
  EgoLerpStartFromWith(&ViewCamera, &p.x, seconds);
}
void Blur2Fade(float colourRate, float scaleRate) { EgdBlurFadeStart(&ViewBlur2, colourRate, scaleRate); }

// --- Shot 150: the stage and the camera.
void HideBystanders(int32_t first) {
  int32_t count = 0;
  const auto* list = static_cast<const uint8_t*>(Host::BattleGetCharacterList(16, &count));
  if (list == nullptr) return;
  // The loop relies on the closing 255, not on count. A list that starts with 255 hides nobody.
  for (int32_t i = 0; list[i] != 255; ++i) {
    const int32_t c = list[i];
    if (c != first && c != EgoCasterId) Host::CharacterSetVisible(c, 0);
  }
}

// Each part needs the one before it: evaluating the character gives its object, the object gives
// the position, position and facing build TargetFrame, and TargetFrame must be evaluated before
// the draw matrix and M can use it. Returning true runs StageBlur in the same call.
bool Stage() {
  const int32_t first = Spell0070FirstTarget();
  EgoChrCreate(&FirstTargetChr, &CameraRoot, first);
  Vec4 c = *static_cast<const Vec4*>(Host::BattleGetCenter());
  const int32_t scene = Host::BattleGetSceneId();
  if (scene == kSceneA || scene == kSceneB) {
    c.x -= 40.0f;
    c.z += 60.0f;
  } else if (scene == kSceneTurned) {
    c.z -= 135.0f;
  } else if (scene == kSceneD) {
    c.x -= 40.0f;
  }
  EgoChrSetRecord(&FirstTargetChr, &c.x);
  if ((FirstTargetChr.flags & kEgoChrModel) == 0) Host::CharacterSetMode(first, 0);
  EgoEvalContext ec = {&FirstTargetChr, 0, EgoFrameStamp, {0, 0}};
  EgoChrEvaluate(&ec);
  void* object = FirstTargetChr.object;
  EgoVecInit(&FirstTargetPos, &CameraRoot);
  EgoModelPositionOf(object, &FirstTargetPos.value);
  FirstTargetPos.value.w = 1.0f;
  EgoIVecInit(&FirstTargetRot, &CameraRoot);
  EgoChrFacingAngle({&FirstTargetChr, &FirstTargetRot.value.x});
  // A quarter turn, 16384 of 65536 units. It goes in before TargetFrame is built, so everything
  // placed in the frame turns with it.
  if (scene == kSceneTurned) FirstTargetRot.value.y -= 16384;
  EgoStdMatCreate(&TargetFrame, &CameraRoot, &EgoRootMatrix, &FirstTargetPos, &FirstTargetRot, EgoRootMatrix.scale);
  Spell0070EvaluateNow(&TargetFrame);
  Vec(&TargetZeroPos, Vec4{0.0f, 0.0f, 0.0f, 1.0f});
  EgoVecInit(&TargetScaleVec, &CameraRoot);
  EgoChrGetScale({&FirstTargetChr, &TargetScaleVec.value.x});
  IVec(&TargetSpin, 0, 0, 0);
  EgoStdMatCreate(&TargetDrawMatrix, &CameraRoot, &TargetFrame, &TargetZeroPos, &TargetSpin, &TargetScaleVec);
  Spell0070EvaluateNow(&TargetDrawMatrix);
  EgoChrAttachMatrix(&FirstTargetChr, &TargetDrawMatrix);
  Host::ActorRefresh(object);
  Host::CharacterStartMotion(first, 216);
  ModelCommand(object);
  EgoRtPos2Init(&ViewLookPoint, &CameraRoot, &TargetFrame);
  ViewLookPoint.offset = Vec4{0.0f, -14.0f, 0.0f, 1.0f};
  EgoCamSetup<kCam>({&ViewCamera, &CameraRoot, 700.0f});
  EyeFixed(0.0f);
  ViewCamera.lookInput = &ViewLookPoint;
  // Eye and goal start at the same point; StageBlur then gives the goal a new place and does not
  // write the eye.
  ViewCamera.eye = ViewCamera.eyeGoal = M(0.0f, -16.0f, -4.0f, 1.0f);
  SetValues(10.0f, 0.0f, 0.0f);
  if (scene != kSceneTurned) HideBystanders(first);
  T().step = 151;
  T().frames = 0;
  return true;
}

bool StageBlur() {
  ViewCamera.eyeGoal = M(0.0f, -1.0f, -50.0f, 1.0f);
  EyeFixed(0.985f);
  EgdBlurInit<&ViewBlur>();
  ViewBlur.zoom = 1.0f;
  ViewBlur.spare = 0;
  ViewBlur.alpha = 0;
  // Evaluated here so that the camera takes in the goal and keep set above at once.
  EgoEvalContext ec = {&ViewCamera, 0, EgoFrameStamp, {0, 0}};
  EgoCamEvaluate<kCam>(&ec);
  T().step = 152;
  T().frames = 0;
  return false;
}

bool StageBlurFade() {
  // The first call sees frames = 1 and gets 69 / 70 * 110 = 108 after truncation. At 69 the alpha
  // is still 1, and at 70 it is 0, which ends the fade.
  const float a = static_cast<float>(70 - T().frames) / 70.0f * 110.0f;
  ViewBlur.alpha = static_cast<uint8_t>(static_cast<int32_t>(a));
  if (ViewBlur.alpha == 0) T().step = 153;
  return false;
}

// --- Shot 160: a white flash, then the orbit.
bool FlashShot() {
  T().frames = 0;
  T().step = 161;
  return false;
}

bool FlashWait() {
  if (T().frames < 25) return false;
  EgoFlashInit(&ViewFlash);
  ViewFlash.color = Vec4{255.0f, 255.0f, 255.0f, 128.0f};
  ViewFlash.endColor = Vec4{255.0f, 255.0f, 255.0f, 0.0f};
  EgoLerpStart(&ViewFlash, 0.0333333f);
  // This fixed view serves until Orbit, in the next call, ties the eye to ViewEyePoint.
  ViewCamera.eyeGoal = M(-45.0f, -30.0f, -43.0f, 1.0f);
  EyeFixed(0.0f);
  T().step = 200;
  return false;
}

// The eye hangs on ViewOrbitMatrix, which hangs on TargetFrame. Turning ViewOrbitRot therefore
// swings the eye around the orbit position, and the z of its offset is the distance, 120 at the
// start.
bool Orbit() {
  IVec(&ViewOrbitRot, 0, 24576, 0);
  Vec(&ViewOrbitPos, Vec4{0.0f, 0.0f, 0.0f, 1.0f});
  EgoStdMatCreate(&ViewOrbitMatrix, &CameraRoot, &TargetFrame, &ViewOrbitPos, &ViewOrbitRot, EgoRootMatrix.scale);
  ViewOrbitMatrix.order = 2;
  EgoRtPos2Init(&ViewEyePoint, &CameraRoot, &ViewOrbitMatrix);
  ViewEyePoint.offset = Vec4{0.0f, -10.0f, 120.0f, 1.0f};
  ViewCamera.eyeInput = &ViewEyePoint;
  Turn(57344, 0.98f, 0);
  Key(160.0f, 0.0f, 0.98f, 0.0f);
  T().speed = 3.0f;
  T().step = 201;
  return false;
}

// The speed starts at 3, a fortieth of 120, and shrinks by the same fortieth, so the distance is
// 120 * 0.975^n after n calls. Call 65 leaves about 23.1 and call 66 falls below 23, where it is
// clamped. A larger limit than 0 is needed, as the distance itself would never get there.
bool OrbitClose() {
  EyeZ() -= T().speed;
  T().speed *= 0.975f;
  if (EyeZ() <= 23.0f) {
    EyeZ() = 23.0f;
    T().step = 202;
  }
  return false;
}

// Step 181 has no routine, so OrbitClose stops and the eye stays at the distance it has reached.
bool Hold() {
  T().step = 181;
  return false;
}

// --- Shot 410: the blur comes up and the orbit turns.
bool SpinShot() {
  EgdBlur2Init(&ViewBlur2, EgoRootMatrix.position);
  ViewBlur2.color = Vec4{128.0f, 128.0f, 128.0f, 0.0f};
  ViewBlur2.targetColor = Vec4{128.0f, 128.0f, 128.0f, 90.0f};
  ViewBlur2.scale = ViewBlur2.targetScale = 1.0f;
  Blur2Fade(0.1f, 1.0f);
  // Both SpinTurn's 10 frames and Spin's 25 count from here.
  T().frames = 0;
  T().step = 411;
  return false;
}

bool SpinTurn() {
  if (T().frames < 10) return false;
  Key(-200.0f, -20.0f, 0.98f, 0.98f);
  Turn(8192, 0.025f, 1);
  EyeFixed(0.0f);
  T().step = 412;
  return false;
}

// The distance grows while it is below 30, so the last step can carry it past 30. Spin and Tilt
// share this, and Tilt goes on with the speeds Spin has reached.
void SpinCloser() {
  T().speed += 0.05f;
  if (EyeZ() < 30.0f) EyeZ() += T().speed;
  T().angleSpeed += 8;
}

bool Spin() {
  // Step 412 runs on with the speed left by earlier steps. At frame 25 both speeds restart, and as
  // SpinCloser follows in the same call, the first turn of step 413 is 16 + 8 = 24 units.
  if (T().step == 412 && T().frames >= 25) {
    T().step = 413;
    T().speed = 0.0f;
    T().angleSpeed = 16;
  }
  SpinCloser();
  ViewOrbitRot.value.y += T().angleSpeed;
  return false;
}

// --- Shot 400: the blur goes and the orbit tilts.
bool TiltShot() {
  T().frames = 0;
  T().step = 401;
  return true;
}

bool Tilt() {
  if (T().step == 401 && T().frames >= 4) {
    ViewBlur2.targetColor.w = 0.0f;
    Blur2Fade(0.05f, 1.0f);
    T().step = 402;
  }
  SpinCloser();
  // The limit is tested before the step, so the angle can pass it: -2000 with an angleSpeed of 400
  // ends at -2400.
  if (ViewOrbitRot.value.x > -2048) ViewOrbitRot.value.x -= T().angleSpeed;
  if (ViewOrbitRot.value.y < 22528) ViewOrbitRot.value.y += T().angleSpeed;
  return false;
}

// --- Shot 700: a fixed view of the caster's hand.
bool HandShot() {
  CameraFixed();
  ViewBlur.zoom = 1.0f;
  ViewBlur.alpha = 0;
  // w = 0 turns the offset into the target's frame without moving it, and keeps the sum's w equal
  // to the anchor's.
  const Vec4 o = M(30.0f, -9.0f, -25.0f, 0.0f);
  const Vec4& a = TargetAnchorPoint.value;
  ViewCamera.eyeGoal = Vec4{a.x + o.x, a.y + o.y, a.z + o.z, a.w + o.w};
  EyeFixed(0.0f);
  // Both inputs are cleared so that the goal and look written here are not taken from the orbit's
  // eye point or ViewLookPoint.
  ViewCamera.eyeInput = nullptr;
  ViewCamera.lookInput = nullptr;
  const Vec4 up = M(0.0f, 2.5f, 0.0f, 0.0f);
  const Vec4& b = CasterBonePoint.value;
  const Vec4 at = {b.x + up.x, b.y + up.y, b.z + up.z, b.w + up.w};
  Spell0070CameraPlace(at);
  SetValues(60.0f, -10.0f, 0.0f);
  T().step = 701;
  return false;
}

// --- Shot 170: a zoom through the camera values while the orbit turns.
bool SweepShot() {
  const Vec4 p = M(0.0f, -14.0f, 0.0f, 1.0f);
  EgoLerpStartFromWith(&ViewCamera, &p.x, 0.01f);
  // The orbit's centre is the same point the look was just sent to, so the eye circles what it
  // looks at from 50 units away.
  OrbitPlace(0.0f, -14.0f, 0.0f, 5120, 4096, Vec4{0.0f, 0.0f, 50.0f, 1.0f});
  ViewOrbitMatrix.order = 3;
  SetValues(-2000.0f, 0.0f, 0.0f);
  T().speed = -100.0f;
  T().step = 172;
  return true;
}

bool Sweep() {
  // 96 units are about half a degree a call. Meanwhile the value x climbs by 2 a call from -100,
  // and the eye comes 0.45 closer.
  ViewOrbitRot.value.y += 96;
  SetValues(T().speed, 0.0f, 0.0f);
  T().speed = (T().speed + 3.0f) - 1.0f;
  EyeZ() -= 0.45f;
  return false;
}

// --- Shot 1000: the anchor point, the blur back, the look sinking.
bool AnchorShot() {
  CameraFixed();
  ViewCamera.lookInput = nullptr;
  ViewCamera.look = ViewCamera.lookGoal = M(TargetAnchorPoint.offset);
  ViewCamera.lookMode = 0;
  ViewCamera.lookKeep = 0.0f;
  const Vec4& a = TargetAnchorPoint.offset;
  // The orbit moves to the anchor with no rotation, so the eye's offset lies along the axes of
  // TargetFrame.
  OrbitPlace(a.x, a.y, a.z, 0, 0, Vec4{15.0f, -7.5f, -22.5f, 1.0f});
  SetValues(160.0f, 0.0f, 0.0f);
  T().frames = 0;
  T().speed = 0.05f;
  T().step = 1001;
  return false;
}

// Returning true runs AnchorBlur in this same call.
bool AnchorNext() {
  T().step = 1002;
  return true;
}

// The look is worked out afresh from the anchor in each call, so speed acts here as a distance,
// not as a rate that adds up.
bool AnchorSink() {
  Vec4 v = TargetAnchorPoint.offset;
  v.z += 2.0f;
  v.y -= T().speed;
  Spell0070CameraPlace(M(v));
  return false;
}

// It runs at frames 1 to 30. That takes speed from 0.05 to 30.05 and the eye's offset from (15,
// -7.5, -22.5) to (75, 37.5, -97.5); after that AnchorSink alone holds the view.
bool AnchorPull() {
  T().speed += 1.0f;
  ViewEyePoint.offset.x += 2.0f;
  ViewEyePoint.offset.y += 1.5f;
  ViewEyePoint.offset.z -= 2.5f;
  if (T().frames >= 30) T().step = 1004;
  return AnchorSink();
}

// The steps nest: 1002 does the blur test, the pull and the look, 1003 the pull and the look, 1004
// the look alone.
bool AnchorBlur() {
  if (T().frames >= 10) {
    ViewBlur2.color.w = 0.0f;
    ViewBlur2.targetColor.w = 80.0f;
    EgdBlurFadeStart(&ViewBlur2, 0.05f, 1.0f);
    T().step = 1003;
  }
  return AnchorPull();
}

// --- Shot 900: the caster's retreat, the projection and roll changed.
bool RetreatShot() {
  ViewBlur2.targetColor.w = 0.0f;
  EgdBlurFadeStart(&ViewBlur2, 1.0f, 1.0f);
  LerpTo(-2.0f, -20.0f, -70.0f, 0.01f);
  OrbitPlace(-7.0f, -10.0f, -70.0f, 0, 0, Vec4{0.0f, 0.0f, 130.0f, 1.0f});
  Key(0.0f, 0.0f, 0.0f, 0.0f);
  ProjectionTo(400.0f);
  T().frames = 0;
  T().step = 901;
  return false;
}

bool RetreatWait() {
  // 69 calls bring the eye from 130 to 47.2 before the 70th replaces the distance with 35.
  EyeZ() -= 1.2f;
  if (T().frames < 70) return false;
  LerpTo(-12.0f, -25.0f, -70.0f, 0.01f);
  ProjectionTo(800.0f);
  OrbitPlace(0.0f, -5.0f, -70.0f, 0, 17408, Vec4{0.0f, 0.0f, 35.0f, 1.0f});
  // The roll is set in both its forms, which have to agree: -2048 / 65536 of a turn is -0.19634955
  // radians. The fraction and the negative flag are cleared so that no earlier turn carries on.
  ViewCamera.baseRoll = ViewCamera.roll = -0.19634955f;
  ViewCamera.turnAngle[kEgoCamRoll] = -2048;
  ViewCamera.turnFraction[kEgoCamRoll] = 0.0f;
  ViewCamera.flags &= ~(kEgoCamTurnNegative << kEgoCamRoll);
  ViewBlur2.color.w = 0.0f;
  ViewBlur2.targetColor.w = 80.0f;
  ViewBlur2.scale = 1.0f;
  ViewBlur2.targetScale = 0.95f;
  ViewBlur2.centre = &CasterBonePoint;
  EgdBlurFadeStart(&ViewBlur2, 0.0222222f, 1.0f);
  T().speed = 0.0f;
  T().frames = 0;
  T().step = 902;
  return false;
}

// The speed grows after it is used, so the 20 calls add 0 + 0.1 + ... + 1.9 = 19 and the distance
// ends at 54.
bool RetreatRise() {
  EyeZ() += T().speed;
  T().speed += 0.1f;
  if (T().frames < 20) return false;
  LerpTo(-7.0f, -40.0f, -70.0f, 1.0f);
  T().step = 903;
  return false;
}

bool RetreatSettle() {
  // frames was last reset in RetreatWait, so this comes 45 calls after the rise ended.
  if (T().frames < 65) return false;
  LerpTo(-7.0f, -20.0f, -70.0f, 0.4f);
  ViewBlur2.targetColor.w = 0.0f;
  EgdBlurFadeStart(&ViewBlur2, 0.05f, 1.0f);
  T().step = 904;
  return false;
}

// Reached when the main program writes EgoProgramEnd. The nodes leave their parents before the
// task unlinks itself.
bool CameraEnd() {
  EgoNodeDetach(&ViewBlur2);
  EgoNodeDetach(&ViewBlur);
  EgoNodeDetach(&ViewCamera);
  EgoTaskUnlink(&T());
  return false;
}

// Steps 153, 181, 202, 701 and 904 are set above but have no row; there the camera keeps its view
// until the main program writes the next shot. 401 and 402, like 412 and 413, share a routine that
// tests the step itself.
constexpr EgoStepRoutine kSteps[] = {
    {150, &Stage},        {151, &StageBlur},    {152, &StageBlurFade}, {160, &FlashShot},    {161, &FlashWait},
    {200, &Orbit},        {201, &OrbitClose},   {180, &Hold},          {410, &SpinShot},     {411, &SpinTurn},
    {412, &Spin},         {413, &Spin},         {400, &TiltShot},      {401, &Tilt},         {402, &Tilt},
    {700, &HandShot},     {170, &SweepShot},    {172, &Sweep},         {1000, &AnchorShot},  {1001, &AnchorNext},
    {1002, &AnchorBlur},  {1003, &AnchorPull},  {1004, &AnchorSink},   {900, &RetreatShot},  {901, &RetreatWait},
    {902, &RetreatRise},  {903, &RetreatSettle}, {EgoProgramEnd, &CameraEnd},
};

}  // namespace

void Spell0070CameraPlace(const Vec4& point) {
  ViewCamera.look = point;
  ViewCamera.lookGoal = point;
}

void Spell0070CameraKey(const float* values, const float* decays) {
  EgoCamSetKey({&ViewCamera, values, decays, 0});
}

void Spell0070CameraProgram(EgoTaskContext*) {
  EgoStepRoutinesRun<kSteps>(T().step);
  // frames also rises in the call that sets it to 0, so the next call sees 1 and a test for 25
  // passes on the 25th call after the reset.
  ++T().frames;
}
