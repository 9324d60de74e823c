// Ego character overlay, material and model-data classes.
#include "ego/ego_draw.h"

#include "ego/ego_std.h"
#include "frame/frame.h"
#include "frame/host_table.h"
#include "frame/prim_formats.h"

namespace {
// Runs the per-frame work of nodes that draw meshes and character overlays, choose the draw pass,
// and build matrices that follow or drive an actor. The wrappers here fill the class tables below,
// release first and evaluate second. Every evaluate function starts with EgoNodeEvaluate and stops
// when changed is zero, so drawing, countdowns and self-removal all hang on that flag. Nodes share
// ParticleCursor, which passes through the host's draw calls and is stored back, and the model's
// draw parameters A and B, which must return to -1 once an overlay ends.
void OmdCached(EgoEvalContext* c) { EgoOmdEvaluateWith(c, EgoOmdForm::Cached); }
void OmdRelease(EgoEvalContext* c) { EgoOmdRelease(c); }
void ChrDraw(EgoEvalContext* c) { EgoChrDrawEvaluate(c); }
void ChrDrawChr(EgoEvalContext* c) { EgoChrDrawChrEvaluate(c); }
void ChrDrawGroup(EgoEvalContext* c) { EgoChrDrawGroupEvaluate(c); }
void OvrShape(EgoEvalContext* c) { EgoChrOvrShapeEvaluate(c); }
void OvrLit(EgoEvalContext* c) { EgoChrOvrLitEvaluate(c); }
void OvrWipe(EgoEvalContext* c) { EgoChrOvrWipeEvaluate(c); }
void OvrLitRelease(EgoEvalContext* c) { EgoChrOvrLitRelease(c); }
void OvrWipeRelease(EgoEvalContext* c) { EgoChrOvrWipeRelease(c); }
void ChrMat2(EgoEvalContext* c) { EgoChrMat2Evaluate(c); }
void OvrMat(EgoEvalContext* c) { EgoOvrMatEvaluate(c); }
void OvrMatRelease(EgoEvalContext* c) { EgoOvrMatRelease(c); }

// Copying through memcpy allows an offset of any alignment and avoids reading bytes through a
// pointer of another type.
uint32_t Word(const uint8_t* p, uint32_t offset) {
  uint32_t v;
  __builtin_memcpy(&v, p + offset, 4);
  return v;
}
uint16_t Half(const uint8_t* p, uint32_t offset) {
  uint16_t v;
  __builtin_memcpy(&v, p + offset, 2);
  return v;
}
void Put32(uint8_t* p, uint32_t offset, uint32_t v) { __builtin_memcpy(p + offset, &v, 4); }
// Pointer fields in the draw record are 32 bits wide, so the address must fit in the low 32 bits;
// the cast drops the rest.
void PutPtr(uint8_t* p, uint32_t offset, const void* v) {
  Put32(p, offset, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v)));
}

// The cached primitive of a model-data record: the host's key (record, 0).
uint64_t RecordKey(const void* record) { return Host::PrimCacheMakeKey(record, 0); }

// The draw parameters of a model-data record with the view-frame matrix m.
void FillDrawParams(PrimDrawParams* p, const uint8_t* d, uint32_t colour, const Mat4* m) {
  // Fields not set below reach the host as zero.
  __builtin_memset(p, 0, sizeof *p);
  // Bit 0 of the record's first byte adds 0x80, while bit 1 suppresses 0x10. A first byte of 0
  // gives 0x10, 1 gives 0x90, 2 gives 0 and 3 gives 0x80.
  p->drawFlags = ((d[0] & 1) ? 0x80u : 0u) + ((d[0] & 2) ? 0u : 0x10u);
  p->contextWord = *DrawContextWord;
  p->blend = Half(d, 0x16);
  p->colourFactor = colour;
  // All four slots hold the caller's pointer, not a copy, so the matrix must outlive every use of
  // these parameters.
  for (int i = 0; i < 4; ++i) p->matrixSlot[i] = m;
  // Section offsets count from the start of the record.
  p->vertexSection = d + Word(d, 0x08);
  p->thirdSection = d + Word(d, 0x0c);
}

void* ObjectOf(const EgoChr* chr) { return chr->object; }

// Undoes the A and B values chosen by the two EgoChrOvrSetup functions. The shape's set-up calls
// it straight after recording; the wipe's values stay until its release or WipeFinish.
void ResetAB(void* object) {
  Host::ModelDrawParamA(object, -1, -1);
  Host::ModelDrawParamB(object, -1, -1);
}

// The page record TexturePageResolve fills; the shader sampler keeps it.
struct PageRecord {
  uint8_t bytes[64];
};
// Static storage keeps the address handed to the sampler valid after the evaluation returns. All
// wipe nodes share this one record.
constinit PageRecord ShaderPage = {};

// A delay counted down on every evaluation; true once it has run out.
bool DelayOver(int16_t& delay) {
  // The value before the decrement decides, so a delay of 1 skips one evaluation: the first sees 1
  // and returns false, the next sees 0 and returns true.
  const int16_t before = delay;
  delay = static_cast<int16_t>(delay - 1);
  return before <= 0;
}
}  // namespace

EGO_CLASS(EgoOmdClass, "EgoOmd", EgoCtrlClass, OmdRelease, OmdCached);
// Three classes carry the same name but expect different node layouts. The evaluate functions cast
// the object unchecked, so the class pointer has to match the struct that was allocated.
EGO_CLASS(EgoChrDrawClass, "EgoChrDraw", EgoCtrlClass, ego_slot::StubEmpty, ChrDraw);
EGO_CLASS(EgoChrDrawChrClass, "EgoChrDraw", EgoCtrlClass, ego_slot::StubEmpty, ChrDrawChr);
EGO_CLASS(EgoChrDrawGroupClass, "EgoChrDraw", EgoCtrlClass, ego_slot::StubEmpty, ChrDrawGroup);
EGO_CLASS(EgoChrOvrShapeClass, "EgoChrOvr", EgoCtrlClass, ego_slot::StubEmpty, OvrShape);
EGO_CLASS(EgoChrOvrLitClass, "EgoChrOvr", EgoCtrlClass, OvrLitRelease, OvrLit);
EGO_CLASS(EgoChrOvrWipeClass, "EgoChrOvr", EgoCtrlClass, OvrWipeRelease, OvrWipe);
EGO_CLASS(EgoChrMat2Class, "EgoChrMat2", EgoMatClass, ego_slot::StubEmpty, ChrMat2);
EGO_CLASS(EgoOvrMatClass, "EgoOvrMat", EgoMatClass, OvrMatRelease, OvrMat);

// --- EgoOmd
void EgoOmdInit(EgoOmd* node, EgoMat* matrix, const void* record) {
  EgoNodeLink(node, &ScreenRoot);
  node->matrix = matrix;
  // The record is referenced, not copied, and its address also forms the cache key. It must stay
  // in place until the release.
  node->record = static_cast<const uint8_t*>(record);
  node->colour = 0x80808080u;
  node->cls = &EgoOmdClass;
}

void EgoOmdEvaluateWith(EgoEvalContext* c, EgoOmdForm form) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoOmd* n = static_cast<EgoOmd*>(c->object);
  const uint8_t* d = n->record;
  Mat4 m;
  // The product lives on the stack, and the draw parameters below point at it, so it is valid for
  // this evaluation only.
  Host::MatMultiply(&m, &EgoViewCopy, &n->matrix->world);
  if (form == EgoOmdForm::ModelData) {
    Host::ModelDataDraw(d, &m, static_cast<int32_t>(*DrawContextWord));
    return;
  }
  PrimDrawParams p;
  FillDrawParams(&p, d, n->colour, &m);
  if (form == EgoOmdForm::Packet) {
    // The packet route replaces the flags derived from the record with a fixed set.
    p.drawFlags = 0x1c;
    p.particleCursor = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ParticleCursor));
    // The returned cursor is stored so that the next user of ParticleCursor starts from where this
    // call left it.
    ParticleCursor = static_cast<uint8_t*>(Host::MeshDrawPacket(d, &p));
    return;
  }
  PrimMeshSource source;
  __builtin_memset(&source, 0, sizeof source);
  source.mesh = reinterpret_cast<PrimMesh*>(const_cast<uint8_t*>(d));
  const uint64_t key = RecordKey(d);
  int32_t found;
  {
    // Each cache call takes the lock in its own scope, so it is given up before the next one is
    // taken.
    HostLock lock;
    found = Host::PrimCacheFind(key);
  }
  if (found != 0) {
    {
      HostLock lock;
      // A primitive already in the cache still needs this frame's matrix and colour before it is
      // drawn.
      Host::PrimCacheUpdateMesh(key, &source, &p);
    }
    HostLock lock;
    Host::PrimCacheDraw(key);
    return;
  }
  int32_t bits;
  {
    HostLock lock;
    // Only the single byte at 0x16 selects these bits, whereas FillDrawParams copies the full
    // 16-bit value. They are needed for a build, not for an update.
    bits = Host::PrimBlendBits(static_cast<int32_t>(d[0x16]));
  }
  {
    HostLock lock;
    bits |= Host::PrimModeBits(0);
  }
  HostLock lock;
  Host::PrimCacheBuildMesh(key, &source, &p, bits);
}

void EgoOmdRelease(EgoEvalContext* c) {
  EgoOmd* n = static_cast<EgoOmd*>(c->object);
  HostLock lock;
  Host::PrimCacheRelease(RecordKey(n->record));
}

void EgoOmdRemove(EgoOmd* node) {
  EgoNodeDetach(node);
  // No evaluation context exists here, so one is made by hand; the release reads only the node
  // from it.
  EgoEvalContext c = {node, 0, 0, {0, 0}};
  EgoOmdRelease(&c);
}

// --- EgoChrDraw
void EgoChrDrawEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  Host::DrawSetPass(static_cast<EgoChrDraw*>(c->object)->pass);
}

void EgoChrDrawChrEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoChrDrawChr* n = static_cast<EgoChrDrawChr*>(c->object);
  Host::DrawSetPass(n->pass);
  // The pass is set even on the finishing evaluation, before the character is handed back.
  if (!(n->flags & kEgoChrDrawFinish)) return;
  EgoChrHandBack(n->chr);
  EgoNodeDetach(n);
  Host::ActorDrawEnd();
}

void EgoChrDrawGroupEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoChrDrawGroup* n = static_cast<EgoChrDrawGroup*>(c->object);
  Host::DrawSetPass(n->pass);
  // Unlike the single-character form, this one does not call ActorDrawEnd.
  if (!(n->flags & kEgoChrDrawFinish)) return;
  EgoNodeDetach(n->group);
  EgoChrGroupRelease(n->group);
  EgoNodeDetach(n);
}

void EgoChrDrawInitWith(EgoChrDraw* node) {
  node->cls = &EgoChrDrawClass;
  EgoNodeLink(node, &ScreenRoot);
  node->pass = 255;
  Host::ActorDrawBegin();
}

// --- EgoChrOvr, the textured shape.
void EgoChrOvrShapeEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoChrOvrShape* n = static_cast<EgoChrOvrShape*>(c->object);
  if (!DelayOver(n->delay)) return;
  const uint32_t alpha = n->colour >> 24;
  if (alpha != 0) {
    struct {
      Mat4 m;  // directly ahead of the page record
      PageRecord page;
    } view;
    Host::MatMultiply(&view.m, &EgoViewCopy, &n->matrix->world);
    // The height field occupies bits 30 to 33 and straddles the two words, so they are joined
    // before shifting. Both sizes are stored as powers of two: a field of 8 gives 256.
    const uint64_t word = n->pageWord[0] | static_cast<uint64_t>(n->pageWord[1]) << 32;
    const int32_t w = 1 << ((word >> 26) & 15);
    const int32_t h = 1 << ((word >> 30) & 15);
    int32_t found;
    {
      HostLock lock;
      found = Host::TexturePageResolve(static_cast<int32_t>(word & 0x3fff), static_cast<int32_t>((word >> 20) & 0x3f), 0,
                                       0, w, h, &view.page);
    }
    if (found != 0) {
      // Wrapping drops whole texture repeats and keeps the sign of the scroll. The product is
      // 64-bit because a width of 32768 times 65536 is 2^31, too large for int32_t.
      const int64_t su = static_cast<int64_t>(n->scrollU) % (static_cast<int64_t>(w) * 65536);
      const int64_t sv = static_cast<int64_t>(n->scrollV) % (static_cast<int64_t>(h) * 65536);
      // Turns 16.16 texels into a fraction of the texture in steps of 1/4096. With w = 256 and a
      // scroll of 64 texels, 4194304 >> 4 is 262144, divided by 256 is 1024, which gives 0.25.
      const float u = static_cast<float>((su >> 4) / w) * (1.0f / 4096.0f);
      const float v = static_cast<float>((sv >> 4) / h) * (1.0f / 4096.0f);
      float factors[4];
      // A byte of 0x80 is the neutral factor 1.0, and 0xff gives about 1.99.
      for (int i = 0; i < 4; ++i) factors[i] = static_cast<float>((n->colour >> (8 * i)) & 0xff) * (1.0f / 128.0f);
      const uint32_t draw_word = Word(static_cast<const uint8_t*>(ObjectOf(n->chr)), 0x830);
      HostLock lock;
      Host::DrawTexturedShape(static_cast<int32_t>(draw_word), &view.page, u, v, factors,
                              static_cast<float>(alpha) * (1.0f / 128.0f), &n->matrix->world, static_cast<float>(w),
                              static_cast<float>(h), 0);
    }
  }
  // This sits outside the alpha test, so an invisible shape is removed too, but not before its
  // delay has run out.
  if (n->flags & kEgoChrOvrRemove) EgoNodeDetach(n);
}

void EgoChrOvrInit(const EgoChrOvrInitRecord& r) {
  EgoChrOvrShape* n = r.node;
  n->cls = &EgoChrOvrShapeClass;
  EgoNodeLink(n, r.parent);
  Host::MatIdentity(&n->own);
  n->chr = r.chr;
  n->matrix = r.matrix;
  n->pageWord = static_cast<const uint32_t*>(r.textureItem);
  n->flags = 2;
  // The first changed evaluation only counts this down; drawing starts with the second.
  n->delay = 1;
  n->colour = 0x80808080u;
  n->scrollU = 0;
  n->scrollV = 0;
}

void EgoChrOvrSetup(EgoChrOvrShapeSetupRecord* r) {
  EgoChrOvrShape* n = r->node;
  void* object = ObjectOf(n->chr);
  const int32_t value = Host::ModelQueryValue(object, r->mode, 0);
  // An equal value still records. With a minimum of 5, a value of 3 records and lowers it to 3; a
  // later 4 is skipped, another 3 records again.
  if (value > r->minimum) return;
  r->minimum = value;
  const int32_t page = n->pageWord != nullptr ? static_cast<int32_t>(n->pageWord[0] & 0x3fff) : 0;
  Host::ModelDrawParamA(object, -1, page);
  Host::ModelDrawParamB(object, -1, 0);
  if (r->selector != 0) {
    Host::DrawRecordModel(r->record, object, r->mode, r->drawWord);
  } else {
    Host::DrawRecordModelAlt(r->record, object, r->mode, r->drawWord);
  }
  ResetAB(object);
}

// --- EgoChrOvr, the lit draw record.
void EgoChrOvrLitRelease(EgoEvalContext* c) {
  void* object = ObjectOf(static_cast<EgoChrOvrLit*>(c->object)->chr);
  ResetAB(object);
  Host::ModelSetLighting(object, 0);
}

void EgoChrOvrLitEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoChrOvrLit* n = static_cast<EgoChrOvrLit*>(c->object);
  if (!DelayOver(n->delay)) return;
  if ((n->colour >> 24) != 0) {
    // Both inputs are pulled for this frame before their values are read below.
    EgoPull(n->matrix, c->frame);
    EgoPull(n->position, c->frame);
    void* object = ObjectOf(n->chr);
    Host::ModelDrawParamC(object, -1);
    Host::ModelDrawParamD(object, -1);
    Mat4 m;
    Host::MatMultiply(&m, &EgoViewCopy, &n->matrix->world);
    const Vec4 lights[4] = {{255.0f, 192.0f, 128.0f, 1.0f}, {}, {}, {}};
    const Vec4 point = {n->position->value.x, n->position->value.y, n->position->value.z, 0.035f};
    // The record is assembled by byte offset and opens with its own size. It points at the locals
    // m, lights and point, which last only until this block ends.
    uint8_t record[0x5c];
    __builtin_memset(record, 0, sizeof record);
    Put32(record, 0x00, 0x5c);
    Put32(record, 0x04, *DrawContextWord);
    record[0x08] = 0x44;
    Put32(record, 0x18, n->colour);
    PutPtr(record, 0x20, &m);
    PutPtr(record, 0x24, lights);
    PutPtr(record, 0x28, &point);
    PutPtr(record, 0x2c, &m);
    PutPtr(record, 0x34, ParticleCursor);
    record[0x4c] = n->bytes[0];
    record[0x4d] = n->bytes[1];
    ParticleCursor = static_cast<uint8_t*>(Host::DrawRecordSubmit(
        reinterpret_cast<void*>(static_cast<uintptr_t>(n->drawData)), record, &n->matrix->world, 0, 0));
  }
  if (n->flags & kEgoChrOvrRemove) {
    EgoNodeDetach(n);
    // The release still reads the character from the node, so the node's memory must remain valid
    // after the detach.
    EgoChrOvrLitRelease(c);
  }
}

// --- EgoChrOvr, the wipe.
int32_t EgoPaletteAlphaOffset(int32_t i) {
  return (i & 0xe0) + static_cast<int32_t>(SignedByteTable[i & 31]) + 3;
}

// With g = 64 and n = 32, entry 64 gets 0, entry 80 gets 64, entry 95 gets 124 and entries 96 to
// 255 get 0, while those below 64 keep their alpha. A start of 256 or more counts as still
// running, so a wipe may begin out of range.
bool EgoPaletteWipe(uint8_t* palette, int32_t g, int32_t n) {
  if (g >= 256) return true;
  auto put = [palette](int32_t i, uint8_t alpha) {
    const int32_t at = EgoPaletteAlphaOffset(i);
    // A null palette only suppresses the writes; the return value is the same.
    if (palette != nullptr && at >= 0 && at < kEgoPaletteBytes) palette[at] = alpha;
  };
  // A negative g enters the ramp part-way: g = -16 and n = 32 give entry 0 the alpha 64. When n is
  // 0 the ramp loop does not run, so nothing is divided by zero.
  int32_t i = g > 0 ? g : 0;
  for (; i < g + n && i < 256; ++i)
    put(i, static_cast<uint8_t>(static_cast<int32_t>(static_cast<float>(i - g) / static_cast<float>(n) * 128.0f)));
  for (; i < 256; ++i) put(i, 0);
  return g + n > 0;
}

void EgoChrOvrWipeRelease(EgoEvalContext* c) { ResetAB(ObjectOf(static_cast<EgoChrOvrWipe*>(c->object)->chr)); }

namespace {
void WipeFinish(EgoChrOvrWipe* n) {
  EgoNodeDetach(n);
  ResetAB(ObjectOf(n->chr));
}
}  // namespace

// Pausing freezes the frame countdown, the movement of value A and the wipe position, yet the
// palette and shader values are still sent.
void EgoChrOvrWipeEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoChrOvrWipe* n = static_cast<EgoChrOvrWipe*>(c->object);
  void* object = ObjectOf(n->chr);
  const bool paused = EgoPauseFlag != 0;
  if (!paused) {
    const uint16_t before = n->framesLeft;
    n->framesLeft = static_cast<uint16_t>(before - 1);
    // A count of 3 gives three unpaused evaluations, seeing 3, 2 and 1; the fourth sees 0 and ends
    // the node.
    if (before == 0) {
      WipeFinish(n);
      return;
    }
    if (n->flags & kEgoChrOvrMovingA) {
      n->valueA += n->aStep;
      // The sign of the step picks the comparison, and overshoot is clamped: from 1.2 with step
      // -0.5 and target 1.0, the value becomes 0.7 and is set to 1.0.
      const bool reached = n->aStep >= 0.0f ? n->valueA >= n->aTarget : n->valueA <= n->aTarget;
      if (reached) {
        n->valueA = n->aTarget;
        n->flags = static_cast<uint16_t>(n->flags & ~kEgoChrOvrMovingA);
      }
    }
  }
  if (n->flags & kEgoChrOvrResetCD) {
    Host::ModelDrawParamC(object, -1);
    Host::ModelDrawParamD(object, -1);
  }
  const bool wipe = (n->flags & kEgoChrOvrWipe) != 0;
  if (wipe) {
    if (!paused) n->wipePosition -= n->wipeSpeed;
    // The position falls over time, moving the ramp towards entry 0. At -0.125 with width 32, g is
    // -32 and g + n is 0, so EgoPaletteWipe returns false and the node ends.
    const int32_t g = static_cast<int32_t>(n->wipePosition * 256.0f);
    const int32_t width = n->wipeWidth;
    // The ramp is written before the upload, which would otherwise send the previous alphas. The
    // final all-zero palette is uploaded too, before the node finishes.
    const bool wrote = EgoPaletteWipe(static_cast<uint8_t*>(Host::HandleResolve(n->palette)), g, width);
    Host::TextureDescSetB(n->descriptor, static_cast<int32_t>(n->texParam), 4, static_cast<int32_t>(n->texParamByte), 0, 0,
                          16, 16);
    Host::TextureLoadSync(0);
    Host::TextureUploadB(n->descriptor, n->palette);
    if (!wrote) {
      WipeFinish(n);
      return;
    }
  }
  const float s = Host::ActorGetScale(object);
  const float a = n->valueA * s * 10.0f;
  // Value B is measured from A, not from zero: with A = 2, B = 1 and scale 1, a is 20 and b is 30,
  // so the shader gets 0.03 and 0.02.
  const float b = n->valueB * s * 10.0f + a;
  float v[4] = {b / 1000.0f, a / 1000.0f, -99999.0f, -99999.0f};
  if (wipe) {
    // Uses the same truncated position as the palette ramp, so shader and palette agree on where
    // the wipe starts.
    v[2] = static_cast<float>(static_cast<int32_t>(n->wipePosition * 256.0f));
    v[3] = static_cast<float>(n->wipeWidth);
  }
  Host::ModelSetShaderValue(object, "vec0", &v[0], &v[1], &v[2], &v[3]);
  int32_t found;
  {
    HostLock lock;
    found = Host::TexturePageResolve(static_cast<int32_t>(n->pageWord[0] & 0x3fff), 19, 0, 0, 0, 0, &ShaderPage);
  }
  Host::ModelSetShaderSampler(object, "stoneSampler", found != 0 ? &ShaderPage : nullptr);
}

void EgoChrOvrSetup(const EgoChrOvrSetupRecord& r) {
  EgoChrOvrWipe* n = r.node;
  void* object = ObjectOf(n->chr);
  n->drawRecord = r.drawRecord;
  *r.out = Host::ModelQueryValue(object, r.k, r.flag);
  // A and B are left set after recording, unlike in the shape's set-up.
  Host::ModelDrawParamA(object, -1, r.valueA >> 6);
  Host::ModelDrawParamB(object, -1, r.valueB >> 6);
  if (r.flag != 0) {
    Host::DrawRecordModel(r.drawRecord, object, r.k, 0);
  } else {
    Host::DrawRecordModelAlt(r.drawRecord, object, r.k, 0);
  }
}

// --- EgoChrMat2
void EgoChrMat2Init(EgoChrMat2* node, EgoNodeHeader* parent, EgoChr* chr) {
  EgoMatNodeInit({node, parent, &EgoRootPosition, &EgoRootRotation, &EgoRootScale});
  node->chr = chr;
  // Assigned after EgoMatNodeInit so that this class is the one left on the node.
  node->cls = &EgoChrMat2Class;
}

void EgoChrMat2Evaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoChrMat2* n = static_cast<EgoChrMat2*>(c->object);
  // The character is pulled first because its facing and position are read below.
  EgoPull(n->chr, c->frame);
  int32_t angles[3];
  EgoChrFacingAngle(n->chr, angles);
  // An order of 5 or more falls back to builder 0.
  EgoRotBuilders[n->order < 5 ? n->order : 0](&n->rotation, angles);
  // The axes shrink by 0.001 here and worldScale.w grows by 1000 below, so the two factors cancel.
  // The rotation matrix itself stays unscaled.
  for (int i = 0; i < 3; ++i) Host::VecScale(EgoRow(&n->local, i), EgoRow(&n->rotation, i), 0.001f);
  Vec4* row3 = EgoRow(&n->local, 3);
  Host::ActorGetPosition(n->chr->object, &row3->x, &row3->y, &row3->z);
  row3->w = 1.0f;
  n->worldAngles[0] = 0;
  // Only the second angle is passed on, although the rotation was built from all three.
  n->worldAngles[1] = angles[1];
  n->worldAngles[2] = 0;
  n->worldScale = EgoRootMatrix.scale->value;
  n->worldScale.w *= 1000.0f;
  Host::MatCopy(&n->worldRotation, &n->rotation);
  Host::MatCopy(&n->world, &n->local);
}

// --- EgoOvrMat
void EgoOvrMatInit(EgoOvrMat* node, EgoVec* position, EgoIVec* rotation, int32_t, void* actor) {
  EgoMatNodeInit({node, &SceneRoot, position, rotation, &EgoRootScale});
  node->actor = actor;
  node->boneNumber = 99;
  node->partIndex = 0;
  node->fadeRunning = 0;
  node->follow = 0;
  node->partValue = 1.0f;
  const Mat4* b = static_cast<const Mat4*>(Host::ActorGetBoneMatrix(actor, node->boneNumber));
  // Without a bone matrix from the host the bone starts at the identity.
  node->bone = b != nullptr ? *b : Mat4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  // Scales the three axes only; the translation row keeps the host's values and is saved next as
  // the origin for follow mode.
  for (int i = 0; i < 3; ++i) Host::VecScale(EgoRow(&node->bone, i), EgoRow(&node->bone, i), 1000000.0f);
  node->savedTranslation = *EgoRow(&node->bone, 3);
  *EgoRow(&node->worldRotation, 3) = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  node->cls = &EgoOvrMatClass;
}

void EgoOvrMatEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoOvrMat* n = static_cast<EgoOvrMat*>(c->object);
  EgoPull(n->position, c->frame);
  EgoPull(n->rotationInput, c->frame);
  EgoPull(n->scale, c->frame);
  if (n->fadeRunning != 0) {
    const int32_t k = n->fadeCounter;
    ++n->fadeCounter;
    // With start 1, span -1 and 4 frames, the part value runs 1, 0.75, 0.5, 0.25, then exactly 0
    // as the fade stops. Zero frames ends at once, without a division.
    if (k >= n->fadeFrames) {
      n->partValue = n->partStart + n->partSpan;
      n->fadeRunning = 0;
    } else {
      n->partValue = n->partSpan * (static_cast<float>(k) / static_cast<float>(n->fadeFrames)) + n->partStart;
    }
    Host::ActorSetPartValue(n->actor, n->partIndex, n->partValue);
  }
  EgoRotBuilders[n->order < 5 ? n->order : 0](&n->rotation, &n->rotationInput->value.x);
  n->worldScale = n->scale->value;

  Vec4* bone3 = EgoRow(&n->bone, 3);
  if (n->follow != 0) {
    *bone3 = n->savedTranslation;
    // Works on a copy so the 0.1 factor does not build up in the stored bone. The translation
    // restarts from the saved one each time, so the offset does not accumulate either.
    Mat4 axes = n->bone;
    for (int i = 0; i < 3; ++i) Host::VecScale(EgoRow(&axes, i), EgoRow(&n->bone, i), 0.1f);
    *EgoRow(&axes, 3) = n->savedTranslation;
    Host::VecTransform(bone3, &axes, &n->position->value);
  } else {
    bone3->x = n->position->value.x;
    bone3->y = n->position->value.y;
    bone3->z = n->position->value.z;
  }
  Mat4 t;
  Host::MatMultiply(&t, &n->bone, &n->rotation);
  Vec4 s;
  // The w component is a common factor on all three axis scales.
  Host::VecScale(&s, &n->scale->value, n->scale->value.w);
  const float axis[3] = {s.x, s.y, s.z};
  for (int i = 0; i < 3; ++i) {
    // Normalizing strips the 1000000 factor carried by the bone's axes, so the world axes take
    // their length from the scale input alone.
    Host::VecNormalize(EgoRow(&n->worldRotation, i), EgoRow(&t, i));
    Host::VecScale(EgoRow(&n->world, i), EgoRow(&n->worldRotation, i), axis[i]);
  }
  *EgoRow(&n->world, 3) = *EgoRow(&t, 3);

  // The node's world matrix is already complete here, so the early return below skips only the
  // bone override.
  const Mat4* am = static_cast<const Mat4*>(Host::ActorGetMatrix(n->actor, 0));
  // Without the actor's matrix the bone is not overridden in this frame.
  if (am == nullptr) return;
  Mat4 at;
  Host::MatTranspose(&at, am);
  Host::MatMultiply(&n->result, &at, &t);
  Vec4* r3 = EgoRow(&n->result, 3);
  // Gives the translation the same factor the axes have carried since EgoOvrMatInit.
  r3->x *= 1000000.0f;
  r3->y *= 1000000.0f;
  r3->z *= 1000000.0f;
  Host::ActorSetNodeMatrix(n->actor, n->boneNumber, &n->result);
}

void EgoOvrMatRelease(EgoEvalContext* c) {
  EgoOvrMat* n = static_cast<EgoOvrMat*>(c->object);
  // Restores the full part value, which a fade may have left at another level.
  Host::ActorSetPartValue(n->actor, n->partIndex, 1.0f);
}
