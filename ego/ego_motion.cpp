// Ego motion, follow-target and spin classes.
#include "ego/ego_motion.h"

#include "frame/fmath.h"
#include "frame/host_table.h"

namespace {
// Advances moving points, angles and frames by one step per changed evaluation. The small
// functions here fill the class slots and hand over to the public evaluators, which run
// EgoNodeEvaluate, return unless the context is changed, pull any inputs and then step the state
// stored in the node. That state builds up from call to call, so speeds, rates and decays are per
// evaluated frame, not per second. The setup functions leave some fields to the creator, such as
// the start point, the look factors or the spin's base and swing, and these must be stored before
// the first evaluation.
void GoTgt(EgoEvalContext* c) { EgoGoTgtEvaluate(c); }
void LookAng(EgoEvalContext* c) { EgoLookAngEvaluate(c); }
void MoveVec(EgoEvalContext* c) { EgoMoveVecEvaluate(c); }
void MovMat(EgoEvalContext* c) { EgoMovMatEvaluate(c); }
void MovMatAim(EgoEvalContext* c) { EgoMovMatAimEvaluate(c); }
void SpinAng(EgoEvalContext* c) { EgoSpinAngEvaluate(c); }
void SpinVec(EgoEvalContext* c) { EgoSpinVecEvaluate(c); }

// Adds through unsigned because signed overflow is undefined. For angles a wrap costs nothing:
// 2^32 is a whole number of 65536-unit turns.
int32_t Add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

constexpr Mat4 kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// The matrix payload's start values shared by both EgoMovMat forms.
void MovMatStart(EgoMat* n) {
  *EgoRow(&n->world, 1) = Vec4{0.0f, 1.0f, 0.0f, 0.0f};
  n->worldAngles[0] = n->worldAngles[1] = n->worldAngles[2] = 0;
  // Set before the two copies below, which read it. The identity in local also gives the aiming
  // form its first z axis, (0, 0, 1), to blend from.
  n->rotation = kIdentity;
  Host::MatCopy(&n->worldRotation, &n->rotation);
  Host::MatCopy(&n->local, &n->rotation);
  Host::VecCopy(&n->worldScale, &EgoRootScale.value);
}
}  // namespace

EGO_CLASS(EgoGoTgtClass, "EgoGoTgt", EgoVecClass, ego_slot::StubEmpty, GoTgt);
EGO_CLASS(EgoLookAngClass, "EgoLookAng", EgoIVecClass, ego_slot::StubEmpty, LookAng);
EGO_CLASS(EgoMoveVecClass, "EgoMoveVec", EgoVecClass, ego_slot::StubEmpty, MoveVec);
EGO_CLASS(EgoMovMatClass, "EgoMovMat", EgoMatClass, ego_slot::StubEmpty, MovMat);
// Shares its name with the class above but has another evaluator and payload, so the two forms are
// told apart by class pointer, not by name.
EGO_CLASS(EgoMovMatAimClass, "EgoMovMat", EgoMatClass, ego_slot::StubEmpty, MovMatAim);
EGO_CLASS(EgoSpinAngClass, "EgoSpinAng", EgoIVecClass, ego_slot::StubEmpty, SpinAng);
EGO_CLASS(EgoSpinVecClass, "EgoSpinVec", EgoIVecClass, ego_slot::StubEmpty, SpinVec);

// --- EgoGoTgt
void EgoGoTgtInit(const EgoGoTgtRecord& r) {
  EgoGoTgt* n = r.node;
  EgoNodeLink(n, r.parent);
  n->chr = r.chr;
  n->speed = r.speed;
  n->acceleration = r.acceleration;
  n->value.w = 1.0f;
  // This mode reads a target for battle characters only; for a free model the creator has to
  // choose another mode, or the point stays put.
  n->mode = kEgoGoTgtAlt;
  n->arrived = 0;
  n->point = 6;
  n->distance = 0.0f;
}

void EgoGoTgtEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoGoTgt* n = static_cast<EgoGoTgt*>(c->object);
  EgoChr* chr = n->chr;
  EgoPull(chr, c->frame);
  // The Alt and Ref positions are asked for by character, which is done only when the model flag
  // is clear.
  const bool battle = (chr->flags & kEgoChrModel) == 0;
  Vec4 t = {0.0f, 0.0f, 0.0f, 1.0f};
  bool read = true;
  switch (n->mode) {
    case kEgoGoTgtActor: Host::ActorGetPosition(chr->object, &t.x, &t.y, &t.z); break;
    case kEgoGoTgtAux: Host::ActorGetAuxPoint(chr->object, &t); break;
    case kEgoGoTgtPoint: Host::ActorGetPointPosition(chr->object, n->point, &t); break;
    case kEgoGoTgtAlt:
      read = battle;
      if (read) Host::CharacterGetAltPosition(chr->character, &t);
      break;
    case kEgoGoTgtRef:
      read = battle;
      if (read) Host::CharacterGetRefPosition(chr->character, &t);
      break;
    default: read = false; break;
  }
  // Speed grows before it is added: from speed 1 with acceleration 0.5, distance becomes 1.5 and
  // then 3.5. Both advance even when no target can be read, so the point jumps ahead once one is
  // available again.
  n->speed += n->acceleration;
  n->distance += n->speed;
  // Without a target position the point holds where it is.
  if (!read) return;
  Vec4 d;
  Host::VecSub(&d, &t, &n->start);
  Vec4 sq;
  Host::VecMul(&sq, &d, &d);
  const float len = FSqrt(sq.x + sq.y + sq.z);
  Vec4 v;
  if (len > 0.0f) {
    // The distance is laid off from the start along the line to the target's present position, so
    // a moving target swings the whole path and not just the next step.
    Vec4 step = {d.x * n->distance / len, d.y * n->distance / len, d.z * n->distance / len, 1.0f};
    Host::VecAdd(&v, &step, &n->start);
  } else {
    // A target on the start: the point stays there and has arrived.
    v = n->start;
  }
  // The sum above may have changed w, and a position must carry 1 there.
  v.w = 1.0f;
  Host::VecCopy(&n->value, &v);
  // Set once and not cleared here, so it stays set even if the target moves away again.
  if (n->distance >= len) n->arrived = 1;
}

// --- EgoLookAng
void EgoLookAngInit(const EgoLookAngRecord& r) {
  EgoLookAng* n = r.node;
  EgoNodeLink(n, r.parent);
  n->target = r.target;
  n->origin = r.origin;
  n->offset[0] = n->offset[1] = n->offset[2] = 0;
  n->cls = &EgoLookAngClass;
}

void EgoLookAngEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoLookAng* n = static_cast<EgoLookAng*>(c->object);
  EgoPull(n->target, c->frame);
  EgoPull(n->origin, c->frame);
  Vec4 d;
  Host::VecSub(&d, &n->target->value, &n->origin->value);
  d.w = FSqrt(d.x * d.x + d.z * d.z);
  const int32_t computed[3] = {EgoAngleFromRadians(VecPitch(&d)), EgoFacingFromYaw(VecHeading(&d)), 0};
  // The result goes into the parent's value, not this node's own, so the parent must be an
  // EgoIVec.
  int32_t* p = &static_cast<EgoIVec*>(n->parent)->value.x;
  for (int k = 0; k < 3; ++k) {
    const int32_t a = Add(computed[k], n->offset[k]);
    // Both angles are cut to 16 bits and the difference folded into half a turn, so the turn takes
    // the short way. From 30000 to -30000 the difference is -60000, folded to 5536; a factor of
    // 0.5 then adds 2768.
    int32_t diff = static_cast<int32_t>(static_cast<int16_t>(a)) - static_cast<int32_t>(static_cast<int16_t>(p[k]));
    if (diff > 0x8000) diff -= 0x10000;
    if (diff < -0x8000) diff += 0x10000;
    p[k] = Add(p[k], static_cast<int32_t>(n->factor[k] * static_cast<float>(diff)));
  }
}

// --- EgoMoveVec
void EgoMoveVecInit(const EgoMoveVecRecord& r) {
  EgoMoveVec* n = r.node;
  EgoNodeLink(n, r.parent);
  n->input = r.input;
  n->blend = n->progress = n->speed = n->acceleration = n->frameCount = 0.0f;
  n->value.w = 1.0f;
}

// Starts the blend over on a node that is already linked. Progress, speed and acceleration keep
// their values, unlike in EgoMoveVecInit.
void EgoMoveVecResetWith(EgoMoveVec* n, EgoVec* input) {
  n->cls = &EgoMoveVecClass;
  n->input = input;
  n->blend = 0.0f;
  n->frameCount = 0.0f;
}

void EgoMoveVecEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoMoveVec* n = static_cast<EgoMoveVec*>(c->object);
  EgoPull(n->input, c->frame);
  n->speed += n->acceleration;
  n->progress += n->speed;
  n->frameCount += 1.0f;
  // Eases in steeply: with speed 0 and acceleration 0.1, progress runs 0.1, 0.3, 0.6 and the blend
  // 0.01, 0.18, then 1.08, which is capped at 1. From there on the point sits on the input and
  // follows it.
  n->blend = n->progress * n->progress * n->frameCount;
  if (n->blend >= 1.0f) n->blend = 1.0f;
  Vec4 d;
  Host::VecSub(&d, &n->input->value, &n->start);
  Host::VecScale(&d, &d, n->blend);
  n->value.x = n->start.x + d.x;
  n->value.y = n->start.y + d.y;
  n->value.z = n->start.z + d.z;
}

// --- EgoMovMat, re-parenting form
void EgoMovMatInit(const EgoMovMatRecord& r) {
  EgoMovMat* n = r.node;
  EgoNodeLink(n, r.parent);
  n->rotationInput = r.rotation;
  n->scale = r.scale;
  n->parentMatrix = r.parentMatrix;
  n->chr = r.chr;
  // Fills the payload only; EgoMovMatEvaluate takes the translation from localPosition, which the
  // creator has to store.
  n->position = EgoRootMatrix.position;
  n->order = 0;
  n->request = 0;
  n->scaleFactor = 1.0f;
  n->nextScaleFactor = 1.0f;
  n->carried = kIdentity;
  MovMatStart(n);
}

void EgoMovMatEvaluate(EgoEvalContext* c) {
  EgoMovMat* n = static_cast<EgoMovMat*>(c->object);
  // A frame without parent matrix sits in the root frame.
  EgoMat* p = n->parentMatrix != nullptr ? n->parentMatrix : &EgoRootMatrix;
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoPull(n->scale, c->frame);
  EgoPull(n->rotationInput, c->frame);
  EgoPull(p, c->frame);

  Mat4 r;
  EgoRotBuilders[n->order < 5 ? n->order : 0](&r, &n->rotationInput->value.x);
  // The carried rotation holds the orientation kept from earlier changes of parent; the input
  // rotation is combined with it anew each time.
  Host::MatMultiply(&n->rotation, &n->carried, &r);
  Vec4 s;
  Host::VecScale(&s, &n->scale->value, n->scale->value.w * n->scaleFactor);
  const float axis[3] = {s.x, s.y, s.z};
  for (int i = 0; i < 3; ++i) Host::VecScale(EgoRow(&n->local, i), EgoRow(&n->rotation, i), axis[i]);
  Host::VecCopy(EgoRow(&n->local, 3), &n->localPosition);

  EgoMatUnderParent(n, p, &n->scale->value);

  // A change of parent is handled after the world matrix is done, because it starts from that
  // matrix. This evaluation therefore still shows the old parent, and the new one takes effect at
  // the next.
  if (n->request == 0) return;
  EgoMat* q = n->newParent;
  n->request = 0;
  // A request without a new parent is dropped.
  if (q == nullptr) return;
  // Switched before the local position is worked out below, which is scaled by the new factor.
  n->scaleFactor = n->nextScaleFactor;
  EgoPull(q, c->frame);
  Mat4 t, m;
  Host::MatTranspose(&t, &q->world);
  Host::MatMultiply(&m, &p->worldRotation, &n->carried);
  Host::MatMultiply(&m, &m, &t);
  // Transposing undoes a rotation but not a scale: under a new parent of scale 2 the rows would
  // come out twice as long. Unit length keeps that scale from being applied through the carried
  // rotation.
  for (int i = 0; i < 3; ++i) Host::VecNormalize(EgoRow(&n->carried, i), EgoRow(&m, i));
  Vec4 local;
  Host::VecTransform(&local, &t, EgoRow(&n->world, 3));
  Host::VecScale(&n->localPosition, &local, n->scaleFactor);
  n->localPosition.w = 1.0f;
  n->parentMatrix = q;
}

// --- EgoMovMat, aiming form
void EgoMovMatInit(const EgoMovMatAimRecord& r) {
  EgoMovMatAim* n = r.node;
  EgoNodeLink(n, r.parent);
  n->position = r.position;
  n->target = r.target;
  n->scale = r.scale;
  n->rotationInput = &EgoRootRotation;
  n->parentMatrix = &EgoRootMatrix;
  n->order = 0;
  // At 1 the old axis gets no weight and the node faces its target at once; at 0.25 it would keep
  // three quarters of the old axis.
  n->turnRate = 1.0f;
  MovMatStart(n);
}

void EgoMovMatAimEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoMovMatAim* n = static_cast<EgoMovMatAim*>(c->object);
  EgoPull(n->position, c->frame);
  EgoPull(n->target, c->frame);
  EgoPull(n->scale, c->frame);
  Vec4 d;
  Host::VecSub(&d, &n->target->value, &n->position->value);
  Host::VecNormalize(&d, &d);
  // Negated, so the z axis points away from the target and the node faces it along -z.
  Host::VecScale(&d, &d, -1.0f);
  Vec4* z = EgoRow(&n->local, 2);
  const float keep = 1.0f - n->turnRate;
  *z = Vec4{z->x * keep + d.x * n->turnRate, z->y * keep + d.y * n->turnRate, z->z * keep + d.z * n->turnRate,
            z->w * keep + d.w * n->turnRate};
  Host::VecNormalize(z, z);
  const Vec4 up = {0.0f, 1.0f, 0.0f, 1.0f};
  Host::VecCross(EgoRow(&n->local, 0), &up, z);
  // Needs the x axis from the line above, so the two products cannot be swapped.
  Host::VecCross(EgoRow(&n->local, 1), z, EgoRow(&n->local, 0));
  Host::VecCopy(&n->worldScale, &n->scale->value);
  Vec4 s;
  Host::VecScale(&s, &n->worldScale, n->worldScale.w);
  const float axis[3] = {s.x, s.y, s.z};
  for (int i = 0; i < 3; ++i) Host::VecScale(EgoRow(&n->local, i), EgoRow(&n->local, i), axis[i]);
  // No parent frame enters here: world is local with the position put in row 3, so the position
  // input must already be in world coordinates.
  Host::MatCopy(&n->world, &n->local);
  Host::VecCopy(EgoRow(&n->world, 3), &n->position->value);
}

// --- EgoSpinAng
void EgoSpinAngInitWith(EgoSpinAng* n, float decay) {
  EgoNodeLink(n, &SceneRoot);
  n->decay = decay;
  n->cls = &EgoSpinAngClass;
}

void EgoSpinAngEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoSpinAng* n = static_cast<EgoSpinAng*>(c->object);
  int32_t* v = &n->value.x;
  for (int k = 0; k < 3; ++k) {
    // The conversion truncates toward zero, so with a decay below 1 the swing really ends: 100 at
    // 0.5 runs 50, 25, 12, 6, 3, 1, 0, leaving the base angles. A negative decay makes it change
    // sides each time.
    n->swing[k] = static_cast<int32_t>(static_cast<float>(n->swing[k]) * n->decay);
    v[k] = Add(n->base[k], n->swing[k]);
  }
}

// --- EgoSpinVec
void EgoSpinVecSetup(const EgoSpinVecRecord& r) {
  EgoSpinVec* n = r.node;
  EgoNodeLink(n, r.parent);
  n->value.x = n->value.y = n->value.z = 0;
  for (int k = 0; k < 3; ++k) n->velocity[k] = n->acceleration[k] = 0;
}

void EgoSpinVecInit(EgoSpinVec* node) {
  // The setup links and clears but sets no class, so the class is stored afterwards.
  EgoSpinVecSetup({node, &SceneRoot});
  node->cls = &EgoSpinVecClass;
}

void EgoSpinVecEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoSpinVec* n = static_cast<EgoSpinVec*>(c->object);
  int32_t* v = &n->value.x;
  for (int k = 0; k < 3; ++k) {
    // Velocity is updated first, so acceleration counts in the same evaluation: from rest with
    // acceleration 10 the angle runs 10, 30, 60.
    n->velocity[k] = Add(n->velocity[k], n->acceleration[k]);
    v[k] = Add(v[k], n->velocity[k]);
  }
}
