// The four bone trails: each keeps the last 128 positions of a caster bone
// and lays sprites along that path at a fixed spacing, blended in colour and
// size from the bone to the tail.
#include "effects/families/bone_trail/bone_trail.h"

#include "frame/fmath.h"
#include "frame/host_table.h"
#include "fxlib/battle_context.h"
#include "fxlib/matrix_translation.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/sprites.h"

namespace {

// Records four caster bones each frame and draws a ribbon of sprites back along each one's path.
// BoneTrailsReset must run first to set the sprite states and empty the point rings.
// BoneTrailsTask then reads each bone, lowers the head alpha when trailHold is 0 and hands the
// point to BoneTrailRibbonDraw, which stores it and walks from the newest point to older ones.
constexpr int32_t kBones[kBoneTrails] = {173, 153, 246, 217};
constexpr int32_t kTrailLength = 150;

// The ribbon being drawn: the upper half of its sprites' cache ids.
constinit int32_t Ribbon = 0;

int32_t SpriteSource() {
  return PppManagerSpriteItem(8);
}

}  // namespace

void BoneTrailsReset(float spacing) {
  const int32_t source = SpriteSource();
  for (BoneTrailRecord& t : Work->trails) {
    t.sprite = SpriteAnimState{source, 1, -1, kSpriteTimerStep};
    const uint8_t head[4] = {128, 128, 128, 24};
    for (int i = 0; i < 4; ++i) t.headColor[i] = head[i], t.tailColor[i] = 0;
    t.startScale = t.endScale = 1.0f;
    t.spacing = spacing;
    t.writeIndex = 0;
    t.length = kTrailLength;
    // Cleared flags end the walk at points not yet written, so a new trail is never joined to the
    // old path.
    for (uint8_t& f : t.pointFlags) f = 0;
  }
}

void BoneTrailsTask(TaskNode*) {
  Mat4 basis = {};
  basis.m[0] = basis.m[5] = basis.m[10] = 0.3f;
  basis.m[15] = 1.0f;
  for (int k = 0; k < kBoneTrails; ++k) {
    Ribbon = k;
    Vec4 p;
    Host::ActorGetBonePosition(Battle.casterObject, kBones[k], nullptr, &p);
    p.w = 1.0f;
    BoneTrailRecord& t = Work->trails[k];
    // Stopping at 0 keeps the byte from wrapping round to 255.
    if (Work->trailHold == 0) t.headColor[3] = t.headColor[3] <= 1 ? 0 : static_cast<uint8_t>(t.headColor[3] - 1);
    BoneTrailRibbonDraw(&t, &basis, &p);
  }
}

void BoneTrailRibbonDraw(BoneTrailRecord* r, const Mat4* basis, const Vec4* bone) {
  Mat4 view;
  Host::CameraGetViewMatrix(&view);
  const SpriteFrameEntry* frame = SpriteAnimStep(&r->sprite);
  Mat4 s;
  TrailDrawRecord.depthMatrix = nullptr;
  TrailDrawRecord.matrix = &s;
  int32_t cur = r->writeIndex;
  r->points[cur] = *bone;
  r->pointFlags[cur] = 1;
  r->writeIndex = cur + 1 < kBoneTrailPoints ? cur + 1 : 0;
  float acc = 0.0f, seg = 0.0f;
  int32_t budget = kBoneTrailPoints;
  Vec4 a = {}, d = {};
  for (int32_t i = 0; i < r->length; ++i) {
    // acc is the distance gone into the current segment and seg its length. With spacing 4 and a
    // segment of 10, sprites fall at 0, 4 and 8; acc is then 12, and the next segment starts 2 in.
    if (acc >= seg) {
      const int32_t prev = cur - 1 < 0 ? kBoneTrailPoints - 1 : cur - 1;
      acc -= seg;
      if (r->pointFlags[prev] == 0) return;
      a = r->points[cur];
      Host::VecSub(&d, &r->points[prev], &a);
      seg = FSqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      cur = prev;
      // 128 points make 127 segments; the 128th would join the oldest point to the newest.
      if (--budget == 0) return;
      // A bone that stood still gives no sprite, but the pass still uses up one step of the colour
      // blend.
      if (seg == 0.0f) continue;
    }
    uint8_t color[4];
    for (int c = 0; c < 4; ++c)
      color[c] = static_cast<uint8_t>((r->headColor[c] * (r->length - i) + r->tailColor[c] * i) / r->length);
    Vec4 q;
    // The distance left over is longer than this whole segment, so the sprite sits at its start
    // and the next pass takes the segment off acc.
    if (acc >= seg) {
      q = a;
    } else {
      const float f = acc / seg;
      Vec4 part = {d.x * f, d.y * f, d.z * f, d.w * f};
      Host::VecAdd(&q, &a, &part);
      acc += r->spacing;
    }
    q.w = 1.0f;
    const float u = static_cast<float>(i + 1) / static_cast<float>(r->length);
    const float size = (1.0f - u) * r->startScale + u * r->endScale;
    Host::MatIdentity(&s);
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) s.m[4 * row + col] = basis->m[4 * row + col] * size;
    Vec4 at;
    // Only the position goes through the view matrix, not the basis, so the sprites keep facing
    // the camera.
    Host::VecTransform(&at, &view, &q);
    MatTranslationSet(&s, at);
    for (int c = 0; c < 4; ++c) TrailDrawRecord.color[c] = color[c];
    // A head alpha of 24 rounds down to 0 from i = 144 on, so those sprites are skipped.
    if (color[3] != 0) SpriteDraw(&r->sprite, frame, &TrailDrawRecord, Ribbon * 65536 + i);
  }
}
