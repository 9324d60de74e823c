/*
 * Each draw call stores the shot's new position in the trail's ring, then walks back from it over
 * the recorded segments. Every place the walk yields becomes a view-space matrix, which feeds a
 * sprite and a billboard record unless its colour has faded out. The projection copy and the
 * billboard record are shared by all trails, so the fields common to a call are refilled before
 * its loop and the others for each sprite. Release is a separate pass that rebuilds the same
 * sprite keys.
 */
#include "effects/spell_0271/trail.h"

#include "frame/frame.h"
#include "frame/host_table.h"
#include "fxlib/sprites.h"

namespace {

struct Spell0271BillboardRecord {
  Vec4 viewPosition;       // 0x00
  float frame[4];          // 0x10 136, 120, 128, 128
  int32_t projection;      // 0x20
  int32_t scratch;         // 0x24
  int32_t projection2;     // 0x28
  uint32_t unused;         // 0x2c
  Vec4 viewAxis;           // 0x30
  uint32_t mode;           // 0x40
  uint32_t two;            // 0x44
  uint32_t surface[4];     // 0x48
  float width, height;     // 0x58
  int32_t id;              // 0x60
};
// The last field ends at 0x60 + 4 = 100 bytes. A Vec4 aligned to 16 would pad the record to 112
// and fail here.
static_assert(sizeof(Spell0271BillboardRecord) == 100);
static_assert(__builtin_offsetof(Spell0271BillboardRecord, mode) == 0x40);
static_assert(__builtin_offsetof(Spell0271BillboardRecord, id) == 0x60);

constexpr uint32_t kSurfaceWords[] = {0x48, 0x4c, 0x38, 0x3c};
constexpr int32_t kIdBase = 160000;

constinit Mat4 ProjectionCopy = {};
constinit Spell0271BillboardRecord Billboard = {};

uint32_t SurfaceWord(uint32_t offset) {
  uint32_t w;
  __builtin_memcpy(&w, ScreenSurfaceRecord + offset, 4);
  return w;
}

// The fields that hold for a whole call.
void BillboardBegin(const Mat4& view) {
  Billboard.frame[0] = 136.0f;
  Billboard.frame[1] = 120.0f;
  Billboard.frame[2] = 128.0f;
  Billboard.frame[3] = 128.0f;
  Billboard.projection = Host::HandleFromAddress(&ProjectionCopy);
  Billboard.projection2 = Host::HandleFromAddress(&ProjectionCopy);
  Billboard.unused = 0;
  Mat4 turn = view;
  // With w at 1 the view's translation would be added to the axis, so it is cleared and only the
  // direction remains.
  turn.m[12] = turn.m[13] = turn.m[14] = 0.0f;
  const Vec4 ahead = {0.0f, 0.0f, 1.0f, 1.0f};
  Host::VecTransform(&Billboard.viewAxis, &turn, &ahead);
  Billboard.viewAxis.w = 0.0f;
  int32_t state = 0;
  Host::DisplayGetBufferState(&state);
  Billboard.mode = 0xa8020000u | ((state & 1) != 0 ? 0xd00u : 0u);
  Billboard.two = 2;
  for (int i = 0; i < 4; ++i) Billboard.surface[i] = SurfaceWord(kSurfaceWords[i]);
}

}  // namespace

void Spell0271TrailDraw(SpriteTrail* t, const Mat4* scale, const Vec4* position) {
  SpriteDrawParams& params = EffectSpriteParams;
  Host::CameraGetProjectionMatrix(&ProjectionCopy);
  Mat4 view, m;
  Host::CameraGetViewMatrix(&view);
  BillboardBegin(view);
  params.matrix = &m;
  params.depthMatrix = nullptr;

  TrailWalk walk = TrailWalkFrom(SpriteTrailPush(t, position));
  SpriteAnimStep(&t->sprite);

  uint32_t rnd = static_cast<uint32_t>(t->seed);
  const int32_t count = t->spriteCount;
  for (int32_t j = 0; j < count; ++j) {
    const TrailStep step = TrailWalkStep(&walk, t->slots, t->slotFlags, false);
    if (step == TrailStep::kEnd) return;
    // A segment of no length uses up this sprite number.
    if (step == TrailStep::kSkip) continue;
    rnd = SpriteTrailSeedStep(rnd);
    const float size = SpriteTrailShade(t, j, count, params.color);
    // The point along the segment is added here, not through the host's
    // vector routine as TrailWalkPoint does.
    Vec4 q = walk.start;
    // Also keeps a zero length out of the division. With spacing 1.5, along 1.5 and length 3, k is
    // 0.5, the segment's middle, and along moves on to 3.
    if (walk.along < walk.length) {
      const float k = walk.along / walk.length;
      const Vec4& a = walk.start;
      const Vec4& d = walk.span;
      q = Vec4{a.x + k * d.x, a.y + k * d.y, a.z + k * d.z, a.w + k * d.w};
      walk.along += t->spacing;
    }
    Host::MatIdentity(&m);
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) m.m[4 * row + col] = scale->m[4 * row + col] * size;
    Host::MatRotateZ(&m, &m, SpriteTrailRoll(rnd));
    // Written after the roll, so the roll turns the sprite about its own centre and leaves its
    // position alone.
    Host::VecTransform(reinterpret_cast<Vec4*>(&m.m[12]), &view, &q);
    Billboard.viewPosition = *reinterpret_cast<const Vec4*>(&m.m[12]);
    // Tested only after the walk and the random value have advanced, so an invisible sprite does
    // not shift those behind it.
    if (params.color[3] == 0) continue;

    const uint8_t* resource = static_cast<const uint8_t*>(Host::HandleResolve(t->sprite.handle));
    const int32_t n = resource != nullptr ? reinterpret_cast<const SpriteResourceHead*>(resource)->frameCount : 0;
    // An unresolved resource counts as zero frames: the sprite is left out, but the billboard is
    // still pushed.
    if (n > 0) SpriteDraw(&t->sprite, SpriteTrailFrame(t, resource, n, rnd), &params, t->writeIndex * 65536 + j);
    Billboard.scratch = Host::HandleFromAddress(static_cast<uint8_t*>(EffectSpriteWorkBuffer) + 16);
    Billboard.width = 1.5f * size;
    Billboard.height = 1.5f * size;
    // A number passed as an address, not a real pointer: write index 2 and sprite 3 give 160002 *
    // 256 + 3 = 40960515.
    Billboard.id = Host::HandleFromAddress(
        reinterpret_cast<void*>(static_cast<uintptr_t>((t->writeIndex + kIdBase) * 256 + j)));
    HostLock lock;
    Host::RecordPush(&Billboard);
    Host::RecordPop(&Billboard);
  }
}

// Goes through all 32 * 16 = 512 keys, drawn or not. The key formula must stay equal to the one in
// the draw loop, and a trail must not exceed 16 sprites, or some keys are missed.
void Spell0271TrailRelease(int32_t texture) {
  void* model = Host::HandleResolve(texture);
  for (int32_t row = 0; row < kSpell0271TrailKeyRows; ++row)
    for (int32_t j = 0; j < kSpell0271TrailSprites; ++j) SpritePrimRelease(model, row * 65536 + j);
}
