// Effect 0577's camera program: a frame at the caster, an orbiting frame in
// it, an eye and a look-at point handed to the host camera through an
// EgoCam node, rewritten step by step for the whole effect; it also starts
// the blur's fades, two shakes, a particle program and a sound.
#include "effects/spell_0577/spell0577.h"
#include "frame/host_table.h"

constinit Spell0577CameraBlock Spell0577Camera = {};

namespace {

// Two frames carry the camera. The base matrix sits at the caster, and the orbit matrix hangs in
// it by pivot and angles. The look-at point is an offset in the base frame and the eye one in the
// orbit frame, so moving the pivot or the angles carries the eye along but leaves the look-at
// point where it was. The nodes hold pointers to each other and so live in static storage.
struct CameraNodes {
  EgoVec casterPos;
  EgoIVec baseRot;
  EgoStdMat baseMatrix;
  EgoVec pivot;
  EgoIVec angles;
  EgoStdMat orbitMatrix;
  EgoRtPos2 lookAt;
  EgoRtPos2 eye;
  EgoCam camera;
  // Holds the eye position taken in Step170, so that the spark stays put when the eye moves on.
  EgoVec frozenEye;
  EgoVec sparkScale;
  EgoStdMat sparkMatrix;
  EgoNdPart spark;
  EgoSe sound;
};
constinit CameraNodes N = {};

constexpr float kRoll1536 = 0.1472622f;  // 1536 EgoAngle units in radians

Spell0577CameraBlock& B() { return Spell0577Camera; }
Vec4& Pivot() { return N.pivot.value; }
EgoIVec4& Angles() { return N.angles.value; }
Vec4& Look() { return N.lookAt.offset; }
Vec4& Eye() { return N.eye.offset; }

void SetVec(Vec4& v, float x, float y, float z) {
  // w is left alone, so offsets set up with w 1 remain points.
  v.x = x;
  v.y = y;
  v.z = z;
}
void SetAngles(int32_t x, int32_t y, int32_t z) {
  Angles().x = x;
  Angles().y = y;
  Angles().z = z;
}

void Mat(EgoStdMat* m, EgoMat* parent, EgoVec* position, EgoIVec* rotation, EgoVec* scale, uint8_t order) {
  EgoStdMatInit({m, &CameraRoot, parent, position, rotation, scale});
  m->order = order;
}
void Point(EgoRtPos2* p, EgoMat* matrix) {
  p->cls = &EgoRtPos2Class;
  EgoRtPos2Init(p, &CameraRoot, matrix);
  p->offset = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
}

// The projection eases from its value now toward the target by the factor
// per evaluation (factor 0: at once).
void ProjectionTo(float target, float factor) {
  EgoCam& c = N.camera;
  c.valueMultiplier.w = factor;
  c.valueFactor.w = 1.0f;
  c.valueBase.w = target;
  // The span is the distance still to go. From 380 to 600 it is -220, and a multiplier of 0.95
  // leaves -209 after one evaluation.
  c.valueSpan.w = c.projection - target;
  c.projectionHold = 0;
  Host::CameraSetProjection(c.camera, c.projection);
}

void BuildGraph() {
  Vec4 at = {0.0f, 0.0f, 0.0f, 1.0f};
  // The caster's position is read once, so the base frame does not follow later moves of the
  // caster.
  Host::ActorGetPosition(Spell0577Caster.object, &at.x, &at.y, &at.z);
  at.w = 1.0f;
  EgoVecInit(&N.casterPos, &CameraRoot);
  N.casterPos.value = at;
  EgoIVecInit(&N.baseRot, &CameraRoot);
  // 65536 units are a full turn, so the base frame ends up unrotated. Step500 relies on this.
  N.baseRot.value = EgoIVec4{0, 65536, 0, 0};
  Mat(&N.baseMatrix, &EgoRootMatrix, &N.casterPos, &N.baseRot, EgoRootMatrix.scale, 0);
  EgoVecInit(&N.pivot, &CameraRoot);
  N.pivot.value = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  EgoIVecInit(&N.angles, &CameraRoot);
  N.angles.value = EgoIVec4{0, 0, 0, 0};
  Mat(&N.orbitMatrix, &N.baseMatrix, &N.pivot, &N.angles, EgoRootMatrix.scale, 4);
  Point(&N.lookAt, &N.baseMatrix);
  Point(&N.eye, &N.orbitMatrix);
  EgoCamSetup<kEgoCamPlain>({&N.camera, &CameraRoot, 600.0f});
  N.camera.lookMode = 0;
  N.camera.eyeMode = 0;
  N.camera.lookKeep = 0.0f;
  N.camera.eyeKeep = 0.0f;
  N.camera.lookInput = &N.lookAt;
  N.camera.eyeInput = &N.eye;
}

void Roll(float roll, int16_t amplitude) {
  EgoCam& c = N.camera;
  c.baseRoll = roll;
  c.roll = roll;
  c.turnAngle[kEgoCamRoll] = amplitude;
  c.turnFraction[kEgoCamRoll] = 0.0f;
}

// look = focus point + the orbit frame's turn of (0, 100, -20).
void LookAtFocus() {
  // With w 0 only the turn of the orbit frame is applied, not its position.
  const Vec4 ahead = {0.0f, 100.0f, -20.0f, 0.0f};
  Vec4 v;
  Host::VecTransform(&v, &N.orbitMatrix.world, &ahead);
  Host::VecAdd(&Look(), &Spell0577FocusPoint, &v);
}

void Step0() {
  Host::SceneSetFlagC(0);
  // The graph has to exist before Step100 writes offsets into it, which happens in the same call.
  BuildGraph();
  B().step = 100;
}

void Step100() {
  Spell0577CameraBlock& b = B();
  SetVec(Pivot(), -0.0f, -25.0f, -12.0f);
  SetAngles(13312, -4096, 0);
  SetVec(Look(), -0.0f, -25.0f, -12.0f);
  // Pivot and look-at point coincide, so the eye circles what it looks at. depthSpeed and
  // depthSpeed2 are not speeds here but leftovers that shrink by a tenth per call.
  b.depth = -40.0f;
  b.depthSpeed = -30.0f;
  b.depthSpeed2 = 2048.0f;
  SetVec(Eye(), 0.0f, 0.0f, b.depth);
  Spell0577BlurFade(0.0f, 70.0f, 0.1f, 0.8f, 0.9f, 1.0f);
  Spell0577Blur.centre = &N.lookAt;
  // The counter drops by one per call, and a step ends on the call that finds it at 0. With 29,
  // Step101 runs 30 times and Step150 begins within the last of them.
  b.frames = 29;
  b.step = 101;
}

bool Step101() {
  Spell0577CameraBlock& b = B();
  // The eye starts at -40 - 30 = -70 and settles toward -40. The angle below likewise goes from
  // -4096 toward -2048.
  Eye().z = b.depth + b.depthSpeed;
  Angles().y = static_cast<int32_t>(2048.0f - b.depthSpeed2 - 4096.0f);
  b.depthSpeed *= 0.9f;
  b.depthSpeed2 *= 0.9f;
  if (b.frames > 0) return false;
  b.step = 150;
  return true;
}

void Step150() {
  Spell0577BlurFade(0.0f, 0.0f, 1.0f, kSpell0577ScaleKept, kSpell0577ScaleKept, 1.0f);
  // Only the pivot moves. The look-at point keeps its place from Step100, so the eye now swings
  // around one point while looking at another.
  SetVec(Pivot(), -15.0f, 25.7f, -57.0f);
  SetAngles(-1024, -12288, 0);
  SetVec(Eye(), 0.0f, 0.0f, -124.0f);
  Host::SceneSetSpecial(1);
  Host::SceneSetDistance(0, 0x5000);
  Host::SceneSetDistance(1, 0x1d000);
  Roll(kRoll1536, 1536);
  B().frames = 140;
  B().step = 151;
}

bool Step151() {
  // 16 units on each of 141 calls make 2256, a slow drift of about 12 degrees.
  Angles().y += 16;
  if (B().frames > 0) return false;
  B().step = 160;
  return true;
}

void Step160() {
  Spell0577CameraBlock& b = B();
  Roll(0.0f, 0);
  Host::SceneSetSpecial(0);
  SetVec(Pivot(), 5.0f, -30.0f, -3.0f);
  SetVec(Look(), 5.0f, -30.0f, -3.0f);
  SetAngles(-1024, 0, 0);
  b.depth = -20.0f;
  SetVec(Eye(), 0.0f, 0.0f, b.depth);
  b.depthSpeed = -80.0f;
  b.frames = 180;
  b.step = 161;
}

void Step161() {
  Spell0577CameraBlock& b = B();
  Angles().y -= 8;
  // depthSpeed shrinks from -80 to nearly 0, so the eye backs away from -20 toward -100.
  Eye().z = (-80.0f - b.depthSpeed) + b.depth;
  b.depthSpeed *= 0.97f;
  if (b.frames > 0) return;
  b.frames = 70;
  // The depth reached becomes the base for Step162, which keeps the move free of a jump at the
  // change of step.
  b.depth = Eye().z;
  b.depthSpeed = 250.0f;
  b.step = 162;
}

bool Step162() {
  Spell0577CameraBlock& b = B();
  Angles().y -= 64;
  b.depthSpeed *= 0.95f;
  // The leftover falls from 250 toward 0, pulling the eye up to 250 units farther back from the
  // depth stored by Step161.
  Eye().z = b.depth - (250.0f - b.depthSpeed);
  if (b.frames > 0) return false;
  b.step = 170;
  return true;
}

void Step170() {
  EgoCam& c = N.camera;
  Host::CameraSetProjection(c.camera, 300.0f);
  ProjectionTo(300.0f, 0.0f);
  Spell0577BlurFade(60.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f);
  Pivot().x = Spell0577FocusPoint.x;
  Pivot().y = Spell0577FocusPoint.y;
  Pivot().z = Spell0577FocusPoint.z;
  SetAngles(-9216, 0, 0);
  SetVec(Eye(), 50.0f, -50.0f, 500.0f);
  EgoVecInit(&N.frozenEye, &CameraRoot);
  // The eye is evaluated by hand, with a stamp one past the current one, so that its value matches
  // the pose just written before it is copied below.
  EgoEvalContext e = {&N.eye, 0, static_cast<uint8_t>(EgoFrameStamp + 1), {0, 0}};
  EgoRtPos2Evaluate(&e);
  N.frozenEye.value = N.eye.value;
  EgoVecInit(&N.sparkScale, &CameraRoot);
  N.sparkScale.value = Vec4{1.0f, 1.0f, 1.0f, 0.28f};
  // The spark's matrix takes the copied position and not the eye itself, so later camera moves
  // don't drag the particles along.
  EgoStdMatInit({&N.sparkMatrix, &CameraRoot, &EgoRootMatrix, &N.frozenEye, EgoRootMatrix.rotationInput,
                 &N.sparkScale});
  EgoNdPartCreate(&N.spark, &N.sparkMatrix, 3);
  B().frames = 50;
  B().step = 171;
}

void Step171() {
  Spell0577CameraBlock& b = B();
  if (b.frames <= 0) {
    Spell0577StartShake({4.0f, 4.0f, 4.0f, 4.0f, 35.0f, 1.0f, 1.0f});
    b.frames = 70;
    b.step = 172;
  }
  LookAtFocus();
}

void Step172() {
  Spell0577CameraBlock& b = B();
  // The counter was set to 70, so the second shake comes 30 calls after the first. The 40 left
  // over are used up by Step173.
  if (b.frames <= 40) {
    Spell0577StartShake({4.0f, 4.0f, 4.0f, 4.0f, 30.0f, 0.0f, -1.0f});
    b.step = 173;
  }
  LookAtFocus();
}

bool Step173() {
  LookAtFocus();
  if (B().frames > 0) return false;
  B().step = 410;
  return true;
}

void Step410() {
  Spell0577CameraBlock& b = B();
  EgoCam& c = N.camera;
  Host::CameraSetProjection(c.camera, 380.0f);
  ProjectionTo(380.0f, 0.0f);
  SetVec(Pivot(), 0.0f, -250.0f, 0.0f);
  SetVec(Look(), 0.0f, -250.0f, 0.0f);
  SetAngles(4096, 4096, 0);
  b.depth = -50.0f;
  SetVec(Eye(), 0.0f, 0.0f, b.depth);
  b.depthSpeed = -3.0f;
  b.frames = 40;
  EgoSeCreateIn(&SceneRoot, Spell0577SecondPackage, &N.sound, &EgoRootMatrix, EgoRootMatrix.position, 2);
  N.sound.flags |= kEgoSeStartPending | kEgoSeNotPositional | 4u;
  N.sound.delay = 0;
  b.step = 411;
}

void Step411() {
  // The counter is still 40 on the call that makes the cut, so the spark is removed one call
  // later. RunStep then goes straight on to Step412.
  if (B().frames <= 39) {
    EgoNdPartRemove(&N.spark);
    EgoNdPartFree(&N.spark);
    B().step = 412;
  }
}

void Step412() {
  Spell0577CameraBlock& b = B();
  // The drift starts at 3 units a call and loses 2 percent each time. Step413 repeats these lines,
  // so the motion runs on unbroken across the two steps.
  b.depth += b.depthSpeed;
  b.depthSpeed *= 0.98f;
  Eye().z = b.depth;
  if (b.frames > 0) return;
  ProjectionTo(600.0f, 0.95f);
  b.speed1 = 0;
  b.speed2 = 0;
  b.frames = 40;
  b.step = 413;
}

void Step413() {
  Spell0577CameraBlock& b = B();
  b.depth += b.depthSpeed;
  b.depthSpeed *= 0.98f;
  Eye().z = b.depth;
  b.speed1 += 16;
  // The turn speeds up by 16 units each call and reaches its limit of 11776 on the 31st. The other
  // angle reaches 1536 on the 36th, so both are at rest before the 40 calls are over.
  Angles().x += b.speed1;
  if (Angles().x > 11776) Angles().x = 11776;
  b.speed2 += 4;
  Angles().y -= b.speed2;
  if (Angles().y < 1536) Angles().y = 1536;
  if (b.frames > 0) return;
  b.depth = Eye().z;
  b.depthSpeed = 250.0f;
  b.depthSpeed2 = -250.0f;
  b.frames = 30;
  b.step = 414;
}

bool Step414() {
  Spell0577CameraBlock& b = B();
  Angles().x += 256;
  if (Angles().x > 11776) Angles().x = 11776;
  Angles().y -= 64;
  if (Angles().y < 1536) Angles().y = 1536;
  b.depthSpeed2 *= 0.9f;
  // depthSpeed stays at 250 while depthSpeed2 shrinks from -250 toward 0, so the sum grows from
  // near 0 and the eye eases back by almost 250 units.
  Eye().z = b.depth - (b.depthSpeed + b.depthSpeed2);
  if (b.frames > 0) return false;
  b.step = 500;
  return true;
}

void Step500() {
  Spell0577CameraBlock& b = B();
  // The pivot is moved 280 units along the orbit frame's own z and the eye offset is shortened by
  // the same 280, so the eye stays where it is in the world. From here on, turning the angles
  // swings it around the nearer pivot.
  const Vec4 back = {0.0f, 0.0f, -280.0f, 0.0f};
  Vec4 v;
  Host::VecTransform(&v, &N.orbitMatrix.world, &back);
  Pivot().x += v.x;
  Pivot().y += v.y;
  Pivot().z += v.z;
  Look().x += v.x;
  Look().y += v.y;
  Look().z += v.z;
  Eye().z += 280.0f;
  const Vec4 origin = {0.0f, 0.0f, 0.0f, 1.0f};
  TargetsCentre(&b.centre.x, &origin.x);
  const Vec4* base = EgoRow(&N.baseMatrix.world, 3);
  // Brings the targets' centre from world space into the base frame. Subtracting the position is
  // enough because that frame has no net rotation.
  b.centre.x -= base->x;
  b.centre.y -= base->y;
  b.centre.z -= base->z;
  b.centre.w = 1.0f;
  b.delta = Vec4{Pivot().x - b.centre.x, Pivot().y - b.centre.y, Pivot().z - b.centre.z, 0.0f};
  // depth now serves as a weight: 1 is the present pivot and 0 the targets' centre.
  b.depth = 1.0f;
  b.frames = 290;
  b.speed1 = 0;
  b.step = 501;
}

bool Step502() {
  Spell0577CameraBlock& b = B();
  // The turn gains 3 units a call and is held at 128 from the 43rd call on.
  b.speed1 += 3;
  if (b.speed1 > 128) b.speed1 = 128;
  Angles().y += b.speed1;
  if (b.frames > 0) return false;
  b.step = 600;
  return true;
}

bool Step501() {
  Spell0577CameraBlock& b = B();
  // The glide to the centre takes about 200 of the 290 calls. Step502 is run from here as well, so
  // the turning starts at once and simply continues when the glide is done.
  b.depth -= 0.005f;
  if (b.depth <= 0.0f) {
    b.depth = 0.0f;
    b.step = 502;
  }
  Pivot().x = b.centre.x + b.delta.x * b.depth;
  Pivot().y = b.centre.y + b.delta.y * b.depth;
  Pivot().z = b.centre.z + b.delta.z * b.depth;
  Look().x = Pivot().x;
  Look().y = Pivot().y;
  Look().z = Pivot().z;
  return Step502();
}

void Step600() {
  Spell0577BlurFade(0.0f, 0.0f, 1.0f, kSpell0577ScaleKept, kSpell0577ScaleKept, 1.0f);
  SetVec(Pivot(), 0.0f, -80.0f, 0.0f);
  SetVec(Look(), 0.0f, -80.0f, 0.0f);
  SetAngles(0, 13824, -9216);
  SetVec(Eye(), 0.0f, 0.0f, -200.0f);
  // The caster is shown again for the closing pose, which holds still for 90 calls.
  EgoChrShow(&Spell0577Caster);
  B().frames = 90;
  B().step = 601;
}

bool Step601() {
  if (B().frames > 0) return false;
  B().step = EgoProgramEnd;
  return true;
}

void Step10001() {
  if (B().frames > 0) return;
  // Takes the camera node out of the graph and this program out of the task list. The block is
  // static, so the caller may still count its frames down afterwards.
  EgoNodeDetach(&N.camera);
  EgoTaskUnlink(&B());
}

// One step's code; true when the next step runs in the same call.
bool RunStep() {
  Spell0577CameraBlock& b = B();
  // A true result chains into the next step at once, so a cut and its first movement fall in the
  // same call. Steps that return false after changing b.step leave the new step to the next call.
  switch (b.step) {
    case 0: Step0(); return true;
    case 100: Step100(); return true;
    case 101: return Step101();
    case 150: Step150(); return true;
    case 151: return Step151();
    case 160: Step160(); return true;
    case 161: Step161(); return false;
    case 162: return Step162();
    case 170: Step170(); return true;
    case 171: Step171(); return false;
    case 172: Step172(); return false;
    case 173: return Step173();
    case 410: Step410(); return true;
    case 411: Step411(); return b.step == 412;
    case 412: Step412(); return false;
    case 413: Step413(); return false;
    case 414: return Step414();
    case 500: Step500(); return true;
    case 501: return Step501();
    case 502: return Step502();
    case 600: Step600(); return true;
    case 601: return Step601();
    case EgoProgramEnd:
      b.step = EgoProgramEnd + 1;
      // A counter of 0 lets the teardown step run within this same call.
      b.frames = 0;
      return true;
    case EgoProgramEnd + 1: Step10001(); return false;
    default: return false;
  }
}

}  // namespace

void Spell0577BlurFade(float alphaFrom, float alphaTo, float colourRate, float scaleFrom, float scaleTo,
                       float scaleRate) {
  EgdBlur2& n = Spell0577Blur;
  n.color.w = alphaFrom;
  n.targetColor.w = alphaTo;
  n.colorDelta.w = alphaTo - alphaFrom;
  // x, y and z run from their current values to the targets already set; just the alpha is given
  // by the caller.
  n.colorDelta.x = n.targetColor.x - n.color.x;
  n.colorDelta.y = n.targetColor.y - n.color.y;
  n.colorDelta.z = n.targetColor.z - n.color.z;
  // A negative scaleFrom keeps the present scale and its target, and scaleTo is then ignored.
  if (scaleFrom >= 0.0f) {
    n.scale = scaleFrom;
    n.targetScale = scaleTo;
  }
  n.scaleDelta = n.targetScale - n.scale;
  n.colorRate = colourRate;
  n.scaleRate = scaleRate;
  n.colorProgress = 0.0f;
  n.scaleProgress = 0.0f;
  // With the eased flag off, the fade goes by the deltas worked out above, so they must be filled
  // in on each call.
  n.flags &= ~kEgdBlur2Eased;
  n.flags |= kEgdBlur2Active;
}

void Spell0577CameraProgram(EgoTaskContext*) {
  while (RunStep()) {
  }
  // Copied after the steps have run, but it is the node's last evaluated value, not the offset
  // they have just written.
  Host::VecCopy(&CameraLookAtCopy, &N.lookAt.value);
  // Counted once per call, however many steps ran in it, including a counter that was set a moment
  // ago.
  --B().frames;
}
