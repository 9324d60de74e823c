// Effect 0155's main program, which leads the timeline, and its curve and
// group programs.
#include "effects/spell_0155/spell0155.h"
#include "frame/host_table.h"

// Steps the effect through charge, spin, cast and lift, then hands later steps to the routine its
// family shares. The main program holds the timeline and cues the caster's motion, the camera, the
// curve and the target group by writing step numbers into their tasks. The group program answers
// its cues by moving the group's centre, then scattering the targets and marking where each record
// touches down. Nodes refer to one another by address, so they have static storage, and
// BuildObjects must run before a step uses them.
constinit EgdBlur2 Spell0155BlurNodeB = {};
constinit EgoFlash Spell0155FlashNode = {};
constinit CurveAimTask Spell0155CurveTask = {};
constinit Spell0155GroupData Spell0155GroupTask = {};
constinit Spell0155Landing Spell0155Landings[kEgoGroupExtRecords] = {};

namespace {

EgoBgVal& BgVal() { return EgoBgValStatic; }
// Sounds 0 to 2 start in this program's own steps; 3 and 5 are only handed on through kLate.
// Number 4 has no node here because each landing plays it through the group's own sounds.
constinit EgoSe Sound0 = {};
constinit EgoSe Sound1 = {};
constinit EgoSe Sound2 = {};
constinit EgoSe Sound3 = {};
constinit EgoSe Sound5 = {};

void SetTargets(EgoBgVal& n, float v) {
  n.colourTarget.x = n.colourTarget.y = n.colourTarget.z = v;
  n.backgroundTarget = Vec4{v, v, v, v};
}

void InstallItem(int32_t slot) { Host::ResourceItemInstall(7, slot, Host::ResourceGetItem(EgoPackage, 5, 0)); }

// CasterChrNode.object must already be valid when the bone node copies it, and the bone node is
// set up before points A and B, which hang on it with different offsets. The curve task is spawned
// here but cued only at step 32.
void BuildObjects() {
  CurveRelatedBuild();
  BgVal().cls = &EgoBgValClass;
  EgoBgValInit({&BgVal(), &ScreenRoot});
  EgoGrpPosInitWith(&GroupCentreNode, &SceneRoot, &TargetGroupNode);
  EgoBoneMatInit({&CasterBone114Node, &SceneRoot, EgoRootMatrix.position, &CasterFacingNode, EgoRootMatrix.scale});
  CasterBone114Node.actor = CasterChrNode.object;
  CasterBone114Node.bone = 114;
  EgoRtPos2Init(&BonePointA, &SceneRoot, &CasterBone114Node);
  BonePointA.offset = Vec4{-0.05f, 3.8f, -0.1f, 1.0f};
  EgoRtPos2Init(&BonePointB, &SceneRoot, &CasterBone114Node);
  BonePointB.offset = Vec4{-0.55f, 15.0f, -0.1f, 1.0f};
  CurveCurvesBuild();
  CurveAimSpawn(&Spell0155CurveTask, &Spell0155CurveProgram);
  EgoSeCreateStarted(&Sound0, &EgoRootMatrix, &CasterModelPosNode, 0);
}

// Particle node i at a position with its scale node, started with a program.
void Particle(int32_t i, EgoVec* position, EgoVec* scale, int32_t program) {
  CurveParticleMatrix(i, position, scale);
  CurveParticleStart(i, program);
}

void DropTargets() { Spell0155GroupTask.step = 20; }

// Only step 70 gets a hook, DropTargets, which moves the group program on to its scatter step. The
// sounds, the blur and the flash go by address, so the family's steps work on this effect's own
// nodes.
constexpr CurveMainForm kLate = {
    .curve = &Spell0155CurveTask,
    .sound5 = &Sound5,
    .sound3 = &Sound3,
    .blur = &Spell0155BlurNodeB,
    .flash = &Spell0155FlashNode,
    .restart = true,
    .atStep64 = nullptr,
    .atStep70 = &DropTargets,
    .atStep72 = nullptr,
    .endWait = 90,
};

// The family's late steps (from 52) for every step the effect's own
// phases do not name.
CurveStep Late(CurveMainTask* t) { return CurveMainLate(t, kLate) ? CurveStep::Again : CurveStep::Stay; }

// Steps 0 to 13, the charge: the objects built and the scene dimmed, the
// caster's motion started; the first item, then the particles at the bone
// points.
CurveStep ChargeStep(CurveMainTask* t) {
  switch (t->step) {
    case 0:
      BuildObjects();
      SetTargets(BgVal(), 0.3f);
      EgoBgValFade(0.02f);
      CurveMotion.step = 10;
      t->counter = 0;
      t->step = 10;
      return CurveStep::Again;
    case 10:
      // The counter is cleared in step 0 and not again during the charge, so 15, 25, 53 and 54 all
      // count from the same start: step 13 comes due one count after step 12.
      if (t->counter < 15) return CurveStep::Stay;
      InstallItem(0);
      t->step = 11;
      return CurveStep::Stay;
    case 11:
      if (t->counter < 25) return CurveStep::Stay;
      EgoScaleCreate(&CurveScale[1], 0.08f);
      Particle(1, &BonePointA, &CurveScale[1], 5);
      t->step = 12;
      return CurveStep::Stay;
    case 12:
      if (t->counter < 53) return CurveStep::Stay;
      CurveBonePoint(&Bone290Point, 290);
      EgoScaleCreate(&CurveScale[2], 0.05f);
      Particle(2, &Bone290Point, &CurveScale[2], 8);
      t->step = 13;
      return CurveStep::Stay;
    case 13:
      if (t->counter < 54) return CurveStep::Stay;
      CurveBonePoint(&Bone252Point, 252);
      // Shares the scale node created in step 12, so this step can't come before that one.
      Particle(3, &Bone252Point, &CurveScale[2], 8);
      t->step = 20;
      return CurveStep::Again;
    default:
      return Late(t);
  }
}

// Steps 20 to 24, the spin: the camera's spin, the particle at point A, and
// the wait for the spin to run its course.
CurveStep SpinStep(CurveMainTask* t) {
  switch (t->step) {
    case 20:
      t->counter = 0;
      t->step = 21;
      return CurveStep::Again;
    case 21:
      if (t->counter < 15) return CurveStep::Stay;
      CurveCamera.step = 150;
      t->step = 22;
      return CurveStep::Stay;
    case 22:
      if (t->counter < 20) return CurveStep::Stay;
      EgoScaleCreate(&CurveScale[4], 0.03f);
      Particle(4, &BonePointA, &CurveScale[4], 7);
      t->counter = 0;
      t->step = 23;
      return CurveStep::Stay;
    case 23:
      if (t->counter < 30) return CurveStep::Stay;
      t->step = 24;
      return CurveStep::Stay;
    case 24:
      // Step 23 leaves the counter running, so this is 73 from step 22, 43 beyond the previous
      // wait, not 73 more.
      if (t->counter < 73) return CurveStep::Stay;
      t->step = 30;
      return CurveStep::Again;
    default:
      return Late(t);
  }
}

// Steps 30 to 33, the cast: the caster's next motion, then the flash,
// particles 5 and 3 at point A, the cast's sound and the curves set off.
CurveStep CastStep(CurveMainTask* t) {
  switch (t->step) {
    case 30:
      t->counter = 0;
      t->step = 31;
      return CurveStep::Again;
    case 31:
      if (t->counter < 5) return CurveStep::Stay;
      CurveMotion.step = 30;
      t->counter = 0;
      t->step = 32;
      return CurveStep::Stay;
    case 32:
      if (t->counter < 9) return CurveStep::Stay;
      EgoFlashInit<EgoFlashForm::HoldEnd>(&Spell0155FlashNode);
      CurveFlash(&Spell0155FlashNode, 128.0f, 0.0f, 24.0f);
      EgoScaleCreate(&CurveScale[5], 0.048f);
      Particle(5, &BonePointA, &CurveScale[5], 2);
      // Particle 3 is reused: its scale node and the position it reads are changed before the
      // restart, so program 9 starts at point A rather than at bone 252. Particle 2 was given the
      // same scale node.
      CurveScale[2].value.w = 0.4f;
      CurveParticles[3].matrix.position = &BonePointA;
      CurveParticleRestart(3, 9);
      EgoSeCreateStarted(&Sound1, &EgoRootMatrix, &BonePointA, 1);
      Spell0155CurveTask.step = 10;
      t->counter = 0;
      t->step = 33;
      return CurveStep::Stay;
    case 33:
      if (t->counter < 15) return CurveStep::Stay;
      t->step = 40;
      return CurveStep::Again;
    default:
      return Late(t);
  }
}

// Steps 40 to 51, the lift: the particle at the targets' centre, the group
// raised under the group views, the caster's motion; then the second item,
// the curve view and the particle at point A again.
CurveStep LiftStep(CurveMainTask* t) {
  switch (t->step) {
    case 40:
      EgoScaleCreate(&CurveScale[6], 0.12f);
      Particle(6, &GroupCentreNode, &CurveScale[6], 3);
      // Cues the group's follow step ahead of the lift; the next main step overwrites it with 10
      // at count 30, whatever step the group has reached.
      Spell0155GroupTask.step = 30;
      t->counter = 0;
      t->step = 41;
      return CurveStep::Stay;
    case 41:
      if (t->counter < 30) return CurveStep::Stay;
      CurveCamera.step = 200;
      Spell0155GroupTask.step = 10;
      t->step = 42;
      return CurveStep::Stay;
    case 42:
      if (t->counter < 50) return CurveStep::Stay;
      CurveMotion.step = 50;
      t->step = 43;
      return CurveStep::Stay;
    case 43:
      if (t->counter < 70) return CurveStep::Stay;
      CurveCamera.step = 180;
      t->counter = 0;
      t->step = 44;
      return CurveStep::Stay;
    case 44:
      if (t->counter < 120) return CurveStep::Stay;
      t->step = 50;
      return CurveStep::Again;
    case 50:
      t->step = 51;
      return CurveStep::Again;
    case 51:
      InstallItem(1);
      CurveCamera.step = 410;
      CurveScale[1].value.w = 0.0385f;
      CurveParticleRestart(1, 4);
      EgoSeCreateStarted(&Sound2, &EgoRootMatrix, &BonePointA, 2);
      t->counter = 0;
      t->step = 52;
      return CurveStep::Stay;
    default:
      return Late(t);
  }
}

// One step of the main program: the end, or the phase its step falls in.
CurveStep Spell0155MainStep(CurveMainTask* t) {
  const int32_t step = t->step;
  // Tested before the ranges so the end value can't be taken for one of the phases. The group and
  // curve tasks keep steps of their own, so they are ended here as well.
  if (step == EgoProgramEnd) {
    Spell0155GroupTask.step = EgoProgramEnd;
    Spell0155CurveTask.step = EgoProgramEnd;
    SetTargets(BgVal(), 1.0f);
    EgoBgValStart({&BgVal(), 0, 0.1f, 1.0f});
    return CurveMainEnd(t);
  }
  if (step < 20) return ChargeStep(t);
  if (step < 30) return SpinStep(t);
  if (step < 40) return CastStep(t);
  if (step < 52) return LiftStep(t);
  return Late(t);
}

}  // namespace

void Spell0155MainProgram(EgoTaskContext* c) { CurveRun<CurveMainTask, &Spell0155MainStep>(c); }

void Spell0155CurveProgram(EgoTaskContext* c) { CurveAimProgram<kSpell0155CurveAim>(c); }

// --- The group program.
void Spell0155GroupSpawn() {
  // Spawning puts step back to 0, so a cue written earlier would be lost. The counter and the
  // pending mask are left alone because steps 10, 20 and 30 set what they need.
  Spell0155GroupData& g = Spell0155GroupTask;
  EgoTaskInsert(&EgoSecondTaskList, &g, &Spell0155GroupProgram, &g);
  g.group = &TargetGroupNode;
  g.frames = 0;
  g.step = 0;
}

namespace {
// Record i has landed: its particle and sound where it lies.
void Landed(Spell0155GroupData* t, int32_t i) {
  EgoTgtRecord& r = t->group->records[i];
  Spell0155Landing& l = Spell0155Landings[i];
  EgoVecInit(&l.position, &SceneRoot);
  Vec4& p = l.position.value;
  Host::ActorGetPosition(r.chr.object, &p.x, &p.y, &p.z);
  // Replaces the y just read with the height the host reports, less 1 unit; subtracting moves up,
  // as y grows downward.
  p.y = Host::ActorGetHeightY(r.chr.object) - 1.0f;
  p.w = 1.0f;
  // The factor is 1/60, so a body width of 30 gives a scale of 0.5.
  EgoScaleCreate(&l.scale, Host::CharacterGetBodyWidth(r.chr.character) * 0.016666668f);
  EgoStdMatCreate(&l.matrix, &SceneRoot, &EgoRootMatrix, &l.position, &CasterFacingNode, &l.scale);
  EgoNdPartCreate(&l.part, &l.matrix, 1);
  EgoSeCreateStarted(&t->sounds[i], &l.matrix, EgoRootMatrix.position, 4);
  InstallItem(2);
}
}  // namespace

namespace {
CurveStep Spell0155GroupStep(Spell0155GroupData* t) {
  EgoTgtsExt* g = t->group;
  switch (t->step) {
    case 10:
      g->flags |= kEgoTgtsFollowOffsets;
      t->counter = 0;
      t->step = 11;
      return CurveStep::Again;
    case 11:
      // Step 10 cleared the counter and neither this step nor the next does, so 40 and 130 share
      // one start. At one count per call the centre moves by about 20 here and by 90 in step 12.
      g->centre.value.y -= 0.5f;
      if (t->counter == 40) t->step = 12;
      return CurveStep::Stay;
    case 12:
      g->centre.value.y -= 1.0f;
      g->zero.value.x -= 512;
      g->zero.value.y -= 512;
      if (t->counter == 130) t->step = 13;
      return CurveStep::Stay;
    case 13:
      // Has no exit of its own: the turning goes on until the drop cue or the main program's end
      // writes another step.
      g->zero.value.x -= 512;
      g->zero.value.y -= 512;
      return CurveStep::Stay;
    case 20:
      EgoTgtsScatterStart({g, 0.0f, 0.5f});
      // Seven sets bits 0 to 2, one for each record still to land.
      t->pending = 7;
      t->step = 21;
      return CurveStep::Again;
    case 21: {
      const int32_t n = g->count < kEgoGroupExtRecords ? g->count : kEgoGroupExtRecords;
      for (int32_t i = 0; i < n; ++i) {
        const uint32_t bit = 1u << i;
        // The cleared bit is what limits Landed to once per record, even if contacts stays above
        // zero after the first touch. With 7 pending, a landing of record 1 removes the value 2
        // and leaves 5.
        if (!(static_cast<uint32_t>(t->pending) & bit) || g->records[i].contacts == 0) continue;
        Landed(t, i);
        t->pending = static_cast<int32_t>(static_cast<uint32_t>(t->pending) & ~bit);
      }
      if (t->pending == 0) t->step = 22;
      return CurveStep::Stay;
    }
    case 30:
      g->flags |= kEgoTgtsFollowOffsets;
      t->counter = 0;
      t->step = 31;
      return CurveStep::Again;
    case 31:
      if (t->counter == 20) t->step = 32;
      return CurveStep::Stay;
    default:
      return CurveOtherStep(t, t->step);
  }
}
}  // namespace

void Spell0155GroupProgram(EgoTaskContext* c) { CurveRun<Spell0155GroupData, &Spell0155GroupStep>(c); }
