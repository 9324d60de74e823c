// Effect 0577's model program: a free model approaches from far away, slows,
// rests at the caster's bone 70, flies to the targets' centre and breaks
// into 20 pieces, each run by a debris task. While it approaches, the focus
// point the camera orbits follows it.
#include "effects/spell_0577/spell0577.h"
#include "frame/host_table.h"

// A step machine, run once per task call, moves one model through its whole course. The nodes in N
// are chained by pointer, so writing the mover's local position also carries the point, exhaust
// and ember that hang on it. Spell0577ModelSpawn sets the path and starts the task; after the
// flight the model is broken up by spawning debris tasks. Those tasks share the model's object and
// its inverse matrix, so the model program waits for them before it restores the object. There is
// one static block and one node set, so only one run can be live at a time.
constinit Spell0577ModelBlock Spell0577Model = {};

namespace {

struct ModelNodes {
  EgoChr chr;
  EgoIVec angles;
  EgoAddIVec spin;
  EgoVec scale;
  EgoMovMat mover;
  EgoRtPos2 point;
  EgoIVec exhaustAngles;
  EgoStdMat exhaustFrame;
  EgoVec emberScale;
  EgoStdMat emberMatrix;
  EgoNdPart emberPart;
  EgoSe sound;
  EgoVec exhaustPos;
  EgoVec exhaustScale;
  EgoStdMat exhaustMatrix;
  EgoNdPart exhaustPart;
  EgoVec trailPos;
  EgoVec trailScale;
  EgoStdMat trailMatrix;
  EgoNdPart trailPart;
};
constinit ModelNodes N = {};

constexpr int32_t kPieces = 20;
// Piece k moves bone kBones[k] and fades part kParts[k], so the two tables must keep the same
// order. Here the bone is 3 * part + 6, as in part 17 with bone 57.
constexpr int32_t kBones[kPieces] = {57, 54, 60, 51, 63, 48, 45, 42, 39, 36, 33, 30, 27, 24, 21, 18, 15, 12, 9, 6};
constexpr int32_t kParts[kPieces] = {17, 16, 18, 15, 19, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};

Spell0577ModelBlock& M() { return Spell0577Model; }
Vec4& Position() { return N.mover.localPosition; }

void Mat(EgoStdMat* m, EgoMat* parent, EgoVec* position, EgoIVec* rotation, EgoVec* scale, uint8_t order) {
  EgoStdMatInit({m, &SceneRoot, parent, position, rotation, scale});
  m->order = order;
}
void Part(EgoNdPart* p, EgoMat* m, int32_t program) { EgoNdPartCreate(p, m, program); }

// The caster matrix's turn of a point.
Vec4 FromCaster(float x, float y, float z) {
  const Vec4 p = {x, y, z, 1.0f};
  Vec4 out;
  Host::VecTransform(&out, &M().casterMatrix->world, &p);
  return out;
}

// Linear placement far + span * t. The span is a displacement, not an end point, and its w is
// ignored.
void Place(const Vec4& far, const Vec4& span, float t) {
  Vec4& p = Position();
  p.x = far.x + span.x * t;
  p.y = far.y + span.y * t;
  p.z = far.z + span.z * t;
  p.w = 1.0f;
}
// Takes near as an end point and also publishes the focus point. Step11 calls Place directly, so
// the focus stays where the approach left it.
void FlightPlace() {
  const Spell0577ModelBlock& m = M();
  const Vec4 span = {m.near.x - m.far.x, m.near.y - m.far.y, m.near.z - m.far.z, 0.0f};
  Place(m.far, span, m.t);
  Spell0577FocusPoint = Position();
}

// Only fills in a request on the mover; no matrix is changed here.
void Reparent(EgoMat* to, float factor) {
  N.mover.request = 1;
  N.mover.newParent = to;
  N.mover.nextScaleFactor = factor;
}

void Step1() {
  EgoRtPos2Init(&N.point, &SceneRoot, &N.mover);
  N.point.cls = &EgoRtPos2Class;
  N.point.offset = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  EgoIVecInit(&N.exhaustAngles, &SceneRoot);
  // Copied by value with 16384 added to y, so later changes to N.angles do not turn the exhaust
  // frame.
  N.exhaustAngles.value = N.angles.value;
  N.exhaustAngles.value.y += 16384;
  Mat(&N.exhaustFrame, &EgoRootMatrix, &N.point, &N.exhaustAngles, EgoRootMatrix.scale, N.mover.order);
  EgoScaleCreate(&N.emberScale, 0.1f);
  Mat(&N.emberMatrix, &EgoRootMatrix, &N.point, EgoRootMatrix.rotationInput, &N.emberScale, 0);
  Part(&N.emberPart, &N.emberMatrix, 2);
  EgoSeCreateIn(&SceneRoot, Spell0577SecondPackage, &N.sound, &EgoRootMatrix, &N.point, 1);
  EgoSeStartNow(&N.sound);
}

void Step20() {
  Spell0577ModelBlock& m = M();
  EgoVecCreate(&N.exhaustPos, Vec4{0.0f, 0.0f, 0.0f, 1.0f});
  EgoScaleCreate(&N.exhaustScale, 0.5f);
  Mat(&N.exhaustMatrix, &N.exhaustFrame, &N.exhaustPos, EgoRootMatrix.rotationInput, &N.exhaustScale, 4);
  Part(&N.exhaustPart, &N.exhaustMatrix, 1);
  EgoChrShowAndApply({&N.chr, 1.0f, 10});
  // Both sizes are kept before being zeroed, because Step21 grows them back as fractions of these
  // values.
  m.savedModelW = N.scale.value.w;
  N.scale.value.w = 0.0f;
  m.savedExhaustW = N.exhaustScale.value.w;
  N.exhaustScale.value.w = 0.0f;
  m.t = m.s = m.tSpeed = m.tJerk = m.sSpeed = m.sJerk = 0.0f;
}

// Position and size both follow a cubic ramp: jerk adds to speed and speed to value. After n calls
// s is 0.00004 * n(n+1)(n+2)/6, which passes 1 at n = 53. By then t is about 0.26 and tSpeed about
// 0.0143, and Step22 keeps that speed.
void Step21() {
  Spell0577ModelBlock& m = M();
  m.tJerk += 0.00001f;
  m.tSpeed += m.tJerk;
  m.t += m.tSpeed;
  FlightPlace();
  m.sJerk += 0.00004f;
  m.sSpeed += m.sJerk;
  m.s += m.sSpeed;
  if (m.s >= 1.0f) {
    m.s = 1.0f;
    m.step = 22;
  }
  N.scale.value.w = m.savedModelW * m.s;
  N.exhaustScale.value.w = m.savedExhaustW * m.s;
}

// The colour of a particle node moves to the colour over 10 evaluations.
void PartFadeOut(EgoNdPart* p, const Vec4& colour) {
  const int16_t* c = p->instance.color;
  // The node's colour is fixed point with 4096 as 1.0, so 2048 becomes 0.5. Starting from the
  // current colour avoids a jump when the fade begins.
  p->fadeStart = Vec4{c[0] / 4096.0f, c[1] / 4096.0f, c[2] / 4096.0f, c[3] / 4096.0f};
  p->fadeEnd = colour;
  p->flags |= kEgoPartFading;
  p->fadeLeft = 10;
  p->fadeFrames = 10;
}

bool Step22() {
  Spell0577ModelBlock& m = M();
  m.t += m.tSpeed;
  FlightPlace();
  if (m.t < 1.0f) return false;
  PartFadeOut(&N.exhaustPart, Vec4{1.0f, 1.0f, 1.0f, 0.0f});
  // The last addition can carry t past 1, so the position is set to near exactly.
  Position() = m.near;
  Position().w = 1.0f;
  m.step = 50;
  return true;
}

void TrailAt(const Vec4& at) {
  N.trailPos.value = at;
  N.trailPos.value.w = 1.0f;
  N.trailScale.value = Vec4{1.0f, 1.0f, 1.0f, 0.1f};
}

void Step50() {
  Spell0577ModelBlock& m = M();
  Reparent(m.bone, 0.25f);
  // With w at 0 only the direction is transformed, not the translation; the point's own position
  // is added below to put the trail behind the model.
  const Vec4 back = {0.0f, 0.0f, -100.0f, 0.0f};
  Vec4 v;
  Host::VecTransform(&v, &N.exhaustMatrix.world, &back);
  EgoVecCreate(&N.trailPos, Vec4{0.0f, 0.0f, 0.0f, 1.0f});
  EgoScaleCreate(&N.trailScale, 0.1f);
  TrailAt(Vec4{N.point.value.x + v.x, N.point.value.y + v.y, N.point.value.z + v.z, 1.0f});
  Mat(&N.trailMatrix, &EgoRootMatrix, &N.trailPos, &N.exhaustAngles, &N.trailScale, 0);
  Part(&N.trailPart, &N.trailMatrix, 10);
  Spell0577StartShake({3.0f, 5.0f, 3.0f, 5.0f, 15.0f, 1.0f, 0.0f});
  m.step = 51;
  m.frames = 30;
}

void Step51() {
  Spell0577ModelBlock& m = M();
  // The count starts at 30 and is first tested in the call that set it, so this holds on the 21st
  // call.
  if (m.frames <= 10) {
    Spell0577RemoveAndFree(&N.exhaustPart);
    N.emberScale.value = Vec4{1.0f, 1.0f, 1.0f, 0.1f};
    Spell0577RemoveAndFree(&N.emberPart);
    Part(&N.emberPart, &N.emberMatrix, 11);
    m.step = 52;
  }
  // The spin needs 55 calls to die out, longer than this step lasts, so step 52 carries on the
  // same slowing.
  if (Spell0577SpinSlowDown(&N.spin.value.z)) ++m.step;
}

void Step10() {
  Spell0577ModelBlock& m = M();
  Reparent(&EgoRootMatrix, 1.0f);
  // The mover is evaluated at once after the request to return to the root, so that far, read
  // below, is in the same space as the targets' centre.
  EgoEvalContext c = {&N.mover, 0, EgoFrameStamp, {0, 0}};
  EgoMovMatEvaluate(&c);
  TrailAt(N.point.value);
  N.exhaustAngles.value = EgoIVec4{12288, 4096, 0, N.exhaustAngles.value.w};
  N.trailMatrix.order = 1;
  Spell0577RemoveAndFree(&N.trailPart);
  Part(&N.trailPart, &N.trailMatrix, 9);
  m.far = Position();
  const Vec4 origin = {0.0f, 0.0f, 0.0f, 1.0f};
  Vec4 centre;
  TargetsCentre(&centre.x, &origin.x);
  // From here near holds the displacement from far to the centre, no longer an end point.
  // FlightPlace must not be used after this.
  m.near = Vec4{centre.x - m.far.x, centre.y - m.far.y, centre.z - m.far.z, 0.0f};
  m.t = 0.0f;
  m.step = 11;
}

bool Step11() {
  Spell0577ModelBlock& m = M();
  m.t += 0.1f;
  Place(m.far, m.near, m.t);
  // Reached on the ninth call; the model is then put on the centre itself rather than at nine
  // tenths of the way.
  if (m.t < 0.9f) return false;
  Place(m.far, m.near, 1.0f);
  m.step = 60;
  return true;
}

void Step60() {
  Spell0577ModelBlock& m = M();
  Spell0577RemoveAndFree(&N.trailPart);
  const float* world = static_cast<const float*>(Host::ActorGetMatrix(m.object, nullptr));
  Host::MatCopy(&m.inverse, reinterpret_cast<const Mat4*>(world));
  // Scaling the rows and transposing inverts a rotation with uniform scale 0.004: a row of length
  // 0.004 times 62500 has length 250, which is 1 / 0.004. This factor must change together with
  // the model scale set in Spell0577ModelSpawn. The debris tasks multiply by the result, so it is
  // built before they are spawned.
  for (int i = 0; i < 12; ++i) m.inverse.m[i] *= 62500.0f;
  Mat4 t;
  Host::MatTranspose(&t, &m.inverse);
  m.inverse = t;
  for (int32_t k = 0; k < kPieces; ++k) Spell0577DebrisSpawn(k, Position());
  Spell0577StartShake({2.0f, 3.0f, 6.0f, 8.0f, 20.0f, 0.0f, -1.0f});
  m.step = 61;
}

bool Step61() {
  // Steps 0 to 2 share no bit with 20000, so a single piece still counting or fading makes the
  // result zero and keeps the model waiting.
  int32_t all = 20000;
  for (const Spell0577DebrisRecord& d : M().debris) all &= d.step;
  if (all == 0) return false;
  M().step = EgoProgramEnd;
  return true;
}

void Step10000() {
  Spell0577ModelBlock& m = M();
  EgoNodeHeader* const nodes[] = {&N.emberMatrix, &N.exhaustMatrix, &N.exhaustFrame, &N.point, &N.mover};
  for (EgoNodeHeader* n : nodes) EgoNodeDetach(n);
  // The debris tasks faded these parts to 0; they go back to 1 before the object is restored.
  for (int32_t k = 0; k < kPieces; ++k) Host::ActorSetPartValue(m.object, kParts[k], 1.0f);
  EgoChrHandBack(&N.chr);
  Host::ActorRestore(m.object);
  EgoTaskUnlink(&m);
  // The main program's last step waits for this value before it ends the effect.
  m.step = EgoProgramSlotFree;
}

// Returns true when the next step should run in the same call. Step numbers are labels, not an
// order: the course is 0, 1, 2, 20 to 22, 50 to 53, 30 to 32, 10, 11, 60, 61 and the end.
bool RunStep() {
  Spell0577ModelBlock& m = M();
  switch (m.step) {
    case 0:
      m.step = 1;
      m.frames = 67;
      return true;
    case 1:
      if (m.frames > 0) return false;
      Step1();
      m.step = 2;
      m.frames = 30;
      return false;
    case 2:
      if (m.frames > 0) return false;
      m.step = 20;
      return true;
    case 20:
      Step20();
      m.step = 21;
      return true;
    case 21: Step21(); return false;
    case 22: return Step22();
    case 50: Step50(); return true;
    case 51: Step51(); return false;
    case 52:
      if (Spell0577SpinSlowDown(&N.spin.value.z)) m.step = 53;
      return false;
    case 53:
      if (m.frames > 0) return false;
      m.step = 30;
      return true;
    case 30:
      m.step = 31;
      m.frames = 31;
      return true;
    case 31:
      // The fade takes 10 evaluations, so it starts with 10 frames left and the ember is removed
      // when the count reaches 0.
      if (m.frames > 10) return false;
      PartFadeOut(&N.emberPart, Vec4{1.0f, 1.0f, 1.0f, 0.0f});
      m.step = 32;
      return false;
    case 32:
      if (m.frames > 0) return false;
      Spell0577RemoveAndFree(&N.emberPart);
      m.step = 10;
      return true;
    case 10: Step10(); return false;
    case 11: return Step11();
    case 60: Step60(); return true;
    case 61: return Step61();
    case EgoProgramEnd: Step10000(); return false;
    default: return false;
  }
}

void ModelProgram(EgoTaskContext*) {
  while (RunStep()) {
  }
  // Counted once per call, after the steps, so a wait set to 67 passes 67 calls later.
  --M().frames;
}

}  // namespace

// Meant for a negative spin: each call keeps 93 percent, truncated, and any value from -32 up
// becomes 0 and reports the end.
bool Spell0577SpinSlowDown(int32_t* z) {
  *z = static_cast<int32_t>(static_cast<float>(*z) * 0.93f);
  if (*z < -32) return false;
  *z = 0;
  return true;
}

// A non-negative random number gives 40 to 59, so the pieces start fading at different times.
int32_t Spell0577DebrisCounter(int32_t random) { return random % 20 + 40; }

void Spell0577ModelSpawn(EgoBoneMat* bone, EgoMat* casterMatrix) {
  Spell0577ModelBlock& m = M();
  EgoTaskInsert(&EgoSecondTaskList, &m, &ModelProgram, &m);
  m.bone = bone;
  m.casterMatrix = casterMatrix;
  Host::ExtraResourceBindPart(kSpell0577Model, 1);
  m.object = Host::ObjectCreate(kSpell0577Model);
  EgoNodeLink(&N.chr, &SceneRoot);
  N.chr.cls = &EgoChrClass;
  N.chr.object = m.object;
  N.chr.character = -1;
  N.chr.savedSetting = -1;
  N.chr.flags = 0x81;
  Host::ActorSetHostDriven(m.object, 0);
  EgoChrShowAndApply({&N.chr, 0.0f, 0});
  EgoIVecInit(&N.angles, &SceneRoot);
  const EgoIVec* casterRot = casterMatrix->rotationInput;
  N.angles.value = EgoIVec4{casterRot->value.x - 8192, casterRot->value.y + 16384, casterRot->value.z, 0};
  EgoAddIVecInit(&N.spin, &N.angles);
  N.spin.value = EgoIVec4{0, 0, -2048, 0};
  EgoScaleCreate(&N.scale, 0.004f);
  N.mover.cls = &EgoMovMatClass;
  EgoMovMatInit({&N.mover, &SceneRoot, &EgoRootMatrix, &N.angles, &N.scale, &N.chr});
  N.mover.order = 4;
  // Both ends are fixed from the caster's matrix at spawn, so later caster movement does not bend
  // the path.
  m.near = FromCaster(0.0f, -75000.0f, -25000.0f);
  m.far = FromCaster(0.0f, -600000.0f, -450000.0f);
  Position() = m.far;
  Spell0577FocusPoint = m.far;
  Host::ActorAttachMatrix(m.object, &N.mover.world);
  N.chr.flags = static_cast<uint16_t>(N.chr.flags | kEgoChrDrawMatrix);
  N.chr.matrix = &N.mover;
  m.step = 0;
}

void Spell0577DebrisSpawn(int32_t k, const Vec4& centre) {
  Spell0577DebrisRecord& d = M().debris[k];
  EgoTaskInsert(&EgoSecondTaskList, &d, &Spell0577DebrisTask, &d);
  d.k = k;
  const float* bone = static_cast<const float*>(Host::ActorGetBoneMatrix(M().object, kBones[k]));
  // Without a bone matrix the piece starts from identity; indices 0, 5, 10 and 15 are the
  // diagonal.
  for (int i = 0; i < 16; ++i) d.bone.m[i] = bone != nullptr ? bone[i] : (i % 5 == 0 ? 1.0f : 0.0f);
  const Vec4* at = EgoRow(&d.bone, 3);
  Vec4 away = {at->x - centre.x, at->y - centre.y, at->z - centre.z, 0.0f};
  Host::VecNormalize(&away, &away);
  // The piece flies outward at speed 5, with -2 added along y. The task adds 0.2 to y per call,
  // which uses up that -2 in ten calls.
  d.velocity = Vec4{away.x * 5.0f, away.y * 5.0f - 2.0f, away.z * 5.0f, 0.0f};
  d.angle[0] = d.angle[1] = d.angle[2] = 0;
  for (int i = 0; i < 3; ++i) d.spin[i] = (Host::RandomInt() & 0x7ff) - 1024;
  d.speedFactor = 1.0f;
  d.step = 0;
}

void Spell0577DebrisTask(EgoTaskContext* c) {
  Spell0577DebrisRecord& d = *static_cast<Spell0577DebrisRecord*>(c->data);
  void* object = M().object;
  switch (d.step) {
    case 0:
      d.counter = Spell0577DebrisCounter(Host::RandomInt());
      d.step = 1;
      break;
    case 1:
      if (d.counter <= 0) {
        d.step = 2;
        d.partValue = 1.0f;
      }
      break;
    case 2:
      d.partValue -= 0.05f;
      if (d.partValue <= 0.0f) {
        d.partValue = 0.0f;
        d.step = EgoProgramEnd;
      }
      Host::ActorSetPartValue(object, kParts[d.k], d.partValue);
      break;
    case EgoProgramEnd: {
      EgoTaskUnlink(&d);
      d.step = EgoProgramSlotFree;
      break;
    }
    default: break;
  }
  d.velocity.y += 0.2f;
  Vec4* at = EgoRow(&d.bone, 3);
  at->x += d.velocity.x * d.speedFactor;
  at->y += d.velocity.y * d.speedFactor;
  at->z += d.velocity.z * d.speedFactor;
  for (int i = 0; i < 3; ++i) d.angle[i] += static_cast<int32_t>(static_cast<float>(d.spin[i]) * d.speedFactor);
  // Damping stops once the factor is below 0.3, after 24 calls at about 0.29, so pieces keep
  // drifting and turning.
  if (d.speedFactor >= 0.3f) d.speedFactor *= 0.95f;
  Mat4 r, placed;
  EgoRotMatrixXYZ(&r, d.angle);
  Host::MatMultiply(&placed, &d.bone, &r);
  // The inverse cancels the model's own rotation and scale, since the piece was placed from its
  // bone matrix captured at the break.
  Host::MatMultiply(&d.final, &M().inverse, &placed);
  Host::ActorSetNodeMatrix(object, kBones[d.k], &d.final);
  --d.counter;
}
