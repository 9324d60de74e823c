// Effect 0179's volley: the spawner, the shots and their launch.
#include "effects/spell_0179/spell0179.h"

#include "effects/families/ego_member.h"
#include "frame/fmath.h"
#include "frame/host_table.h"

constinit Spell0179Nodes Spell0179 = {};
constinit Spell0179Spawner Spell0179Volley = {};

namespace {

float Jitter() { return (Host::RandomFloat() - 1.0f) * 4.0f - 2.0f; }

}  // namespace

float Spell0179Heading(float x, float z) {
  if (x == 0.0f && z == 0.0f) return kTwoPi;
  return FAtan2(z, x);
}

float Spell0179FacingAngle(int32_t a, int32_t b) {
  Vec4 pa = {}, pb = {};
  Host::CharacterGetPosition(a, &pa);
  Host::CharacterGetPosition(b, &pb);
  return Spell0179Heading(pb.x - pa.x, pb.z - pa.z);
}

void Spell0179StartThrows() {
  Spell0179Spawner& s = Spell0179Volley;
  Spell0179Nodes& n = Spell0179;
  EgoTaskInsert(&EgoFirstTaskList, &s.item, &Spell0179ThrowSpawner, &s);
  s.count = 0;
  s.time = 0.0f;
  s.next = 0.0f;
  EgoVecInit(&s.origin, &SceneRoot);
  const Vec4 ahead = {0.0f, -7.5f, -10.0f, 1.0f};
  Host::VecTransform(&s.origin.value, &n.casterMatrix.world, &ahead);
  EgoScaleCreate(&s.originScale, 0.36f);
  EgoStdMatCreate(&s.originMatrix, &EgoRootMatrix, &s.origin, &n.casterAngles, &s.originScale);
  EgoSeCreate(&n.sound, &n.targetMatrix, 0);
  EgoSeStartNow(&n.sound);
  s.impactPoint = n.targetPosition.value;
  s.impactPoint.y -= 10.0f * n.targetScale.value.y;
}

void Spell0179ThrowSpawner(EgoTaskContext* c) {
  Spell0179Spawner* s = static_cast<Spell0179Spawner*>(c->data);
  s->time += EgoProgramTick;
  if (s->time < s->next) return;
  const int32_t k = s->count;
  EgoNdPartCreate(&s->shotParticles[k], &s->originMatrix, 1);
  Vec4 target = s->impactPoint;
  target.x += Jitter();
  target.y += Jitter();
  target.z += Jitter();
  Spell0179ThrowInit(&s->shots[k], &s->origin.value, &target, k == kSpell0179Shots - 1 ? 1 : 0);
  s->count += 1;
  if (s->count >= kSpell0179Shots) EgoTaskUnlink(&s->item);
  s->next += 0.2f;
}

void Spell0179ThrowInit(Spell0179Shot* shot, const Vec4* origin, const Vec4* target, int32_t last) {
  Spell0179Nodes& n = Spell0179;
  EgoTaskInsert(&EgoFirstTaskList, &shot->item, &Spell0179ThrowTask, shot);
  shot->state = 0;
  shot->time = 0.0f;
  shot->target = *target;
  EgoVecCreate(&shot->thrownPosition, *origin);
  EgoStdMatCreate(&shot->thrownMatrix, &EgoRootMatrix, &shot->thrownPosition, &n.zeroAngles, &n.shotScale);
  Spell0179ThrowRecord r = {&shot->thrown, &shot->thrownPosition, &shot->target, 15.0f, 0.05f, 0};
  Spell0179ThrowVecInit(&r);
  shot->thrown.cls = &EgoVecThrowClass;
  shot->last = static_cast<uint16_t>(last);
}

void Spell0179ThrowVecInit(Spell0179ThrowRecord* r) {
  EgoVecThrow* node = r->node;
  EgoNodeLink(node, r->parent);
  const Vec4& p = r->parent->value;
  const Vec4& t = *r->target;
  const float dx = t.x - p.x, dy = t.y - p.y, dz = t.z - p.z;
  const float d = FSqrt(dx * dx + dz * dz);
  const float a = Spell0179Heading(dx, dz);
  const float g = r->gravity;
  float v = r->speed;
  float s = 0.0f;
  bool found = false;
  for (int32_t i = 0; i < 32 && !found; ++i) {
    v = r->speed + 9.0f * static_cast<float>(i);
    const float q = v * v * v * v - g * g * d * d - g * dy * v * v;
    if (q < 0.0f) continue;
    const float root = FSqrt(q);
    const float s1 = (v * v - g * dy + root) / (g * g);
    const float s2 = (v * v - g * dy - root) / (g * g);
    if (!(s1 > 0.0f || s2 > 0.0f)) continue;
    if (r->choice != 0) {
      s = s1 > s2 ? s1 : s2;
    } else {
      s = s1 > 0.0f && s2 >= s1 ? s1 : s2;
    }
    // A root that is not positive gives no time of flight: the positive
    // one is taken.
    if (!(s > 0.0f)) s = s1 > 0.0f ? s1 : s2;
    found = true;
  }
  // No speed reaches the target: a flat launch at the last speed tried.
  float pitch = 0.0f;
  if (found) {
    const float time = FSqrt(s);
    pitch = -FAtan2((dy - s * g) / v / time, d / v / time);
  }
  Mat4 m, rz, ry;
  Host::MatIdentity(&m);
  Host::MatRotateZ(&rz, &m, pitch);
  Host::MatRotateY(&ry, &rz, -a);
  const Vec4 forward = {v, 0.0f, 0.0f, 0.0f};
  Host::VecTransform(&node->value, &ry, &forward);
  node->gravity = g;
  r->speed = v;
}

void Spell0179ThrowTask(EgoTaskContext* c) {
  Spell0179Shot* shot = static_cast<Spell0179Shot*>(c->data);
  Spell0179Nodes& n = Spell0179;
  shot->time += EgoProgramTick;
  if (shot->state != 0 || shot->time < 0.02f) return;
  if (shot->last != 0) {
    Host::BattleHit(EgoCasterId, -5, 0);
  } else if (EgoTargetCount > 0) {
    Host::CharacterPlayHitReaction(n.firstTarget, (Host::RandomInt() & 1) == 0 ? 14 : 13, 1);
  }
  EgoVecCreate(&shot->impactPosition, shot->target);
  EgoStdMatCreate(&shot->impactMatrix, &EgoRootMatrix, &shot->impactPosition, &n.facingAngles, &n.impactScale);
  EgoNdPartCreate(&shot->impactParticle, &shot->impactMatrix, 0);
  shot->thrown.value.x *= -0.01f;
  shot->thrown.value.z *= -0.01f;
  shot->state = 1;
  EgoTaskUnlink(&shot->item);
}
