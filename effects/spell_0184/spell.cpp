// Effect 0184: a throw and bounce. From the start the first target is held
// at the caster on a matrix the effect computes (the target's own rotation,
// placed at the middle of the caster's bones 168 and 235 plus 100 h along
// its rotated y axis). The caster plays motion 184; from frame 131 two
// programs play at the caster's bone 45; at frame 221 the target is thrown
// in a spinning arc toward its own place; from frame 241 it reaches its
// place in three decaying hops, raising bursts of animated sprites; the hit
// lands at frame 251; at frame 261 the target is let go and plays motion 74;
// the effect ends once the target reports ready (from frame 286). The frame
// counter starts at 71 and advances on every drawn frame.
#include "effects/families/self_contained/self_contained.h"
#include "effects/families/timed_table/timed_resources.h"
#include "frame/fmath.h"
#include "frame/host_table.h"
#include "frame/info_block.h"
#include "frame/wrappers.h"
#include "fxlib/effect.h"
#include "fxlib/matrix_translation.h"
#include "fxlib/ppp_instances.h"

namespace {

constexpr InfoBlockDesc kInfo = InfoBlockOf(184);
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

TIMED_RESOURCES(Resources, PackageCounts({{6, 4}}),
                MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppPoint, ppp::pppMatrixXYZ, ppp::pppDrawShape),
                4, nullptr);

constexpr int32_t kCounterStart = 71;
constexpr int32_t kBoneFrom = 131, kSecondSounds = 211, kBoneProgramFrom = 216;
constexpr int32_t kThrowFrom = 221, kThrowTo = 240, kHopFrom = 241, kHopTo = 260;
constexpr int32_t kHitAt = 251, kLetGoAt = 261, kCasterDoneAt = 270, kReadyFrom = 286;
constexpr int32_t kSprites = 64;
constexpr int32_t kSpriteFrames = 21;
constexpr int32_t kFrameTime = 512;

// The sprites' animation: the frame count at byte 6, one 8-byte entry per
// frame from byte 16 (the offset of its shape from the table's start, its
// duration in 1/512 frame units), the shapes from byte 192, 64 bytes each.
// A shape is a primitive record of the host: its 16-bit word 1 is the offset
// of its blend record, whose byte 4 is the blend code.
struct SpriteAnimEntry {
  uint16_t offset;
  uint16_t duration;
  uint8_t spare[4];
};
struct SpriteAnimTable {
  uint8_t head[6];
  uint16_t frames;
  uint8_t pad[8];
  SpriteAnimEntry entry[kSpriteFrames];
  uint8_t pad2[8];
  uint8_t shapes[kSpriteFrames][64];
};
static_assert(__builtin_offsetof(SpriteAnimTable, frames) == 6);
static_assert(__builtin_offsetof(SpriteAnimTable, entry) == 16);
static_assert(__builtin_offsetof(SpriteAnimTable, shapes) == 192);

constexpr SpriteAnimTable MakeAnimTable() {
  SpriteAnimTable t{};
  t.frames = kSpriteFrames;
  for (int32_t k = 0; k < kSpriteFrames; ++k) {
    t.entry[k].offset = static_cast<uint16_t>(192 + 64 * k);
    t.entry[k].duration = kFrameTime;
    uint8_t* s = t.shapes[k];
    s[0] = 1;   // one primitive
    s[2] = 16;  // blend record at byte 16
    s[8] = static_cast<uint8_t>(k);  // the frame's image
    s[16 + 4] = 0x44;
  }
  return t;
}
constinit const SpriteAnimTable kAnim = MakeAnimTable();

struct SpriteRec24 {
  Vec4 position;
  float size;
  int16_t timer;
  int16_t frame;  // -1: free
};
static_assert(sizeof(SpriteRec24) == 24);

struct SpriteDrawParams {
  uint8_t b0[2];
  uint16_t level;   // 2
  uint32_t colour;  // 4
  uint32_t zero8;   // 8
  uint32_t b12;     // 12
  const Mat4* matrix;  // 16
  int32_t stepState;   // 20
  uint8_t b24[4];      // 24
  const Mat4* depthMatrix;  // 28
};
static_assert(sizeof(SpriteDrawParams) == 32);
static_assert(__builtin_offsetof(SpriteDrawParams, matrix) == 16);
static_assert(__builtin_offsetof(SpriteDrawParams, depthMatrix) == 28);

constinit int32_t Counter = kCounterStart;
constinit Vec4 TargetPosition = {};
constinit float H = 0.0f;
constinit int16_t Spin = 0;
constinit Mat4 Mt = {}, Mtt = {}, Mmid = {}, MB = {}, M3 = {}, M4 = {};
constinit Vec4 LiftPoint = {};
constinit Vec4 P0 = {}, G = {}, D = {};
constinit PppHostInstance R[4] = {};
constinit SpriteRec24 Sprites[kSprites] = {};
constinit uint8_t SpriteBuilt[kSprites] = {};  // the sprite's key holds a cache entry

constexpr Mat4 kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

Mat4 Translation(const Vec4& t) {
  Mat4 m = kIdentity;
  MatTranslationSetW(&m, t, t.w);
  return m;
}
Mat4 Times(const Mat4& a, const Mat4* b) {
  Mat4 out;
  Host::MatMultiply(&out, &a, b);
  return out;
}
const Mat4* AngleA(int32_t a) { return static_cast<const Mat4*>(Host::MatFromAngleA(a)); }
const Mat4* AngleB(int32_t a) { return static_cast<const Mat4*>(Host::MatFromAngleB(a)); }

void LiftPointTake() {
  Vec4 a = {}, b = {};
  if (SoloCasterActor != nullptr) {
    Host::ActorGetBonePosition(SoloCasterActor, 168, nullptr, &a);
    Host::ActorGetBonePosition(SoloCasterActor, 235, nullptr, &b);
  }
  LiftPoint = Vec4{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f, 1.0f};
}

// Mtt = Mt turned by the spin about x, 100 h up its turned y axis from `at`;
// `lift` added to its height.
void HoldAt(Vec4 at, float lift) {
  Mtt = Times(Mt, AngleB(Spin));
  const Vec4 up = {0.0f, 100.0f * H, 0.0f, 1.0f};
  Vec4 v;
  Host::VecTransform(&v, &Mtt, &up);
  MatTranslationSetW(&Mtt, Vec4{at.x + v.x, lift + at.y + v.y, at.z + v.z, 1.0f}, 1.0f);
}

void Spell0184Resources(void* package) {
  Host::ResourcePackagePrepare(package);
  Host::ResourceLoadRange(package, 0, 1000, kSoloGroup);
  Host::ResourceRegisterRange(package, 0, 1000, kSoloGroup);
  for (int32_t i = 0; i < 4; ++i) SoloSounds[i] = Host::ResourceGetItem(package, 6, i);
  SoloProgramSetTake(package);
}

void Spell0184StartHook(int32_t a, int32_t b, int32_t c) { Host::EffectStartHook(a, b, c); }

SpriteRec24* Spell0184SpriteAlloc() {
  for (SpriteRec24& s : Sprites)
    if (s.frame == -1) return &s;
  return nullptr;
}

void Spell0184SpriteBurst(Vec4 centre, float spread, float size) {
  for (int n = 0; n < 2; ++n) {
    SpriteRec24* s = Spell0184SpriteAlloc();
    if (s == nullptr) return;
    const float r1 = Host::RandomFloatTo(), r2 = Host::RandomFloatTo(), r3 = Host::RandomFloatTo(),
                r4 = Host::RandomFloatTo();
    s->position = Vec4{centre.x + (r1 - 0.5f) * spread, centre.y - r2 * spread, centre.z + (r3 - 0.5f) * spread, 1.0f};
    s->size = (r4 + 1.0f) * size;
    s->timer = 0;
    s->frame = 0;
  }
}

void Spell0184SpritesDraw() {
  for (int32_t i = 0; i < kSprites; ++i) {
    SpriteRec24& s = Sprites[i];
    if (s.frame == -1) continue;
    Mat4 S = kIdentity;
    S.m[0] = S.m[5] = S.m[10] = s.size;
    Vec4 at;
    Host::VecTransform(&at, WorldViewMatrix, &s.position);
    MatTranslationSetW(&S, at, at.w);
    SpriteDrawParams p = {};
    p.level = 128;
    p.colour = 0x70808080u;
    p.matrix = &S;
    p.stepState = *PppStepState;
    p.depthMatrix = &S;
    const uint8_t* base = reinterpret_cast<const uint8_t*>(&kAnim);
    const uint8_t* shape = base + kAnim.entry[s.frame].offset;
    const uint64_t key = Host::PrimCacheMakeKey(&s, 0);
    int32_t found;
    {
      HostLock lock;
      found = Host::PrimCacheFind(key);
    }
    if (found != 0) {
      {
        HostLock lock;
        Host::PrimCacheUpdateShape(key, shape, &p);
      }
      HostLock lock;
      Host::PrimCacheDraw(key);
    } else {
      const uint16_t blend_at = static_cast<uint16_t>(shape[2] | (shape[3] << 8));
      const int32_t bits = Host::PrimBlendBits(shape[blend_at + 4]) | Host::PrimModeBits(p.depthMatrix);
      HostLock lock;
      Host::PrimCacheBuildShape(key, shape, &p, bits);
      SpriteBuilt[i] = 1;
    }
    s.timer = static_cast<int16_t>(s.timer + kFrameTime);
    if (s.timer >= kAnim.entry[s.frame].duration) {
      s.timer = static_cast<int16_t>(s.timer - kAnim.entry[s.frame].duration);
      ++s.frame;
      if (s.frame >= kAnim.frames) s.frame = -1;
    }
  }
}

// A record stepped with rows 0 to 2 of `source` times its scale, row 3 its translation.
void StepWith(PppHostInstance& r, const Mat4& source, float scale) {
  if (r.hostState.active == 0) return;
  r.scale = Vec4{scale, scale, scale, scale};
  Mat4& w = *WorldMatrix;
  const float k[3] = {r.scale.x, r.scale.y, r.scale.z};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col) w.m[4 * row + col] = source.m[4 * row + col] * k[row];
  for (int col = 0; col < 4; ++col) w.m[12 + col] = source.m[12 + col];
  if (SoloStepLoaded(&r) != 0) r.hostState.active = 0;
}

int Spell0184Start(EffectHandle handle) {
  SoloKeepHandle(handle);
  Host::CharacterGetPosition(SoloTarget != kSoloNoCharacter ? SoloTarget : SoloCaster, &TargetPosition);
  H = SoloTarget != kSoloNoCharacter ? 0.3f * Host::CharacterGetBodyHeight(SoloTarget) : 0.0f;
  Spin = 0;
  Mt = kIdentity;
  if (SoloTargetActor != nullptr) Mt = *static_cast<const Mat4*>(Host::ActorGetMatrix(SoloTargetActor, &Mt));
  MatTranslationSetW(&Mt, Vec4{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f);
  LiftPointTake();
  Mmid = Translation(LiftPoint);
  HoldAt(LiftPoint, 0.0f);
  // Without a target nothing is held.
  if (SoloTargetActor != nullptr) Host::ActorAttachMatrix(SoloTargetActor, &Mtt);
  Counter = kCounterStart;
  Spell0184Resources(&Resources.package);
  Spell0184StartHook(0, 0, -1);
  SoloProgramsBind(Resources.table.entry, SoloManagerBuffer, kSoloManagerSize);
  for (int32_t k = 0; k < 4; ++k) {
    SoloStart(&R[k], k);
    R[k].hostState.active = 1;
  }
  for (int32_t i = 0; i < kSprites; ++i) {
    Sprites[i].frame = -1;
    SpriteBuilt[i] = 0;
  }
  DebugPrint("warning: %s(%d): the first target is held by the effect\n", "effects/spell_0184/spell.cpp", __LINE__);
  return 0;
}

void BoneMatrices() {
  LiftPointTake();
  if (SoloCasterActor == nullptr) return;
  const Mat4* bone = static_cast<const Mat4*>(Host::ActorGetBoneMatrix(SoloCasterActor, 45));
  const Mat4 b = *bone;
  for (int row = 0; row < 3; ++row) {
    const Vec4 in = {b.m[4 * row], b.m[4 * row + 1], b.m[4 * row + 2], b.m[4 * row + 3]};
    Vec4 out;
    Host::VecScale(&out, &in, 100.0f);
    MB.m[4 * row] = out.x, MB.m[4 * row + 1] = out.y, MB.m[4 * row + 2] = out.z, MB.m[4 * row + 3] = out.w;
  }
  for (int col = 0; col < 4; ++col) MB.m[12 + col] = b.m[12 + col];
  if (R[3].hostState.active != 0) {
    M3 = Times(MB, AngleA(16384));
    M3 = Times(M3, AngleB(-16384));
    M3 = Times(M3, AngleA(32768));
    MatTranslationSetW(&M3, LiftPoint, LiftPoint.w);
  }
  if (R[0].hostState.active != 0) {
    MB = Times(MB, AngleA(16384));
    MatTranslationSetW(&MB, LiftPoint, LiftPoint.w);
  }
}

void ThrowStart() {
  if (SoloTarget != kSoloNoCharacter) Host::CharacterSetEffectFlag(SoloTarget, 1);
  P0 = LiftPoint;
  const Vec4& t = TargetPosition;
  G = Vec4{0.7f * t.x + 0.3f * P0.x, t.y, 0.7f * t.z + 0.3f * P0.z, 0.7f * t.w + 0.3f * P0.w};
  Vec4 d = {t.x - P0.x, 0.0f, t.z - P0.z, 0.0f};
  const float len = FSqrt(d.x * d.x + d.z * d.z);
  D = len > 0.0f ? Vec4{20.0f * d.x / len, 0.0f, 20.0f * d.z / len, 0.0f} : Vec4{};
  M4 = Translation(Vec4{G.x, G.y - 0.1f, G.z, 1.0f});
  if (SoloTarget != kSoloNoCharacter) Host::CharacterStartMotion(SoloTarget, 34);
}

int Spell0184Calc() {
  if (!SoloLoadWait(0)) return 0;
  const int32_t c = Counter;
  if (c == kCounterStart) Host::CharacterStartMotion(SoloCaster, 184);
  if (c == kCasterDoneAt) Host::CharacterSetState(SoloCaster, 0);
  if (c >= kBoneFrom) BoneMatrices();
  if (c == kThrowFrom) ThrowStart();
  if (c >= kThrowFrom && c <= kThrowTo) {
    const float t = static_cast<float>(c - kThrowFrom) / 20.0f + 0.1f;
    Mmid = Translation(Vec4{P0.x * (1.0f - t) + G.x * t, (G.y - P0.y) * t * t + P0.y, P0.z * (1.0f - t) + G.z * t, 1.0f});
    if (c == kThrowTo && SoloTarget != kSoloNoCharacter) Host::CharacterStartMotion(SoloTarget, 73);
    HoldAt(Vec4{Mmid.m[12], Mmid.m[13], Mmid.m[14], 1.0f}, (1.0f - t * t) * H - H);
    if (SoloTargetActor != nullptr) Host::ActorAttachMatrix(SoloTargetActor, &Mtt);
  }
  if (c >= kHopFrom && c <= kHopTo) {
    const float u = static_cast<float>(c - kHopFrom) / 20.0f;
    const int32_t angle = static_cast<int32_t>(u * u * 98304.0f);
    const float sine = SineTable[(angle >> 4) & 4095];
    const float s = sine < 0.0f ? -sine : sine;
    Mtt = Mt;
    const float w = (1.0f - u) * (1.0f - u);
    const Vec4& t = TargetPosition;
    const Vec4 at = {t.x * (1.0f - w) + G.x * w, t.y * (1.0f - w) + G.y * w, t.z * (1.0f - w) + G.z * w,
                     t.w * (1.0f - w) + G.w * w};
    MatTranslationSetW(&Mtt, at, at.w);
    Spell0184SpriteBurst(Vec4{D.x + Mtt.m[12], Mtt.m[13], D.z + Mtt.m[14], 1.0f}, 15.0f, (1.0f - u + 0.1f) * 0.2f);
    Mtt.m[13] -= w * s * 10.0f;
    if (c == kHitAt) Host::BattleHit(SoloHandle, -5, 6);
  }
  if (c == kLetGoAt && SoloTargetActor != nullptr) {
    Host::ActorAttachMatrix(SoloTargetActor, nullptr);
    Host::CharacterStartMotion(SoloTarget, 74);
  }
  Spin = static_cast<int16_t>(Spin - 4096);
  return 0;
}

int Spell0184Draw() {
  if (!SoloLoaded()) return 0;
  const int32_t c = Counter;
  if (c == kBoneFrom) {
    Host::SoundPlay(SoloSounds[0], 64, 256);
    Host::SoundPlay(SoloSounds[1], 64, 256);
  }
  if (c == kSecondSounds) {
    Host::SoundPlay(SoloSounds[2], 64, 256);
    Host::SoundPlay(SoloSounds[3], 64, 256);
  }
  if (c >= kBoneFrom) {
    SoloManagerWordsResolve();
    SoloDrawPreamble(SoloStepBuffer);
    StepWith(R[3], M3, 0.8f);
    if (c >= kBoneProgramFrom) StepWith(R[0], MB, 1.0f);
    if (c >= kThrowFrom) StepWith(R[2], Mmid, 1.0f);
    if (c >= kHopFrom) {
      StepWith(R[1], M4, 1.0f);
      Host::MatCopy(WorldViewMatrix, ViewMatrix);
      Spell0184SpritesDraw();
    }
  }
  // Without a target the effect ends at the first frame it may.
  if (c >= kReadyFrom && (SoloTarget == kSoloNoCharacter || Host::CharacterIsReady(SoloTarget) != 0)) {
    Host::CharacterSetState(SoloCaster, 0);
    if (SoloTarget != kSoloNoCharacter) Host::CharacterSetState(SoloTarget, 4);
    Host::EffectReportFinished(SoloHandle);
  }
  ++Counter;
  return 0;
}

int Spell0184End() {
  for (PppHostInstance& r : R) SoloRelease(&r);
  // The sprites' cache entries are given back too.
  for (int32_t i = 0; i < kSprites; ++i) {
    if (SpriteBuilt[i] == 0) continue;
    const uint64_t key = Host::PrimCacheMakeKey(&Sprites[i], 0);
    HostLock lock;
    Host::PrimCacheRelease(key);
    SpriteBuilt[i] = 0;
  }
  return 0;
}

}  // namespace

constinit EffectDescription ThisEffect = {&Resources.package, Resources.table.entry, nullptr, kSoloManagerSize};

EFFECT_OVERLAY_TABLE(MakeOverlayTable(kSoloGroupWithEnd,
                                      {.start = &Spell0184Start,
                                       .end = &Spell0184End,
                                       .calc = &Spell0184Calc,
                                       .draw = &Spell0184Draw},
                                      &InfoBlock));
