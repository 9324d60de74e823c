// Effect 0667's drawing: the draw routine (17 instances, the centre block,
// the screen fades and flashes, the sprites), the draw hook (the eighteenth
// instance, the ribbons and the bolts), and the three pools.
//
// Every primitive-cache call runs under the lock.
#include "effects/spell_0667/spell.h"
#include "frame/frame.h"
#include "frame/host_table.h"
#include "fxlib/matrix_translation.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/ppp_update.h"

// Draws the effect from three fixed pools of records plus eighteen program instances, in two
// passes. The draw routine fetches the camera matrices, steps instances 1 to 17, lays fades and
// flashes over the screen according to the previous state, and draws the sprites. The hook runs
// afterwards with the step state that the draw routine saved, and adds the last instance, the
// ribbons and the bolts. A null frameTable, shape or sprite marks a pool record as free. Cached
// primitives are keyed by record address and a small number, so the release functions must rebuild
// the same keys.
constinit Spell0667SpriteRecord Sprites[kSpell0667Sprites] = {};
constinit Spell0667RibbonRecord Ribbons[kSpell0667Ribbons] = {};
constinit Spell0667BoltRecord Bolts[kSpell0667Bolts] = {};
constinit int32_t BoltCursor = 0;
// The index the bolt cursor wraps to. With 4 here, records 0 to 3 are left out of the cycle after
// the first wrap.
constinit int32_t BoltRestart = 0;
constinit int32_t SavedStepState = 0;

namespace {

alignas(16) constinit int32_t StepTable[64] = {};
// The matrices the sprites hand to the host, one per record, and the words
// holding the handles of the ribbons' blocks.
constinit Mat4 SpriteMatrices[kSpell0667Sprites] = {};
constinit int32_t RibbonBlockHandles[kSpell0667Ribbons] = {};
constinit Mat4 CoreMatrix = {};

// The host's draw parameters of a shape, a bolt segment and the centre block.
struct ShapeParams {
  uint16_t word0;
  uint16_t kind;       // 0x02
  uint32_t colour;     // 0x04
  uint32_t zero[2];    // 0x08
  const Mat4* matrix;  // 0x10
  int32_t stepState;   // 0x14
  uint8_t flag;        // 0x18
  uint8_t pad[3];
  uint32_t last;  // 0x1c
};
// The size holds only with four-byte pointers: with eight-byte ones matrix would still sit at
// 0x10, but the struct would grow to 0x28 and stepState would move.
static_assert(sizeof(ShapeParams) == 0x20);
static_assert(__builtin_offsetof(ShapeParams, matrix) == 0x10);

struct BlockParams {
  int32_t word;      // 12
  uint32_t context;  // DrawContextWord
  int32_t blend;
  const Mat4* matrix;
  uint32_t rest[4];
};

// A ribbon's element: its colour and its matrix.
struct RibbonElement {
  uint32_t colour;
  uint32_t pad[3];
  Mat4 matrix;
};

// The key depends on the owner's address, so the pool records must stay where they are while
// cached. Sprites use id 0, bolts one id per segment.
uint64_t KeyOf(const void* owner, int32_t id) { return Host::PrimCacheMakeKey(const_cast<void*>(owner), id); }

// Bytes 4 to 7 of the shape are a little-endian offset from the shape's start, read byte by byte
// so that alignment does not matter. An offset of 32 takes the blend code from byte 36.
int32_t BlendOf(const uint8_t* shape) {
  uint32_t off = 0;
  for (int i = 0; i < 4; ++i) off |= static_cast<uint32_t>(shape[4 + i]) << (8 * i);
  return Host::PrimBlendBits(shape[off + 4]);
}

// Reads a signed little-endian 16-bit value at any alignment: the bytes 0xfe, 0xff give -2.
int16_t Half(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

uint8_t TopByte(uint32_t colour) { return static_cast<uint8_t>(colour >> 24); }

// Equal scale on the three axes and no rotation: with a point already in view space, as the
// ribbons and bolts pass, the shape squarely faces the viewer.
Mat4 DiagonalAt(float d, const Vec4& at) {
  Mat4 m = {};
  m.m[0] = m.m[5] = m.m[10] = d;
  MatTranslationSetW(&m, at, 1.0f);
  return m;
}

}  // namespace

// Gives the shape of frame 0, the same one Spell0667SpritesDraw finds through the first entry at
// offset 16.
const uint8_t* Spell0667FrameShape(const uint8_t* block) { return block + Half(block + 16); }

// ---------------------------------------------------------------------------
// Screen.

void Spell0667ScreenFade(int32_t k, int32_t n, int32_t r, int32_t g, int32_t b) {
  // Rises linearly and then holds at 128: k = 10 of n = 20 gives 64, which the scale of 1/128
  // below turns into 0.5. Callers run it backwards by passing a falling k.
  const int32_t alpha = k < n ? k * 128 / n : 128;
  const float s = 0.0078125f;
  Host::ScreenFadeRect(static_cast<float>(r) * s, static_cast<float>(g) * s, static_cast<float>(b) * s,
                       static_cast<float>(alpha) * s, Host::PrimBlendBits(0x44));
}

int32_t Spell0667FlashAlpha(int32_t k) {
  if (k >= 19) return -1;
  // Up in steps of 32 to 128 at k = 4, then down over 15 frames: k = 5 gives 119, k = 18 gives 8,
  // and from 19 on the -1 tells the caller to draw nothing.
  return k <= 4 ? k * 128 / 4 : (19 - k) * 128 / 15;
}

void Spell0667ScreenFlash(int32_t k, int32_t r, int32_t g, int32_t b, int32_t code) {
  const int32_t alpha = Spell0667FlashAlpha(k);
  if (alpha < 0) return;
  const float s = 0.0078125f;
  Host::ScreenFadeRect(static_cast<float>(r) * s, static_cast<float>(g) * s, static_cast<float>(b) * s,
                       static_cast<float>(alpha) * s, Host::PrimBlendBits(code));
}

void Spell0667CoreBlockDraw() {
  const uint8_t* manager = reinterpret_cast<const uint8_t*>(&EffectPppManager);
  uint32_t buffer = 0;
  for (int i = 0; i < 4; ++i) buffer |= static_cast<uint32_t>(manager[0x20 + i]) << (8 * i);
  // The manager holds its buffer as a 32-bit address at 0x20; while that is zero there is no block
  // to draw.
  if (buffer == 0) return;
  const uint8_t* block = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(buffer)) + 0x8e0;
  uint32_t record = 0;
  for (int i = 0; i < 4; ++i) record |= static_cast<uint32_t>(block[0x1c + i]) << (8 * i);
  const int32_t blend = record != 0 ? Half(reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(record)) + 0x16) : 0;
  // Only the diagonal and the translation are replaced, so the other elements stay as the base
  // matrix has them. The view matrix comes last because the centre is given in world space.
  Host::MatCopy(&CoreMatrix, static_cast<const Mat4*>(Host::MatBaseGet()));
  CoreMatrix.m[0] = CoreMatrix.m[5] = CoreMatrix.m[10] = 1.0f;
  CoreMatrix.m[12] = Centre.x, CoreMatrix.m[13] = Centre.y + 0.2f, CoreMatrix.m[14] = Centre.z, CoreMatrix.m[15] = 1.0f;
  Host::MatMultiply(&CoreMatrix, ViewMatrix, &CoreMatrix);
  BlockParams p = {12, *DrawContextWord, blend, &CoreMatrix, {}};
  HostLock lock;
  const uint64_t key = KeyOf(reinterpret_cast<void*>(kCentreBlockOwner), 0);
  if (Host::PrimCacheFind(key) != 0) {
    Host::PrimCacheUpdateMesh(key, block, &p);
    Host::PrimCacheDrawBlock(key);
  } else {
    Host::PrimCacheBuildBlock(key, block, &p, Host::PrimBlendBits(blend) | Host::PrimModeBits(nullptr) | 0x40);
  }
}

// ---------------------------------------------------------------------------
// Sprites.

Spell0667SpriteRecord* Spell0667SpriteAlloc() {
  for (Spell0667SpriteRecord& r : Sprites)
    if (r.frameTable == nullptr) return &r;
  return nullptr;
}

void Spell0667SpriteBurst(Spell0667Slot* slot, const uint8_t* frameTable, float spread) {
  // A slot that names no character has no actor to burst from.
  if (slot->motion.character == kNoCharacter) return;
  void* actor = reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(slot->motion.effectWord)));
  const int32_t n = Host::ActorGetBoneCount(actor);
  for (int i = 0; i < 4; ++i) {
    Spell0667SpriteRecord* r = Spell0667SpriteAlloc();
    // A full pool cuts the burst short; the sprites already set up stay.
    if (r == nullptr) return;
    r->mode = 0;
    r->callback = &Spell0667SpriteAnimate;
    r->frameTable = frameTable;
    r->colour = Colour(0x80, 0x80, 0x80, 0x40);
    r->frameTimer = 0;
    r->frameIndex = 0;
    r->size = (Host::RandomFloat() - 1.0f) * spread;
    r->angle = static_cast<int16_t>(Host::RandomInt());
    // The random value less 1 is a fraction of the bone count: 1.25 with 40 bones picks bone 10.
    const int32_t bone = static_cast<int32_t>((Host::RandomFloat() - 1.0f) * static_cast<float>(n));
    Host::ActorGetBonePosition(actor, bone, nullptr, &r->position);
    r->position.w = 1.0f;
  }
}

// Adds 512 to the timer on each call and moves on by at most one frame, carrying the remainder
// over. With a duration of 1280 the timer reads 512, 1024, then 1536, so the third call advances
// and leaves 256. Passing the last frame frees the record.
void Spell0667SpriteAnimate(Spell0667SpriteRecord* r, const uint8_t* entry) {
  r->frameTimer = static_cast<int16_t>(r->frameTimer + 512);
  const int16_t duration = Half(entry + 2);
  if (r->frameTimer < duration) return;
  r->frameIndex += 1;
  r->frameTimer = static_cast<int16_t>(r->frameTimer - duration);
  if (r->frameIndex >= Half(r->frameTable + 6)) r->frameTable = nullptr;
}

// Size and position move by the present growth and velocity before those are changed, so a new
// acceleration shows one frame later. A sprite that shrinks below 0.002 is freed before it moves.
void Spell0667SpriteDrift(Spell0667SpriteRecord* r, const uint8_t*) {
  r->size += r->growth;
  if (r->size < 0.002f) {
    r->frameTable = nullptr;
    return;
  }
  r->growth += r->growthChange;
  r->position.x += r->velocity[0], r->position.y += r->velocity[1], r->position.z += r->velocity[2];
  for (int i = 0; i < 3; ++i) r->velocity[i] += r->acceleration[i];
}

// Only marks the records free; their cache entries stay until Spell0667SpritesRelease, which in
// turn leaves the records alone.
void Spell0667SpritesClear() {
  for (Spell0667SpriteRecord& r : Sprites) r.frameTable = nullptr;
}

void Spell0667SpritesRelease() {
  HostLock lock;
  for (Spell0667SpriteRecord& r : Sprites) Host::PrimCacheRelease(KeyOf(&r, 0));
}

void Spell0667SpritesDraw() {
  Mat4 m;
  Host::MatIdentity(&m);
  for (int i = 0; i < kSpell0667Sprites; ++i) {
    Spell0667SpriteRecord& r = Sprites[i];
    if (r.frameTable == nullptr) continue;
    if (r.mode == 1) {
      m.m[0] = m.m[5] = m.m[10] = r.size;
      MatTranslationSetW(&m, r.position, r.position.w);
    } else {
      Host::MatCopy(&m, static_cast<const Mat4*>(Host::MatFromAngleA(r.angle)));
      for (int row = 0; row < 3; ++row)
        Host::VecScale(reinterpret_cast<Vec4*>(&m.m[4 * row]), reinterpret_cast<const Vec4*>(&m.m[4 * row]), r.size);
      MatTranslationSetW(&m, r.position, r.position.w);
      // Only this branch applies the view matrix; the position of a mode 1 record is used as it
      // stands.
      Host::MatMultiplyAffine(&m, ViewMatrix, &m);
    }
    // The table has a 16-byte header and 8-byte entries, so frame 3 is at offset 40. The entry's
    // first half is the shape's offset from the start of the table.
    const uint8_t* entry = r.frameTable + 16 + 8 * r.frameIndex;
    const uint8_t* shape = r.frameTable + Half(entry);
    // The parameters carry a pointer and m is reused for the next sprite, so each record needs its
    // own lasting copy.
    Host::MatCopy(&SpriteMatrices[i], &m);
    ShapeParams p = {};
    p.kind = 0x80;
    p.colour = r.colour;
    p.matrix = &SpriteMatrices[i];
    p.stepState = *PppStepState;
    {
      HostLock lock;
      const uint64_t key = KeyOf(&r, 0);
      if (Host::PrimCacheFind(key) != 0) {
        Host::PrimCacheUpdateShape(key, shape, &p);
        Host::PrimCacheDraw(key);
      } else {
        Host::PrimCacheBuildShape(key, shape, &p, BlendOf(shape));
      }
    }
    // The callback comes last because it may free the record or change its frame, and it runs
    // after the lock's scope has closed. During a pause the sprites are still drawn but do not
    // advance.
    if (*HostPauseFlag == 0) r.callback(&r, entry);
  }
}

// ---------------------------------------------------------------------------
// Ribbons.

void Spell0667RibbonCreate(Spell0667RibbonRecord* r, const Vec4* points, int32_t n, int32_t length, int32_t mode,
                           int32_t reversed, const uint8_t* block, float width, float widthStep, float widthStepChange,
                           uint32_t colour, uint32_t colourStep, int32_t elementsPerStep) {
  r->shape = Spell0667FrameShape(block);
  r->pointCount = static_cast<uint8_t>(n);
  r->elementsPerStep = static_cast<uint8_t>(elementsPerStep);
  r->mode = static_cast<uint8_t>(mode);
  r->length = static_cast<int16_t>(length);
  r->timer = 0;
  r->colour = colour;
  r->colourStep = colourStep;
  r->width = width;
  r->widthStep = widthStep;
  r->widthStepChange = widthStepChange;
  r->parameterStep = 0.005f;
  // The points are copied, so the caller's array need not outlive the call; with n = 4 and
  // reversed set, the order is 3, 2, 1, 0. The coefficients are worked out from this copy at the
  // end, so they follow the reversed order.
  for (int32_t i = 0; i < n; ++i) r->points[i] = points[reversed != 0 ? n - 1 - i : i];
  // This needs r to be an element of Ribbons, since the index picks the handle word.
  const int index = static_cast<int>(r - Ribbons);
  {
    HostLock lock;
    const uint64_t key = KeyOf(r, 0);
    // A record used before may still have a list under this key, which has to go before a new one
    // is built.
    if (Host::PrimCacheFind(key) != 0) Host::PrimCacheRelease(key);
    const int32_t blend = BlendOf(r->shape);
    RibbonBlockHandles[index] = Host::HandleFromAddress(const_cast<uint8_t*>(block));
    Host::PrimCacheBuildList(key, &RibbonBlockHandles[index], kSpell0667RibbonElements, blend);
  }
  Host::MatrixTableSetup(reinterpret_cast<Mat4*>(r->coefficients), r->points, n);
}

// The search starts at 3, so records 0 to 2 are never handed out here and cannot be taken by a
// caller that wants any free ribbon.
Spell0667RibbonRecord* Spell0667RibbonAlloc() {
  for (int i = 3; i < kSpell0667Ribbons; ++i)
    if (Ribbons[i].shape == nullptr) return &Ribbons[i];
  return nullptr;
}

void Spell0667RibbonsClear() {
  for (Spell0667RibbonRecord& r : Ribbons) {
    r.shape = nullptr;
    r.elementCount = 0;
  }
}

void Spell0667RibbonsRelease() {
  HostLock lock;
  for (Spell0667RibbonRecord& r : Ribbons) {
    if (r.elementCount < 0) continue;
    for (int32_t k = 0; k <= r.elementCount; ++k) Host::PrimCacheRelease(KeyOf(&r, k));
  }
}

void Spell0667RibbonsDraw() {
  for (Spell0667RibbonRecord& r : Ribbons) {
    if (r.shape == nullptr) continue;
    HostLock lock;
    const uint64_t key = KeyOf(&r, 0);
    if (const int32_t entry = Host::PrimCacheFind(key)) {
      const int32_t size = Half(r.shape + 2);
      if (Host::PrimCacheCheckSize(entry, 0, size * 256, 3 * size * 128) == 0) return;
      Host::PrimCacheDiscard(key);
    }
    const float length = static_cast<float>(r.length);
    // The head lies at timer / length along the curve and the loop walks back towards 0. In mode 0
    // with 4 elements per step and a length of 60, dt is 1/240, so four elements cover one tick of
    // the timer.
    float t = static_cast<float>(r.timer) / length;
    int32_t e = 0;
    float w = r.width, dw = r.widthStep;
    uint32_t col = r.colour;
    int32_t counter = r.elementsPerStep;
    const float dt = r.mode == 0 ? 1.0f / (static_cast<float>(r.elementsPerStep) * length) : r.parameterStep;
    for (;;) {
      // The literal rounds to 1.0 as a float, so t = 1 is still drawn. Points past the end are
      // skipped, yet they still use up colour and width, which lets the tail run out after the
      // head has arrived.
      if (t <= 0.9999999999f && e < kSpell0667RibbonElements) {
        Vec4 p, v;
        Host::MatrixTableApply(&p, t, r.points, reinterpret_cast<const Mat4*>(r.coefficients), r.pointCount);
        Host::VecTransformPoint(&v, ViewMatrix, &p);
        RibbonElement element = {col, {}, DiagonalAt(w, v)};
        Host::PrimCacheWriteElement(key, r.shape, &element);
        e += 1;
        if (e > r.elementCount) r.elementCount = e;
      }
      t -= dt;
      if (t < 0.0f) break;
      if (r.mode == 0) {
        if (--counter != 0) continue;
        counter = r.elementsPerStep;
        // The whole packed colour is subtracted at once, and the fade ends only if the top byte
        // lands on 0: 0x80 less 0x08 a step does so after 16 steps, while a step that jumps past 0
        // wraps to a high value.
        col -= r.colourStep;
        if (TopByte(col) == 0) break;
        // In this mode the width only ever shrinks; a zero or positive step leaves it alone.
        if (dw < 0.0f) {
          w += dw;
          if (w <= 0.0f) break;
          dw += r.widthStepChange;
        }
      } else {
        col -= r.colourStep;
        if (TopByte(col) == 0) break;
        w += dw;
        dw += r.widthStepChange;
      }
    }
    // No element was written, so the tail has faded out before reaching the curve's end and the
    // record is freed. With a length of 60, a timer of 90 and a fade of 16 ticks, t stops near
    // 1.23.
    if (e == 0) r.shape = nullptr;
    Host::PrimCacheDrawBlock(key);
  }
}

// ---------------------------------------------------------------------------
// Bolts.

Spell0667BoltRecord* Spell0667BoltTake() {
  Spell0667BoltRecord* r = &Bolts[BoltCursor];
  BoltCursor += 1;
  if (BoltCursor >= kSpell0667Bolts) BoltCursor = BoltRestart;
  return r;
}

// Zeroing keyCount also shortens the range of Spell0667BoltsRelease to key 0, so a release meant
// to drop every segment has to run before this.
void Spell0667BoltsClear() {
  for (Spell0667BoltRecord& r : Bolts) {
    r.sprite = nullptr;
    r.keyCount = 0;
  }
}

void Spell0667BoltsRelease() {
  HostLock lock;
  for (Spell0667BoltRecord& r : Bolts) {
    if (r.keyCount < 0) continue;
    for (int32_t k = 0; k <= r.keyCount; ++k) Host::PrimCacheRelease(KeyOf(&r, k));
  }
}

void Spell0667BoltsDraw() {
  bool first = true;
  for (Spell0667BoltRecord& r : Bolts) {
    if (r.sprite == nullptr) continue;
    if (first) {
      Host::ViewReset(0);
      first = false;
    }
    // Segments are spaced evenly from endB to endA and move along as the timer grows, wrapping
    // past 1. With timer 10, life 20 and 4 segments, g is 0.5, 0.75, 1.0 and then 0.25. The life
    // must not be 0.
    float g = static_cast<float>(r.timer) / static_cast<float>(r.life);
    for (int32_t k = 0; k < r.segments; ++k) {
      const Vec4 p = {r.endB.x + (r.endA.x - r.endB.x) * g, r.endB.y + (r.endA.y - r.endB.y) * g,
                      r.endB.z + (r.endA.z - r.endB.z) * g, 1.0f};
      Vec4 v;
      Host::VecTransformPoint(&v, ViewMatrix, &p);
      const Mat4 m = DiagonalAt(r.width, v);
      ShapeParams params = {};
      params.kind = 4;
      params.colour = r.colour;
      params.matrix = &m;
      HostLock lock;
      const uint64_t key = KeyOf(&r, k);
      if (Host::PrimCacheFind(key) != 0) {
        Host::PrimCacheUpdateShape(key, r.sprite, &params);
        Host::PrimCacheDrawBlock(key);
      } else {
        Host::PrimCacheBuildShapeAlt(key, r.sprite, &params, BlendOf(r.sprite));
      }
      // Keeps the highest segment count so far, so that keys from a longer earlier bolt are still
      // released.
      if (k + 1 > r.keyCount) r.keyCount = k + 1;
      g += 1.0f / static_cast<float>(r.segments);
      if (g > 1.0f) g -= 1.0f;
    }
  }
}

// ---------------------------------------------------------------------------
// The draw routine and the hook.

int SelfContainedDraw() {
  if (Spell0667Loaded == 0 || ProgramsBound == 0) return 0;
  Host::CameraGetProjectionMatrix(ProjectionMatrix);
  Host::CameraGetViewMatrix(ViewMatrix);
  PppMakeCurrent(&EffectPppManager);
  if (Instances[2].hostState.active != 0) {
    Host::ViewReset(0);
    Spell0667CoreBlockDraw();
  }
  *PppStepState = static_cast<int32_t>(reinterpret_cast<uintptr_t>(StepTable));
  for (int k = 1; k <= 17; ++k) PppSoloStep(&Instances[k]);
  if (Instances[2].hostState.active != 0) Host::DrawSetPass(1);

  // PreviousState is the state as of the last unpaused draw, and the counter is read from that
  // state's entry, so the overlays keep to it even if State has changed since.
  const int32_t c = StateFlags[PreviousState].counter;
  switch (PreviousState) {
    case 1: {
      const int32_t e = Instances[2].hostState.length >> 12;
      const int32_t t = Instances[2].hostState.progress >> 12;
      // Length and progress carry 12 fraction bits. The fade starts 65 frames before the end: with
      // a length of 300 and progress of 245, k is 10 and the black is at half strength.
      const int32_t k = t - (e - 65);
      if (k > 0) Spell0667ScreenFade(k, 20, 0, 0, 0);
      break;
    }
    case 3:
      if (c < 40) Spell0667ScreenFade(40 - c, 40, 0, 0, 0);
      break;
    case 16:
      if (c > 20) Spell0667ScreenFlash(c - 20, 0x40, 0x40, 0x40, 0x48);
      // The first flash is over by c = 39, so these two calls never draw in the same frame.
      if (c > 274) Spell0667ScreenFlash(c - 274, 0x40, 0x40, 0x40, 0x48);
      break;
    case 21:
      if (c > 55) Spell0667ScreenFlash(c - 55, 0xff, 0xff, 0xff, 0x44);
      // The white reaches full strength at c = 205, and state 23 below starts from full white and
      // clears over 30 frames.
      if (c > 145 && c <= 205) Spell0667ScreenFade(c - 145, 60, 0xff, 0xff, 0xff);
      break;
    case 23:
      if (c < 30) Spell0667ScreenFade(30 - c, 30, 0xff, 0xff, 0xff);
      break;
    default:
      break;
  }
  Spell0667SpritesDraw();
  if (*HostPauseFlag == 0) PreviousState = State;
  // Saved after the sprites, which also read the step state; the hook puts it back before stepping
  // instance 18.
  SavedStepState = *PppStepState;
  return 0;
}

void Spell0667DrawHook() {
  *PppStepState = SavedStepState;
  PppSoloStep(&Instances[18]);
  // A missing flag counts as clear. When it is set, only the ribbons and bolts are left out; the
  // instance above has already stepped.
  if (DrawCallbackFlag == nullptr || *DrawCallbackFlag == 0) {
    Spell0667RibbonsDraw();
    Spell0667BoltsDraw();
  }
}
