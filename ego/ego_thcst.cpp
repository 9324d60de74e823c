// Ego throw classes.
#include "ego/ego_thcst.h"

#include "frame/frame.h"
#include "frame/host_table.h"

namespace {
// Runs a thrown curve that the host steps and draws, and reads positions back out of its key
// table. EgoThTgt nodes copy an input position into a point and refer to the previous point by
// handle, which forms the chain that an EgoThCst passes to the host. Each changed evaluation of an
// EgoThCst works out a direction, re-aims if asked, updates the curve and draws it. EgoThLine
// samples the same curve at its own time. Cached primitives are keyed by the EgoThCst's address
// and are released through that key.
void ThTgt(EgoEvalContext* c) { EgoThTgtEvaluate(c); }
void ThTgtResolving(EgoEvalContext* c) { EgoThTgtResolvingEvaluate(c); }
void ThLine(EgoEvalContext* c) { EgoThLineEvaluate(c); }

// The float pair ThCstDraw takes.
constinit const float kDrawPair[2] = {1.0f, 1.0833334f};

// The key is built from the same node pointer that ThCstDraw receives as its last argument. The
// lock is held until the function returns.
void ReleasePrimitive(EgoThCst* n) {
  HostLock lock;
  Host::PrimCacheRelease(Host::PrimCacheMakeOwnerKey(n));
}

// Copies the bytes, so the offset need not be aligned for a float.
float FloatAt(const void* base, uint32_t offset) {
  float f;
  __builtin_memcpy(&f, static_cast<const uint8_t*>(base) + offset, 4);
  return f;
}
}  // namespace

EGO_CLASS(EgoThTgtClass, "EgoThTgt", EgoCtrlClass, ego_slot::StubEmpty, ThTgt);
EGO_CLASS(EgoThTgtResolvingClass, "EgoThTgt", EgoCtrlClass, ego_slot::StubEmpty, ThTgtResolving);
EGO_CLASS(EgoThLineClass, "EgoThLine", EgoVecClass, ego_slot::StubEmpty, ThLine);

// --- EgoThTgt
void EgoThTgtInit(EgoThTgt* node, EgoVec* input) {
  node->cls = &EgoThTgtResolvingClass;
  EgoNodeLink(node, &SceneRoot);
  node->input = input;
  node->previous = nullptr;
  // The resolving evaluation never writes this handle, so it must get a defined value here.
  node->point.prevHandle = Host::HandleFromAddress(nullptr);
}

void EgoThTgtInit(EgoThTgt* node, EgoVec* input, EgoThTgt* previous) {
  // The handle is left alone here because EgoThTgtEvaluate rewrites it before copying the point.
  node->cls = &EgoThTgtClass;
  EgoNodeLink(node, &SceneRoot);
  node->input = input;
  node->previous = previous;
}

void EgoThTgtEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoThTgt* n = static_cast<EgoThTgt*>(c->object);
  EgoPull(n->input, c->frame);
  if (n->previous != nullptr) {
    // The previous node is pulled before its point is referred to, so a chain is brought up to
    // date from its far end.
    EgoPull(n->previous, c->frame);
    n->point.prevHandle = Host::HandleFromAddress(&n->previous->point.value);
  } else {
    n->point.prevHandle = Host::HandleFromAddress(nullptr);
  }
  const Vec4& in = n->input->value;
  n->point.value.x = in.x;
  n->point.value.y = in.y;
  n->point.value.z = in.z;
}

void EgoThTgtResolvingEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoThTgt* n = static_cast<EgoThTgt*>(c->object);
  EgoPull(n->input, c->frame);
  // Both the handle and the pointer must be set; the handle alone gives no node to pull.
  if (Host::HandleResolve(n->point.prevHandle) != nullptr && n->previous != nullptr) EgoPull(n->previous, c->frame);
  const Vec4& in = n->input->value;
  n->point.value.x = in.x;
  n->point.value.y = in.y;
  n->point.value.z = in.z;
}

// --- EgoThCst
void EgoThCstInit(const EgoThCstInitRecord& r) {
  EgoThCst* n = r.node;
  EgoNodeLink(n, r.parent);
  n->chain = r.chain;
  n->origin = r.origin;
  n->hostRecord = r.hostRecord;
  n->params = r.params;
  n->direction = r.direction;
  n->flags = 0;
  n->colour = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
  Host::ThCstReset(&n->curve);
}

void EgoThCstCreateWith(const EgoThCstFixed& f, void* hostRecord) {
  // EgoThCstInit does not set the class, so it is stored here first.
  f.node->cls = f.cls;
  EgoThCstInit({f.node, f.parent, f.chain, f.origin, hostRecord, f.params, f.direction});
}

void EgoThCstEvaluateWith(EgoEvalContext* c, const EgoThCstForm& form) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoThCst* n = static_cast<EgoThCst*>(c->object);
  // Without this option the inputs are used with whatever values they last held.
  if (form.pullInputs) {
    EgoPull(n->origin, c->frame);
    EgoPull(n->direction, c->frame);
    EgoPull(n->chain, c->frame);
  }
  Vec4 aim = form.aim;
  Vec4 dir;
  // The form decides how the untyped direction node is read: as an EgoIVec of angles here, as an
  // EgoMat below. A node of the other type would be misread.
  if (form.angles) {
    Mat4 r;
    EgoRotBuilders[0](&r, &static_cast<EgoIVec*>(n->direction)->value.x);
    Host::VecTransform(&dir, &r, &form.axis);
    if (form.aimTurned) aim = dir;
  } else {
    Host::VecNormalize(&dir, EgoRow(&static_cast<EgoMat*>(n->direction)->world, form.row));
    dir.w = 1.0f;
  }
  // The request bit is cleared after use, so one request sets the points once. This comes before
  // the update, which then already works from the new points.
  if (n->flags & kEgoThCstReaim) {
    Host::ThCstSetPoints(&n->curve, n->hostRecord, &n->origin->value, &aim);
    n->flags = static_cast<uint8_t>(n->flags & ~kEgoThCstReaim);
  }
  // A pause skips only the update. The curve is still drawn, and a re-aim still takes effect.
  if (!(form.holdWhilePaused && EgoPauseFlag != 0)) {
    EgoThCstUpdateRecord u = {&n->curve, &n->chain->point.value, n->params, n->hostRecord, &n->origin->value, &dir};
    Host::ThCstUpdate(&u);
  }
  Host::ThCstDraw(&n->curve, &EgoViewCopy2, kDrawPair, n->params, &ParticleCursor, 0x48, 0, 0, 0, &n->colour, n);
}

void EgoThCstFree(EgoThCst* node) { ReleasePrimitive(node); }

void EgoThCstRelease(EgoEvalContext* c) { ReleasePrimitive(static_cast<EgoThCst*>(c->object)); }

void EgoThTgtRemove(EgoThCst* node) {
  EgoNodeDetach(node);
  ReleasePrimitive(node);
}

// --- EgoThLine
void EgoThLineInitWith(EgoThLine* node, EgoNodeHeader* parent, EgoThCst* input) {
  EgoNodeLink(node, parent);
  node->input = input;
  // Set once here, because sampling writes only x, y and z.
  node->value.w = 1.0f;
  node->flags = 0;
  node->cls = &EgoThLineClass;
}

void EgoThLineSample(EgoThLineSampleRecord* r) {
  const float per_key = FloatAt(r->curve->params, kEgoThKeyTimeOffset);
  const uint8_t* t = static_cast<const uint8_t*>(Host::HandleResolve(r->curve->curve.keyTable));
  // Without a table, out and done keep the caller's values.
  if (t == nullptr) return;
  const float count = FloatAt(t, kEgoThKeyCountOffset);
  // Limits the count to 0 to 65535 before it is used as an index; a NaN fails the first comparison
  // and gives 0.
  const int32_t n = count > 0.0f ? (count < 65536.0f ? static_cast<int32_t>(count) : 65535) : 0;
  // Keys are indexed from 0: a time before the first key samples key 0.
  // Without a time per key, any time past 0 is past the last key.
  float q;
  if (per_key > 0.0f) {
    // A time of 25 at 10 per key gives 2.5, which samples key 2; there is no blending between
    // keys.
    q = r->time / per_key;
  } else {
    q = r->time > 0.0f ? static_cast<float>(n) : 0.0f;
  }
  int32_t entry;
  if (q < static_cast<float>(n)) {
    entry = q > 0.0f ? static_cast<int32_t>(q) : 0;
    r->done = 0;
  } else {
    // Index n itself is read here, so the table must hold n + 1 keys.
    entry = n;
    r->done = 1;
  }
  const uint8_t* e = t + kEgoThKeysOffset + kEgoThKeySize * static_cast<uint32_t>(entry);
  r->out->x = FloatAt(e, 0);
  r->out->y = FloatAt(e, 4);
  r->out->z = FloatAt(e, 8);
}

void EgoThLineEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoThLine* n = static_cast<EgoThLine*>(c->object);
  if (n->input == nullptr) return;
  // The current done bit goes in with the record, so a sample that finds no table leaves the flag
  // as it was.
  EgoThLineSampleRecord r = {n->input, &n->value, n->time, n->flags & kEgoThLineDone};
  EgoThLineSample(&r);
  n->flags = (n->flags & ~kEgoThLineDone) | (r.done ? kEgoThLineDone : 0u);
}
