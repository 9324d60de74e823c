// Effect 0708: the caster's model dissolves. At the first loaded frame the
// caster's model is captured into a model draw record and its actor is held
// by an attached matrix, which moves 200 units horizontally and 100 along -y
// over 370 frames. Every frame the effect transforms the model's vertices
// itself into a buffer; from frame 220 it pulls them onto a sphere around a
// centre that moves with the model, the sphere shrinking to nothing by
// frame 400. Small programs spawn on random vertices every 8 frames, the
// screen is tinted, a red textured shape spins on the caster's model,
// random white flashes fire, and at frame 370 a final program plays at the
// centre with a last flash; when it has finished the caster's model
// settings, matrix and state are restored.
#include "effects/families/event_table/event_table.h"
#include "effects/families/self_contained/self_contained.h"
#include "effects/families/timed_table/timed_resources.h"
#include "frame/host_table.h"
#include "frame/info_block.h"
#include "frame/prim_formats.h"
#include "fxlib/effect.h"
#include "fxlib/matrix_translation.h"
#include "fxlib/ppp_update.h"

namespace {

// Runs a captured model through four host entry points that share the state below. Start clears
// that state; Calc captures the model on frame 0, then moves the matrix, rewrites the vertex
// buffer and starts programs. Draw renders from the buffer, steps the programs and advances
// Counter last, so a frame's Calc and Draw work with the same number. Captured() gates the later
// mesh steps, and End gives back the buffers and the programs still held.
constexpr InfoBlockDesc kInfo = InfoBlockOf(708);
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

TIMED_RESOURCES(Resources, PackageCounts({{2, 1}, {6, 2}}),
                MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppPoint, ppp::pppMatrixXYZ, ppp::pppDrawShape),
                2, nullptr);

// Used for the buffer, for SoloProgramsBind and for the effect description, which must all agree
// on the size.
constexpr int32_t kManagerSize = 0x200000;
constexpr int32_t kVertexRecords = 16;
constexpr int32_t kDriftEnd = 370, kFinalAt = 370, kMorphFrom = 220, kMorphEnd = 400, kMeshUntil = 400;
constexpr int32_t kFadeFrom = 120, kFadeFrames = 150;
constexpr int32_t kSpawnUntil = 355, kSpawnEvery = 8;
constexpr int32_t kFlashFrom = 190, kFlashWindow = 180, kFlashStartsUntil = 150;
constexpr int32_t kShapeFrom = 15, kShapeUntil = 220;
constexpr uint32_t kModelWordOffset = 0x830;

alignas(16) constinit uint8_t ManagerBuffer[kManagerSize] = {};

// What MeshTransformPart is handed.
struct MeshDrawParams {
  int32_t size;            // 0  28
  uint32_t context;        // 4  DrawContextWord
  uint16_t blend;          // 8  0x44
  uint8_t b10, b11;        // 10
  uint32_t zero[3];        // 12, 16, 20
  uint32_t colourA;        // 24
  uint32_t colourB;        // 28
  const Mat4* projView;    // 32
  const Mat4* identity[3]; // 36, 40, 44
  uint32_t unset[2];       // 48, 52
  const Vec4* vertices;    // 56
  uint32_t zero2[3];       // 60, 64, 68
  uint32_t unset2;         // 72
  uint8_t alpha;           // 76
  uint8_t b77;             // 77
  uint8_t pad[2];
};
// The block is passed by address, so its layout is pinned. The offsets assume 4-byte pointers:
// with wider ones vertices would no longer sit at 56 and the build would stop here.
static_assert(sizeof(MeshDrawParams) == 80);
static_assert(__builtin_offsetof(MeshDrawParams, projView) == 32);
static_assert(__builtin_offsetof(MeshDrawParams, vertices) == 56);
static_assert(__builtin_offsetof(MeshDrawParams, alpha) == 76);

constexpr Mat4 kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
// The buffered vertices already have the model and part matrices applied, so the draw block gets
// identities.
constinit const Mat4 kIdentities[3] = {kIdentity, kIdentity, kIdentity};

constinit CasterSlot Slot = {};
constinit int32_t CasterCopy = kSoloNoCharacter;
constinit Mat4 M = {};
// P keeps the caster's starting place. Q feeds the translation of M and R is the sphere's centre;
// both are recomputed from P during the drift, so rounding errors don't add up.
constinit Vec4 P = {}, Q = {}, R = {};
constinit float W = 0.0f;
constinit uint8_t Alpha = 128;
constinit int32_t Counter = 0;
constinit const ModelPartListHead* DrawRecord = nullptr;
constinit Vec4* VertexBuffer = nullptr;
constinit void* CopyBuffer = nullptr;
constinit int32_t VertexCount = 0;
constinit int32_t FlashStart = 0, FlashLength = 0, FlashCountdown = 0;
constinit int32_t Restored = 0;
constinit PppHostInstance Records[kVertexRecords + 1] = {};
constinit uint8_t Held[kVertexRecords + 1] = {};
// Covers only the first 16 of the 17 records, so the search for a free record can't hand out the
// last one, which is kept for the final program.
constexpr SoloHeldRecords kVertexSet = {Records, Held, kVertexRecords};
constexpr SoloHeldRecords kAll = {Records, Held, kVertexRecords + 1};
PppHostInstance& Final() { return Records[kVertexRecords]; }

void* Actor() { return SlotActor(Slot); }

const ModelPartMesh* Part(int32_t k) {
  return static_cast<const ModelPartMesh*>(Host::HandleResolve(static_cast<int32_t>(ModelParts(DrawRecord)[k].meshHandle)));
}
// The count is read as a signed 16-bit value. Every walk over the vertex buffer must use this same
// count, or the parts would lose their places in it.
int32_t PartCount(const ModelPartMesh* part) { return static_cast<int16_t>(part->vertexCount); }

void Spell0708CasterSetup() {
  CasterSlotFill(&Slot, SoloCaster);
  M = *static_cast<const Mat4*>(Host::ActorGetMatrix(Actor(), &M));
  Host::CharacterGetPosition(SoloCaster, &P);
  Q = P;
  R = P;
  R.y -= 0.25f * Host::CharacterGetBodyHeight(SoloCaster);
  W = Host::CharacterGetBodyWidth(SoloCaster);
  Alpha = 128;
}

// n counts frames from 1. At n = 75 the offset v is 127 and Alpha is 64; at n = 150 they reach 255
// and 0, and later calls return early, leaving those values in place.
void Spell0708CopyFade(int32_t n) {
  if (n > kFadeFrames) return;
  const int32_t v = n * 255 / kFadeFrames;
  Host::ActorCopySetOffsets(Actor(), CopyBuffer, 0, -v, v, 0);
  Alpha = static_cast<uint8_t>(128 - n * 128 / kFadeFrames);
}

// Writes the vertices of all parts, one after another, into VertexBuffer. a is the sphere's radius
// and b the pull towards it: 0 leaves a vertex at its transformed place, 1 puts it on the sphere.
void Spell0708Morph(const Vec4& centre, float a, float b) {
  Host::ScratchAlloc(116);
  Host::ModelApplyValues(Host::ActorGetModelData(Actor()), &centre, a, b);
  Vec4* out = VertexBuffer;
  for (int32_t k = 0; k < DrawRecord->partCount; ++k) {
    const ModelPartMesh* part = Part(k);
    const int32_t n = PartCount(part);
    const Mat4* pm =
        static_cast<const Mat4*>(Host::HandleResolve(static_cast<int32_t>(ModelParts(DrawRecord)[k].matrixHandle)));
    Mat4 K;
    Host::MatMultiplyAffine(&K, &M, pm);
    const Vec4* vertex = reinterpret_cast<const Vec4*>(reinterpret_cast<const uint8_t*>(part) + part->vertexOffset);
    for (int32_t i = 0; i < n; ++i) {
      Vec4 p;
      Host::VecTransformPoint(&p, &K, &vertex[i]);
      const Vec4 d = {p.x - centre.x, p.y - centre.y, p.z - centre.z, p.w - centre.w};
      Vec4 e;
      Host::VecNormalizeLength(&e, &d);
      Vec4 es;
      Host::VecScaleBy(&es, a, &e);
      // Blends the offset from the centre with the same direction at length a. A vertex 100 away
      // with a = 50 and b = 0.5 ends 75 away.
      const Vec4 q = {d.x * (1.0f - b) + es.x * b, d.y * (1.0f - b) + es.y * b, d.z * (1.0f - b) + es.z * b,
                      d.w * (1.0f - b) + es.w * b};
      Host::VecAdd(out++, &q, &centre);
    }
  }
  Host::ScratchRelease(116);
}

// Steps through the buffer in the part order Morph wrote it: if part 0 has 100 vertices, part 1
// starts at index 100. projView points into scratch memory, so params must not be used for drawing
// after the release at the end.
void Spell0708MeshTransform(MeshDrawParams* params, Vec4* vertices) {
  Mat4* scratch = static_cast<Mat4*>(Host::ScratchAlloc(64));
  params->projView = scratch;
  Host::MatMultiply(scratch, ProjectionMatrix, ViewMatrix);
  Vec4* at = vertices;
  for (int32_t k = 0; k < DrawRecord->partCount; ++k) {
    const ModelPartMesh* part = Part(k);
    params->vertices = at;
    at += PartCount(part);
    Host::MeshTransformPart(const_cast<ModelPartMesh*>(part), params, static_cast<int32_t>(DrawRecord->reserved0));
  }
  Host::ScratchRelease(64);
}

// The alpha climbs to 88 by frame 90, stays there through hold, then falls to 0 at 550. The fall
// lasts 90 frames, so only hold = 460 joins it without a jump: frame 461 gives 89 * 88 / 90 = 87.
void Spell0708Tint(int32_t c, int32_t hold) {
  if (c >= 550) return;
  const int32_t alpha = c <= 90 ? c * 88 / 90 : c <= hold ? 88 : (550 - c) * 88 / 90;
  Host::ScreenTintSet(static_cast<int32_t>(static_cast<uint32_t>(alpha) << 24), 0x44, 0);
}

// i runs from 1 to n, fading from full strength: with n = 12, i = 7 gives 64 and i = 12 gives 10.
// Callers pass only i above 0, which also keeps n = 0 away from the division.
void Spell0708FlashRect(int32_t i, int32_t n) {
  if (i > n) return;
  const int32_t alpha = i == 1 ? 128 : (n - i + 1) * 128 / n;
  Host::ScreenFadeRect(1.9921875f, 1.9921875f, 1.9921875f, static_cast<float>(alpha) / 128.0f,
                       Host::PrimBlendBits(0x44));
}

// Frame 0: the model captured, the work areas taken, the actor held.
void Capture() {
  if (SoloCaster != kSoloNoCharacter) {
    Host::CharacterSetEffectFlag(SoloCaster + 1, 0);
    Host::CharacterSetEffectFlag(SoloCaster + 2, 0);
  }
  // Without a caster there is no model to capture (nothing to dissolve).
  void* actor = Actor();
  // Leaving here keeps the three pointers null, so Captured() stays false and the mesh steps are
  // skipped.
  if (actor == nullptr) return;
  Host::ModelDrawParamA(actor, -1, 15360);
  Host::ModelDrawParamB(actor, -1, 12000);
  auto* record = static_cast<ModelPartListHead*>(Host::WorkAreaAlloc(Host::ModelQueryValue(actor, 1, 1) + 1024, 16));
  if (record == nullptr) return;
  Host::DrawRecordModel(record, actor, 1, 0);
  DrawRecord = record;
  VertexCount = 0;
  for (int32_t k = 0; k < DrawRecord->partCount; ++k) VertexCount += PartCount(Part(k));
  // 16 bytes per vertex plus 64 spare entries: 100 vertices take 2624 bytes. The count must be
  // summed first.
  VertexBuffer = static_cast<Vec4*>(Host::WorkAreaAlloc((VertexCount + 64) * 16, 16));
  Host::ActorCopyBegin(actor);
  CopyBuffer = Host::WorkAreaAlloc(Host::ActorCopyGetSize(actor) + 1024, 16);
  Host::ActorAttachMatrix(actor, &M);
  Host::SoundPlay(SoloSounds[0], 64, 256);
  Host::ActorCopyUpdate(actor, CopyBuffer);
}

bool Captured() { return DrawRecord != nullptr && VertexBuffer != nullptr && CopyBuffer != nullptr; }

// Starts program 0 at a vertex's current place; the record gets the position once and doesn't
// follow the vertex. When all 16 records are taken, nothing is started.
void VertexSpawn() {
  if (!Captured() || VertexCount <= 0) return;
  const int32_t i = SoloFreeRecord(kVertexSet);
  if (i < 0) return;
  const float r1 = Host::RandomFloat(), r2 = Host::RandomFloat(), r3 = Host::RandomFloat();
  // Subtracting 1 turns r1 into a fraction: 1.5 with 1000 vertices picks index 500. The clamp
  // covers a result equal to the count; with an empty buffer it would give -1, hence the count
  // check above.
  int32_t at = static_cast<int32_t>(static_cast<float>(VertexCount) * (r1 - 1.0f));
  if (at >= VertexCount) at = VertexCount - 1;
  const Vec4& v = VertexBuffer[at];
  const float s = (r3 - 1.0f) * 0.075f + 0.15f;
  PppSoloCreate(&Records[i], 0, v.x, v.y, v.z, 0.0f, (r2 - 1.0f) * kSoloTurn, 0.0f, s, s, s);
  Held[i] = 1;
}

int Spell0708Start(EffectHandle handle) {
  SoloKeepCaster(handle);
  Slot = CasterSlot{};
  Slot.slot.character = SoloCaster;
  CasterCopy = SoloCaster;
  if (SoloCaster != kSoloNoCharacter) Spell0708CasterSetup();
  FlashCountdown = 0;
  Counter = 0;
  DrawRecord = nullptr;
  VertexBuffer = nullptr;
  CopyBuffer = nullptr;
  VertexCount = 0;
  Restored = 0;
  for (int32_t i = 0; i <= kVertexRecords; ++i) {
    Records[i].hostState.active = 0;
    Held[i] = 0;
  }
  SelfContainedResourcesTwoSounds(&Resources.package);
  SoloProgramsBind(Resources.table.entry, ManagerBuffer, kManagerSize);
  return 0;
}

// The order matters: the capture comes before any use of the mesh, M is moved before Morph reads
// it, and Morph fills the buffer before VertexSpawn picks from it.
int Spell0708Calc() {
  if (!SoloLoadWait(0)) return 0;
  if (!SoloPauseFlagSet()) return 0;
  const int32_t c = Counter;
  void* actor = Actor();
  if (c == 0) Capture();
  if (c > kFadeFrom && Captured()) Spell0708CopyFade(c - kFadeFrom);
  if (c == 0 && SoloCaster != kSoloNoCharacter) {
    Slot.slot.frame = 0;
    Slot.slot.motion = 72;
    Slot.slot.result = Host::CharacterStartMotion(SoloCaster, 72);
  }
  if (c < kDriftEnd) {
    // At frame 185 t is 0.5, giving 100 units along the turned x axis and 50 along -y. From frame
    // 370 on, Q and R keep their last values.
    const float t = static_cast<float>(c) / 370.0f;
    const Mat4 m = *static_cast<const Mat4*>(Host::MatFromAngleY(-Slot.facing[0] - 32768));
    const Vec4 in = {200.0f * t, 0.0f, 0.0f, 1.0f};
    Vec4 v;
    Host::VecTransform(&v, &m, &in);
    Q.x = R.x = P.x + v.x;
    Q.z = R.z = P.z + v.z;
    Q.y = R.y = P.y - 100.0f * t;
  }
  MatTranslationSetW(&M, Q, Q.w);
  SlotChain(&Slot, 72, -1, 73);
  if (Captured() && actor != nullptr) {
    if (c < kMorphFrom) {
      Spell0708Morph(R, 0.0f, 0.0f);
    } else if (c < kMorphEnd) {
      // The pull reaches 1 halfway while the radius shrinks slowly at first: frame 265 gives
      // 0.9375 W with pull 0.5, frame 310 gives 0.75 W with pull 1.
      const float u = static_cast<float>(c - kMorphFrom) / 180.0f;
      Spell0708Morph(R, (1.0f - u * u) * W, 2.0f * u < 1.0f ? 2.0f * u : 1.0f);
    }
  }
  if (c < kSpawnUntil && c % kSpawnEvery == 0) VertexSpawn();
  if (c == kFinalAt) {
    Host::SoundPlay(SoloSounds[1], 64, 256);
    PppHostInstance& f = Final();
    SoloStart(&f, 1);
    f.position = Vec4{R.x, R.y, R.z, 1.0f};
    f.rotation[0] = f.rotation[1] = f.rotation[2] = 0;
    f.rotation[3] = 1;
    f.scale = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
    f.hostState.active = 1;
    Held[kVertexRecords] = 1;
  }
  if (SoloUnpaused()) ++Slot.slot.frame;
  return 0;
}

int Spell0708Draw() {
  if (!SoloLoaded()) return 0;
  const int32_t c = Counter;
  void* actor = Actor();
  SoloDrawPreamble(SoloStepBuffer);
  if (c > 0) Spell0708Tint(c, 460);
  if (actor != nullptr) {
    Host::ModelDrawParamC(actor, -1);
    Host::ModelDrawParamD(actor, -1);
  }
  MeshDrawParams params = {};
  params.size = 28;
  params.context = *DrawContextWord;
  params.blend = 0x44;
  params.colourA = 0x80808080u;
  params.colourB = 0x00808080u;
  for (int i = 0; i < 3; ++i) params.identity[i] = &kIdentities[i];
  params.alpha = Alpha;
  // Calc stops morphing after frame 399, so frame 400 draws that frame's vertices once more.
  if (c <= kMeshUntil && Captured()) Spell0708MeshTransform(&params, VertexBuffer);
  if (c >= kShapeFrom && c < kShapeUntil && actor != nullptr) {
    const Mat4 rotation = *static_cast<const Mat4*>(Host::MatFromAngleB(c * 1024));
    int32_t alpha;
    // Rises from 0 at frame 15 to 126 at 104, holds 128 to 119, then falls to 1 at 219, the last
    // frame drawn.
    if (c <= 104) alpha = (c - kShapeFrom) * 128 / 90;
    else if (c <= 119) alpha = 128;
    else alpha = (100 - (c - 120)) * 128 / 100;
    const uint32_t word = *reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(actor) + kModelWordOffset);
    TexturedShapeDraw(0, TexturedShape{reinterpret_cast<void*>(static_cast<uintptr_t>(word)), 1.0f, 0.0f, 0.0f, alpha,
                                       static_cast<float>(alpha) / 128.0f, &rotation, 0, 0});
  }
  const int32_t k = c - kFlashFrom;
  if (k >= 0 && k < kFlashWindow) {
    // A new flash waits for the countdown, which is never shorter than the flash's length, so
    // flashes don't overlap. Starts end at k = 149 and lengths stay below 30, so the last one fits
    // in the 180-frame window.
    if (FlashCountdown == 0 && k < kFlashStartsUntil) {
      const float r1 = Host::RandomFloat(), r2 = Host::RandomFloat();
      FlashStart = k;
      FlashLength = static_cast<int32_t>((r1 - 1.0f) * 20.0f + 10.0f);
      FlashCountdown = static_cast<int32_t>((r2 - 1.0f) * 20.0f + static_cast<float>(FlashLength));
    }
    --FlashCountdown;
    if (k - FlashStart > 0) Spell0708FlashRect(k - FlashStart, FlashLength);
  }
  for (int32_t i = 0; i < kVertexRecords; ++i) PppSoloStep(&Records[i]);
  PppSoloStep(&Final());
  if (c > kFinalAt) Spell0708FlashRect(c - kFinalAt, 12);
  // The final record is also inactive before it starts, so without the frame test the effect would
  // finish at once.
  if (c > kFinalAt && Final().hostState.active == 0) {
    // The model settings, matrix and copy are given back once; the end is
    // reported on every frame until the host ends the effect.
    if (Restored == 0 && actor != nullptr) {
      Host::ModelDrawParamA(actor, -1, -1);
      Host::ModelDrawParamB(actor, -1, -1);
      if (Captured()) Host::ActorCopyEnd(actor);
      Host::ActorAttachMatrix(actor, nullptr);
    }
    // Kept apart from the actor's block above, so the flag and state are reset even when no actor
    // is found.
    if (Restored == 0) {
      Host::CharacterSetEffectFlag(CasterCopy, 0);
      Host::CharacterSetState(CasterCopy, 0);
    }
    Restored = 1;
    Host::EffectReportFinished(SoloHandle);
  }
  if (SoloUnpaused()) ++Counter;
  return 0;
}

// Clearing the pointers makes Captured() false, so no later step can reach the freed buffers.
int Spell0708End() {
  Host::WorkAreaFree(CopyBuffer);
  Host::WorkAreaFree(const_cast<ModelPartListHead*>(DrawRecord));
  Host::WorkAreaFree(VertexBuffer);
  CopyBuffer = nullptr;
  DrawRecord = nullptr;
  VertexBuffer = nullptr;
  // The programs still held are given back too.
  SoloReleaseHeld(kAll);
  return 0;
}

}  // namespace

constinit EffectDescription ThisEffect = {&Resources.package, Resources.table.entry, nullptr, kManagerSize};

EFFECT_OVERLAY_TABLE(MakeOverlayTable(kSoloGroupWithEnd,
                                      {.start = &Spell0708Start,
                                       .end = &Spell0708End,
                                       .calc = &Spell0708Calc,
                                       .draw = &Spell0708Draw},
                                      &InfoBlock));
