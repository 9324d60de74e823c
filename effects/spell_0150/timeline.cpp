// The main program: the caster rises and turns toward the targets, particle
// programs and sounds start at its top and its hand, the beam group is built
// at the hand, and the program ends when the caster's motion has. The beam
// group's two tasks slide and fade the beam, and turn its anchor points into
// explosions and the five hits.
#include "effects/spell_0150/spell0150.h"
#include "frame/host_table.h"

constinit Spell0150MainBlock Spell0150Main = {};
constinit EgoChr RelatedChrNode = {};
constinit EgoChr BeamTargetChrNode = {};
constinit EgoSe Spell0150Sounds[kSpell0150Sounds] = {};

namespace {

Spell0150MainBlock& M() { return Spell0150Main; }

// Sound k at a matrix and a point, started at its first evaluation.
void Sound(int32_t k, EgoMat* matrix, EgoVec* vector) {
  // k is both the node's index and the number passed to its creation, so it must stay below
  // kSpell0150Sounds. The calls here use 0 to 4 once each, and no two sounds share a node.
  EgoSe* n = &Spell0150Sounds[k];
  EgoSeCreate(n, matrix, vector, k);
  EgoSeStartNow(n);
}

// The caster moves along y, slowing; true once it has come to rest.
bool CasterMotion() {
  Spell0150MainBlock& m = M();
  Vec4& p = CasterActorPosNode.value;
  const Vec4& v = m.casterVelocity;
  // The position moves before the velocity changes. Starting at -3.0 and gaining 0.12 a call, the
  // velocity takes about 25 calls to reach zero, and the caster has then moved about 39 units
  // toward negative y.
  p = Vec4{p.x + v.x, p.y + v.y, p.z + v.z, p.w + v.w};
  m.casterVelocity.y += 0.12f;
  return m.casterVelocity.y >= 0.0f;
}

void CasterTopBuild() {
  Spell0150MainBlock& m = M();
  EgoScaleCreate(&m.CasterTopScaleNode, 0.6f);
  EgoStdMatCreate(&m.CasterTopMatNode, &EgoRootMatrix, &CasterTopNode, &EgoRootRotation, &m.CasterTopScaleNode);
  EgoNdPartCreate(&m.CasterTopParticleNode, &m.CasterTopMatNode, 3);
  Sound(0, &m.CasterTopMatNode, &EgoRootPosition);
}

// The look node is tied to HandAngleNode, the rotation input of the hand matrix, so aiming from
// the hand at the targets' centre turns that matrix, which later serves as the beam's origin too.
void HandBuild() {
  Spell0150MainBlock& m = M();
  EgoIVecInit(&m.HandAngleNode, &SceneRoot);
  EgoScaleCreate(&m.HandScaleNode, 0.13f);
  EgoStdMatCreate(&m.HandMatNode, &EgoRootMatrix, &CasterHandNode, &m.HandAngleNode, &m.HandScaleNode);
  m.HandMatNode.order = 1;
  EgoNdPartCreate(&m.HandParticleNode, &m.HandMatNode, 0);
  EgoLookAngInit<&TargetsCentreNode>(&m.HandLookAtNode, &m.HandAngleNode, &CasterHandNode);
  for (int i = 0; i < 3; ++i) {
    m.HandLookAtNode.factor[i] = 1.0f;
    m.HandLookAtNode.offset[i] = 0;
  }
  Sound(1, &m.HandMatNode, &EgoRootPosition);
}

void MainEnd(EgoTask* item) {
  Host::CharacterSetState(EgoCasterId, 0);
  EgoChr* const chrs[2] = {&RelatedChrNode, &BeamTargetChrNode};
  // These are the two character nodes set up in Spell0150MainTaskSpawn.
  for (EgoChr* chr : chrs) {
    EgoChrHandBack(chr);
  }
  EgoTaskUnlink(item);
}

}  // namespace

int32_t Spell0150Related() {
  const int32_t r = Host::CharacterGetRelated(EgoCasterId);
  return r == 0xff ? 1 : r;
}

void Spell0150InstallItem(void* item) { Host::ResourceItemInstall(7, 0, item); }

void Spell0150MainTaskSpawn() {
  Spell0150MainBlock& m = M();
  EgoTaskInsert(&EgoSecondTaskList, &m.item, &Spell0150MainProgram, &m.item);
  m.step = 0;
  EgoLookAng& look = m.CasterLookAtNode;
  EgoNodeLink(&look, &CasterYawNode);
  look.target = &TargetsCentreNode;
  look.origin = &CasterActorPosNode;
  look.offset[0] = -8192, look.offset[1] = 0, look.offset[2] = 0;
  // Zero factors hold the turn back until step 3 raises the first one to 0.1, once the caster has
  // come to rest.
  look.factor[0] = look.factor[1] = look.factor[2] = 0.0f;
  look.cls = &EgoLookAngClass;
  // z and w are not set and keep the zeros of the static block; CasterMotion adds all four
  // components.
  m.casterVelocity.x = 0.0f;
  m.casterVelocity.y = -3.0f;
  RelatedChrNode.cls = &EgoChrClass;
  EgoChrInit({&RelatedChrNode, &SceneRoot, Spell0150Related(), 0});
  BeamTargetChrNode.cls = &EgoChrClass;
  EgoChrInit({&BeamTargetChrNode, &SceneRoot, static_cast<int32_t>(EgoTargetIds[0]), 0});
}

// The clock restarts in step 0, so 0.6, 0.75, 1.75 and 4.5 are points on one time line, not
// separate delays. A fall-through lets the next step be tested in the same call; a return leaves
// it to the next call.
void Spell0150MainProgram(EgoTaskContext* c) {
  Spell0150MainBlock& m = M();
  m.time += EgoProgramTick;
  switch (m.step) {
    case 0: {
      // Mode 2 shares index 0 with mode 0. In mode 1, kind 4209 takes 1 and the other kinds take
      // 2.
      const int32_t k = Spell0150Mode != 1 ? 0 : Spell0150TargetKind == 4209 ? 1 : 2;
      Spell0150InstallItem(Host::ResourceGetItem(EgoPackage, 5, k));
      m.time = 0.0f;
      m.step = 1;
      [[fallthrough]];
    }
    case 1:
      if (m.time < 0.6f) return;
      m.step = 2;
      [[fallthrough]];
    case 2:
      if (m.time <= 0.75f) {
        // The result is ignored because step 3 decides when the caster is at rest. The call that
        // builds the top moves the caster there instead, so there is still one move per call.
        CasterMotion();
        return;
      }
      CasterTopBuild();
      m.step = 3;
      [[fallthrough]];
    case 3:
      if (!CasterMotion()) return;
      m.CasterLookAtNode.factor[0] = 0.1f;
      m.step = 4;
      [[fallthrough]];
    case 4:
      if (m.time < 1.75f) return;
      HandBuild();
      m.step = 5;
      return;
    case 5:
      if (m.time < 4.5f) return;
      // Step 4 must have built HandMatNode by now, since the mover and the beam both take it as
      // their origin.
      Spell0150BeamGroupInit(&m.group, &m.HandMatNode);
      Sound(2, &m.HandMatNode, &EgoRootPosition);
      m.step = 6;
      return;
    case 6:
      if (Host::CharacterMotionDone(EgoCasterId) == 0) return;
      MainEnd(c->item);
      m.step = 7;
      return;
    default:
      return;
  }
}

void Spell0150BeamGroupInit(Spell0150BeamGroup* g, EgoMat* origin) {
  EgoTaskInsert(&EgoSecondTaskList, &g->hitTask, &Spell0150BeamHitTask, g);
  g->hitsEnabled = 1;
  EgoTaskInsert(&EgoSecondTaskList, &g->sweepTask, &Spell0150BeamSweepTask, g);
  g->sweepState = 0;
  EgoScaleCreate(&g->tipScale, 1.0f);
  EgoIVecInit(&g->tipAngles, &SceneRoot);
  EgoStdMatCreate(&g->tipFrame, &EgoRootMatrix, &BeamOriginNode, &g->tipAngles, &g->tipScale);
  EgoLzrMvInit({&g->mover, &SceneRoot, reinterpret_cast<uint8_t*>(g->points), kLzrPathPoints, 16, &g->tipFrame,
                origin, &BeamTargetChrNode, ModelWorkArea});
  g->mover.cls = &EgoLzrMvClass;
  BeamOriginNode.value = BeamStart;
  EgoLzrInit({&g->beam, &ScreenRoot, &EgoRootMatrix, &g->mover, origin, Host::ResourceGetItem(EgoPackage, 9, 0),
              Host::ResourceGetItem(EgoPackage, 4, 0), Spell0150Mode == 1 ? 1 : 0});
  g->beam.cls = &EgoLzrClass;
  for (int32_t& rate : g->spin) rate = ((Host::RandomInt() % 20) * 16384) / 90;
  g->sweepTimer = 0.0f;
  g->hitTimer = 0.0f;
  // The first anchor is due at 1.6 on the hit timer and each later one 0.1 after the last.
  g->hitThreshold = 1.6f;
  g->anchorCounter = 0;
}

void Spell0150BeamSweepTask(EgoTaskContext* c) {
  if (EgoPauseFlag) return;
  auto* g = static_cast<Spell0150BeamGroup*>(c->data);
  g->tipAngles.value.x += g->spin[0];
  g->tipAngles.value.y += g->spin[1];
  g->tipAngles.value.z += g->spin[2];
  const float f = g->mover.timeFactor;
  // The factor is the square of the mover's time, so the tip's frame starts slowly and speeds up:
  // at time 0.5 it has covered a quarter of BeamPath.
  BeamOriginNode.value = Vec4{BeamStart.x + BeamPath.x * f, BeamStart.y + BeamPath.y * f,
                              BeamStart.z + BeamPath.z * f, BeamStart.w};
  if (g->sweepState == 0) {
    // The fade waits until three quarters of the path are covered. From an alpha of 1.0 it would
    // take seven calls to fall below zero.
    if (f > 0.75f) g->beam.alpha -= 0.15f;
    if (g->beam.alpha < 0.0f) {
      // Ends the recording of path points, while the beam node stays linked for a further 2.0 of
      // program time before its release.
      g->mover.moving = 0;
      g->beam.alpha = 0.0f;
      g->sweepTimer = 0.0f;
      g->sweepState = 2;
    }
    return;
  }
  if (g->sweepState != 2) return;
  g->sweepTimer += EgoProgramTick;
  if (g->sweepTimer < 2.0f) return;
  // The beam leaves the node tree before it is released. EgoLzrRelease expects an evaluation
  // context, so one is made here with the beam as its object.
  EgoNodeDetach(&g->beam);
  EgoEvalContext r = {&g->beam, 0, 0, {0, 0}};
  EgoLzrRelease(&r);
  EgoTaskUnlink(&g->sweepTask);
}

void Spell0150BeamHitTask(EgoTaskContext* c) {
  if (EgoPauseFlag) return;
  auto* g = static_cast<Spell0150BeamGroup*>(c->data);
  const int32_t n = g->anchorCounter;
  if (n != 0) {
    // From the first handled anchor on, the beam dims with each unpaused call, whether or not
    // another anchor is due.
    g->beam.intensity -= 0.04f;
    if (g->beam.intensity < 0.0f) g->beam.intensity = 0.0f;
  }
  if (g->hitsEnabled != 1) return;
  g->hitTimer += EgoProgramTick;
  if (g->hitTimer < g->hitThreshold) return;
  // Anchors 5 to 9 bring the five hits, at about 2.1 to 2.5 on the timer. They do not depend on
  // the anchor's w, which only decides whether an explosion appears.
  if (n >= 5) Host::BattleHit(EgoCasterId, -5, 0);
  const Vec4& anchor = g->mover.anchors[n];
  if (anchor.w > 0.0f) {
    Spell0150Explosion& e = g->explosions[n];
    EgoVecCreate(&e.position, Vec4{anchor.x, anchor.y, anchor.z, 1.0f});
    float s;
    int32_t program;
    if (Spell0150Mode == 1) {
      // For the same random draw, this is twice the scale used in the other modes.
      s = (Host::RandomFloat() - 1.0f) * 0.4f + 0.2f;
      program = 4;
    } else {
      e.position.value.y -= 1.0f;
      s = (Host::RandomFloat() - 1.0f) * 0.2f + 0.1f;
      program = 1;
    }
    EgoScaleCreate(&e.scale, s);
    EgoStdMatCreate(&e.matrix, &EgoRootMatrix, &e.position, &EgoRootRotation, &e.scale);
    EgoNdPartCreate(&e.particle, &e.matrix, program);
  }
  if (n == 0) {
    Sound(3, &EgoRootMatrix, &TargetsCentreNode);
    Sound(4, &EgoRootMatrix, &TargetsCentreNode);
  }
  g->anchorCounter = n + 1;
  // The anchor and explosion arrays hold kLzrAnchors elements, so unlinking here keeps n within 0
  // to 9.
  if (g->anchorCounter == kLzrAnchors) EgoTaskUnlink(&g->hitTask);
  g->hitThreshold += 0.1f;
}
