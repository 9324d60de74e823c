// Effect 0511: the natives and hooks of its main script, the trail task.
#include "effects/spell_0511/spell.h"

#include "frame/frame.h"
#include "frame/host_table.h"
#include "fxlib/actor_utils.h"
#include "fxlib/battle_context.h"
#include "fxlib/particle_pool.h"
#include "fxlib/ppp_instances.h"
#include "fxlib/standard_frame.h"

namespace {

// Area is null until Spell0511OnLoaded points it at the static work area, so nothing that calls
// W() may run before that.
Spell0511WorkArea& W() { return *Area; }
float Rnd(float r) { return Host::RandomFloatScaled(r); }

constexpr float kQuarterPi = 0.785398163f;

// R(x, y, z): the point turned by the facing about y (after a turn of 0
// about x).
Vec4 R(float x, float y, float z) {
  // The matrix turns and never moves, so the result is an offset in the first target's frame,
  // whose facing was stored at set-up. AtGather adds the gathering point to make it a position.
  Mat4 m;
  Host::MatIdentity(&m);
  Host::MatRotateX(&m, &m, 0.0f);
  Host::MatRotateY(&m, &m, W().facing);
  const Vec4 v = {x, y, z, 1.0f};
  Vec4 out;
  Host::VecTransform(&out, &m, &v);
  return out;
}

// The gathering point plus R(x, y, z), w 1.0.
Vec4 AtGather(float x, float y, float z) {
  const Vec4 o = R(x, y, z);
  return Vec4{W().gather.x + o.x, W().gather.y + o.y, W().gather.z + o.z, 1.0f};
}

// Program `program` in its slot at `at` with y + dy, turned by the facing
// unless told otherwise.
PppInstance* StartAt(int slot, float scale, int32_t program, int32_t delay, const Vec4& at, float dy) {
  // The instance is returned so that a caller can replace these defaults, as the ring and the trio
  // do with the angle. Such changes must come after this call, which writes translation and
  // angles.y itself.
  PppInstance* p = PppInstanceCreate(&W().slots[slot], scale, program, delay);
  p->translation = Vec4{at.x, at.y + dy, at.z, 1.0f};
  p->angles.y = W().facing;
  return p;
}

void Drop(int slot) { PppInstanceDrop(&EffectPppManager, &W().slots[slot]); }

void Flash(int record, const RgbaFadeRecord& fade) { RgbaFadeTaskStart(&W().flashes[record], fade); }

void FadeTo(int record, int32_t frames, float from, float to, int32_t delay) {
  ColorFadeStartFloor(&W().colorFades[record], frames, from, to, delay, 0.008f);
}

// The point 14 of the first target's attachment 0.
void FirstTargetPoint(Vec4* out) {
  void* attachment = Host::CharacterGetAttachment(BattleContextActorIndex(0), 0);
  Host::ActorGetPointPosition(attachment, 14, out);
  out->w = 1.0f;
}

void Spell0511ViewResetCallback(PppInstance*) { Host::ViewReset(0); }

void Spell0511TargetPointCallback(PppInstance* p) { FirstTargetPoint(&p->translation); }

// The trail's sparks: `sprite` of the handle list, or the main package's
// kind-9 item 0 when `item` is set.
void TrailSpark(const Vec4& q, bool item, int32_t life) {
  // When StageEmit returns null the spark is dropped, and the trail carries on without it.
  ParticleRecord* r = StageEmit(2);
  if (r == nullptr) return;
  if (item) r->anim.handle = static_cast<int32_t>(reinterpret_cast<uintptr_t>(Host::ResourceGetItem(MainPackage511, 9, 0)));
  const float px = Rnd(1.0f);
  const float py = Rnd(1.0f);
  const float pz = Rnd(1.0f);
  r->position = Vec4{q.x + px, q.y + py, q.z + pz, 1.0f};
  // The velocity parts are kept in locals because the acceleration is derived from them. The x and
  // z parts are slowed by a hundredth of the starting speed, while y is sped up by the same share.
  const float vx = Rnd(0.1f);
  const float vy = Rnd(0.05f) + 0.2f;
  const float vz = Rnd(0.1f);
  StageSetVec3(r->velocity, vx, vy, vz);
  r->spin = 0.0f;
  StageSetVec3(r->acceleration, -0.01f * vx, 0.01f * vy, -0.01f * vz);
  r->baseScale = (Rnd(0.2f) + 1.0f) * 0.015f;
  r->colorFrames = 0;
  r->lifetime = life;
}

void Spell0511TrailTask(TaskNode* node) {
  Spell0511WorkArea& w = W();
  // The trail keeps its full length for 40 runs, then loses 8 sprites a run. From 320 that gives
  // 39 shorter draws, down to 8, and the next run frees the task before drawing. Testing before
  // subtracting keeps the count from reaching 0.
  if (w.trailCountdown > 0) {
    w.trailCountdown -= 1;
  } else {
    if (w.trail.spriteCount <= 8) {
      TaskFree(node);
      return;
    }
    w.trail.spriteCount -= 8;
  }
  Vec4 q;
  FirstTargetPoint(&q);
  const Mat4 scale = TrailScaleMatrix(0.04f);
  TrailRibbonDraw(&w.trail, &scale, &q);
  // Counting from 75, the first pair of sparks comes on 75 runs. The second pair needs more than 8
  // left after the decrement, so it stops after 66 runs (74 down to 9). Both end before the ribbon
  // does, on run 80.
  if (w.spawnCountdown > 0) {
    w.spawnCountdown -= 1;
    for (int k = 0; k < 2; ++k) TrailSpark(q, false, 17);
    if (w.spawnCountdown > 8)
      for (int k = 0; k < 2; ++k) TrailSpark(q, true, 28);
  }
}

// A turn: the actor's program after 6 frames (the colour factors first
// dropped to 0.34 in one frame when `dim`), the grey flash, the zoom of
// `zoom` and the colour factors back up from 0.34 over 20 frames after 10.
void Turn(int slot, float scale, int actor, float dy, int zoom, bool dim) {
  // The slot number is also the program number, so slots 1, 2 and 3 run programs 1, 2 and 3.
  StartAt(slot, scale, slot, 6, W().actors[actor].position, dy);
  // The first turn passes false because Spell0511GroundProgramStart already left the factors at
  // 0.34. Each turn ends by raising them to 1.0, so the next two must drop them again before the
  // rise, which starts at 0.34.
  if (dim) FadeTo(0, 1, 1.0f, 0.34f, 0);
  Flash(0, RgbaFadeRecord{{128, 128, 128, 128}, {0, 0, 0, 0}, 10, 10, 10, 0, 0x48, {}});
  // Toward camera track 0's target: grey at half alpha, 50 frames.
  ScreenZoomTrackStart(&W().zooms[zoom], 64, {0.02f, 0.01f, 0.0f}, 0, 50);
  FadeTo(1, 20, 0.34f, 1.0f, 10);
}

void FlashPair(int32_t second_frames) {
  // The two fades meet at the same white with alpha 128, the second starting from 21 against the
  // 20 frames of the first. The timeline waits 21 frames from either flash to its scene change
  // (170 to 191, 421 to 442), so the change falls under the white.
  Flash(0, RgbaFadeRecord{{0, 0, 0, 0}, {255, 255, 255, 128}, 0, 20, 20, 0, 0x48, {}});
  W().flashes[0].fade.hold = 1;
  Flash(1, RgbaFadeRecord{{255, 255, 255, 128}, {0, 0, 0, 0}, 21, second_frames, second_frames, 0, 0x48, {}});
}

}  // namespace

int Spell0511ExtraLoad(ScriptContext*) {
  for (int32_t id : kSpell0511ExtraIds) {
    Host::ExtraResourceLoad(id);
    Host::ExtraResourceLoadPart(id, 1);
  }
  return 0;
}

int Spell0511OpeningBright(ScriptContext*) {
  FadeTo(0, 30, 1.0f, 1.2f, 0);
  return 0;
}

int Spell0511OrbStart(ScriptContext*) {
  // Program 12 keeps this starting scale until frame 146, when the grow hook begins to overwrite
  // it.
  PppInstance* p = StartAt(12, 0.004807692f, 12, 0, W().gather, -10.0f);
  p->updateCallback = &Spell0511ViewResetCallback;
  W().orbCountdown = 40;
  return 0;
}

int Spell0511OrbGrowStep(ScriptContext*) {
  Spell0511WorkArea& w = W();
  if (w.orbCountdown > 0) w.orbCountdown -= 1;
  // c falls from 1 to 0, blending the scale from 0.0055 to 0.0165. On the first step 39 of 40 are
  // left, so c is 0.975 and s is 0.005775. Once the countdown is 0 the hook keeps writing 0.0165.
  const float c = static_cast<float>(w.orbCountdown) / 40.0f;
  const float s = (1.0f - c) * 0.0165f + c * 0.0055f;
  w.slots[12].scale = Vec4{s, s, s, s};
  return 0;
}

int Spell0511FlashLong(ScriptContext*) {
  FlashPair(60);
  return 0;
}

int Spell0511FlashShort(ScriptContext*) {
  FlashPair(30);
  return 0;
}

int Spell0511SkyProgramStart(ScriptContext*) {
  StartAt(11, 0.008f, 11, 0, W().gather, -5000.0f);
  return 0;
}

int Spell0511DescendStart(ScriptContext*) {
  // Clearing the callback ends the ViewReset call that program 12 has made on its updates since
  // the orb started.
  W().slots[12].updateCallback = nullptr;
  // Program 11 was started 5000 units away in y and is brought to the gathering point here.
  W().slots[11].translation = W().gather;
  uint32_t ambient[4] = {64, 80, 128, 128};
  Host::AmbientColorSet(ambient);
  return 0;
}

int Spell0511GroundProgramStart(ScriptContext*) {
  Drop(11);
  StartAt(10, 0.008f, 10, 0, W().gather, -100.0f);
  // The colour parts return to the saved state, undoing the tint of Spell0511DescendStart.
  uint32_t ambient[4] = {SavedRenderState.ambient[0], SavedRenderState.ambient[1], SavedRenderState.ambient[2], 128};
  Host::AmbientColorSet(ambient);
  FadeTo(1, 30, 0.0f, 0.34f, 0);
  return 0;
}

int Spell0511RingProgramStart(ScriptContext*) {
  Drop(10);
  PppInstance* p = StartAt(9, 0.0078125f, 9, 0, W().gather, -0.5f + AdjustA);
  // This replaces the facing set by StartAt with the opposite direction.
  p->angles.y = WrapAngleOnce(W().facing + kPi);
  p->offset = Vec4{0.0f, 0.0f, -5.0f, 1.0f};
  return 0;
}

int Spell0511TrioStart(ScriptContext*) {
  const struct {
    int slot;
    float x, z, turn;
  } trio[3] = {{8, -16.5f, -0.8f, -kQuarterPi}, {7, 0.0f, 15.5f, 0.0f}, {6, 16.5f, -0.8f, kQuarterPi}};
  for (int k = 0; k < 3; ++k) {
    const Vec4 at = AtGather(trio[k].x, 0.0f, trio[k].z);
    PppInstance* p = StartAt(trio[k].slot, 0.012f, trio[k].slot, 0, at, -0.5f + AdjustA);
    p->angles.y = WrapAngleOnce(W().facing + trio[k].turn);
    // The position is stored without the height change given to the program. Spell0511ExtrasCreate
    // and the later programs read it, so the trio must be placed first.
    W().actors[1 + k].position = at;
  }
  return 0;
}

int Spell0511ExtrasCreate(ScriptContext*) {
  for (int k = 0; k < kSpell0511Extras; ++k) {
    const int32_t id = kSpell0511ExtraIds[k];
    void* object = Host::ObjectCreate(id);
    Host::ExtraResourceBindPart(id, 1);
    const int character = kSpell0511ExtraCharacter + k;
    // The objects must be entered in the battle tables before the second loop, which looks actors
    // up by position.
    Battle.targetIndices[3 + k] = static_cast<uint8_t>(character);
    Battle.actorObjects[character] = object;
    Host::ActorSetHostDriven(object, 0);
  }
  Battle.targetCount += kSpell0511Extras;
  for (int k = 0; k < kSpell0511Extras; ++k) {
    const int actor = 4 + k;
    Spell0511Actor& a = W().actors[actor];
    ActorMatrixSaveAt(kSpell0511Positions[actor], &W().matrices[actor]);
    a.rotation = W().actors[1 + k].rotation;
    a.position = W().actors[1 + k].position;
    a.position.y -= 1.0f;
    Spell0511ActorFrame(actor);
    Mat4& m = W().matrices[actor];
    // The extras start with a zero 3x3 part, matching the first moment of the growth. The uniform
    // scale is kept at 0.0001 instead of 0.
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) m.m[4 * row + col] *= 0.0f;
    Host::ActorSetUniformScale(BattleContextActorObject(kSpell0511Positions[actor]), 0.0001f);
  }
  return 0;
}

int Spell0511ExtrasGrowStep(ScriptContext* c) {
  if (c->registers[0] > 0) c->registers[0] -= 1;
  const float g = static_cast<float>(c->registers[0]) / 20.0f;
  for (int k = 0; k < kSpell0511Extras; ++k) {
    const int actor = 4 + k;
    const float factor = (1.0f - g) * (k == 0 ? 2.2f : 2.0f);
    // The frame is rebuilt on every step, so the factor applies to a fresh matrix and does not
    // build up. With the register at 20, the first step has g 0.95 and a factor of 0.11 for the
    // first extra, ending at 2.2.
    Spell0511ActorFrame(actor);
    Mat4& m = W().matrices[actor];
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) m.m[4 * row + col] *= factor;
    Host::ActorSetUniformScale(BattleContextActorObject(kSpell0511Positions[actor]), factor + g * 0.0001f);
  }
  return 0;
}

int Spell0511TrioProgramsStart(ScriptContext*) {
  for (int k = 0; k < 3; ++k) StartAt(14 + k, 0.0055f, 4, 0, W().actors[1 + k].position, -0.5f + AdjustA);
  return 0;
}

int Spell0511TargetPointProgramStart(ScriptContext*) {
  PppInstance* p = PppInstanceCreate(&W().slots[5], 0.0055f, 5, 0);
  p->angles.y = W().facing;
  // StartAt is not used because the callback rewrites the translation from the target's point on
  // each update.
  p->updateCallback = &Spell0511TargetPointCallback;
  return 0;
}

int Spell0511TrailStart(ScriptContext*) {
  Spell0511WorkArea& w = W();
  Vec4 q;
  FirstTargetPoint(&q);
  TrailRibbonInit(&w.trail, PppManagerSpriteItem(10), &q);
  for (uint8_t& c : w.trail.colorHead) c = 0x40;
  w.trail.scaleTail = 2.0f;
  w.trail.spacing = 0.15f;
  // Spell0511Cleanup releases the ribbon with this same 320, as the task has lowered spriteCount
  // by then. Change both together.
  w.trail.spriteCount = 320;
  w.trailCountdown = 40;
  w.spawnCountdown = 75;
  TaskStart(&Spell0511TrailTask, 0, 0);
  return 0;
}

int Spell0511TurnA(ScriptContext*) {
  // Programs 5 to 8 have no end of their own, so they run until dropped here.
  const int slots[4] = {5, 8, 7, 6};
  for (int slot : slots) Drop(slot);
  Turn(1, 0.008f, 2, -12.0f, 0, false);
  return 0;
}

int Spell0511TurnB(ScriptContext*) {
  Turn(2, 0.01f, 1, -10.0f, 1, true);
  return 0;
}

int Spell0511TurnC(ScriptContext*) {
  Turn(3, 0.0078125f, 3, -6.0f, 2, true);
  return 0;
}

int Spell0511FinaleStart(ScriptContext*) {
  StartAt(0, 0.008f, 0, 0, W().gather, -0.5f);
  Flash(1, RgbaFadeRecord{{255, 255, 255, 128}, {0, 0, 0, 0}, 0, 45, 45, 0, 0x48, {}});
  const float places[3][2] = {{-8.5f, -0.8f}, {0.0f, 13.0f}, {8.5f, -0.8f}};
  for (int k = 0; k < 3; ++k) W().actors[1 + k].position = AtGather(places[k][0], 0.0f, places[k][1]);
  return 0;
}

int Spell0511WalkStart(ScriptContext*) {
  Spell0511WorkArea& w = W();
  const float ends[3][2] = {{-16.5f, -20.0f}, {0.0f, -25.0f}, {16.5f, -20.0f}};
  const int32_t frames[3] = {67, 28, 35};
  for (int k = 0; k < 3; ++k) {
    w.walkStart[k] = w.actors[1 + k].position;
    w.walkEnd[k] = AtGather(ends[k][0], AdjustB, ends[k][1]);
    w.walkCountdowns[k] = frames[k];
  }
  StartAt(17, 0.013f, 13, 19, w.walkEnd[0], -0.5f + AdjustB);
  StartAt(18, 0.013f, 13, 27, w.walkEnd[1], -0.5f + AdjustB);
  return 0;
}

int Spell0511WalkStep(ScriptContext*) {
  Spell0511WorkArea& w = W();
  // These must equal the starting countdowns in Spell0511WalkStart, or u would not begin near 1.
  // For the second walker, 14 steps leave u at 0.5, halfway from 13 to -25 in z, at -6. The height
  // takes the end value at once.
  const float frames[3] = {67.0f, 28.0f, 35.0f};
  for (int k = 0; k < 3; ++k) {
    if (w.walkCountdowns[k] > 0) w.walkCountdowns[k] -= 1;
    const float u = static_cast<float>(w.walkCountdowns[k]) / frames[k];
    const Vec4& s = w.walkStart[k];
    const Vec4& e = w.walkEnd[k];
    w.actors[1 + k].position = Vec4{e.x * (1.0f - u) + s.x * u, e.y, e.z * (1.0f - u) + s.z * u, 1.0f};
  }
  return 0;
}
