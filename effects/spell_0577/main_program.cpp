// Effect 0577's main program with its particle, caster-motion and
// target-reaction sub-programs: the caster's frame and particles, the
// darkening of the scene, the waits on the camera program, the program
// patches, the hits and the end once its sub-programs are done.
#include "effects/spell_0577/spell0577.h"
#include "frame/host_table.h"

constinit Spell0577MainBlock Spell0577Main = {};

namespace {

struct ParticleRecord : EgoTask {
  int32_t step;
  int32_t counter;
  EgoVec scale, scale2;
  EgoStdMat matrix, matrix2;
  EgoNdPart partA, partB;
  EgoVec* position;
  EgoMat* parentMatrix;
};
struct CasterMotionRecord : EgoTask {
  Vec4 saved;
  int32_t counter;
  int32_t step;
  int32_t a, b;
  int32_t savedY;
  float liftY, liftZ;
};
struct ReactionRecord : EgoTask {
  int32_t step;
  int32_t counter;
  EgoChr* target;
};

struct MainNodes {
  EgoTgtsWide targets;
  EgoVec casterPos;
  EgoIVec casterRot;
  EgoVec casterScale;
  EgoStdMat casterMatrix;
  EgoBoneMat bone70;
  EgoFlash flash;
  EgoSe sound, sound2;
  EgoBoneMat bone12;
  EgoRtPos2 pointA, pointB;
  EgoVec pointScale;
  EgoStdMat pointMatrixA, pointMatrixB;
  EgoNdPart pointPartA, pointPartB;
  EgoVec glowPos, glowScale;
  EgoStdMat glowMatrix;
  EgoNdPart glowPart;
  EgoBgValL bgVal;
  ParticleRecord particle;
  CasterMotionRecord motion;
  ReactionRecord reactions[kEgoMaxTargets];
};
constinit MainNodes N = {};

Spell0577MainBlock& M() { return Spell0577Main; }
void* Caster() { return Spell0577Caster.object; }

void Bone(EgoBoneMat* b, int32_t bone) {
  EgoBoneMatInit({b, &SceneRoot, EgoRootMatrix.position, EgoRootMatrix.rotationInput, EgoRootMatrix.scale});
  b->actor = Caster();
  b->bone = bone;
}
void Sound(EgoSe* s, int32_t item) {
  EgoSeCreateIn(&SceneRoot, Spell0577SecondPackage, s, &EgoRootMatrix, EgoRootMatrix.position, item);
  s->flags |= kEgoSeStartPending | kEgoSeNotPositional | 4u;
  s->delay = 0;
}
void PartInit(EgoNdPart* p, EgoMat* m, int32_t program) {
  p->cls = &EgoNdPartClass;
  EgoNdPartInit({p, &ScreenRoot, m, EgoProgramSet, &EgoPppManager, program});
}
bool Done(EgoNdPart* p) { return (p->flags & kEgoPartReleased) != 0; }
bool MotionDone(int32_t character) { return Host::CharacterMotionDone(character) != 0; }

// --- The particle sub-program.
void ParticleTask(EgoTaskContext*) {
  ParticleRecord& r = N.particle;
  for (bool again = true; again;) {
    again = false;
    switch (r.step) {
      case 0:
        r.counter = 176;
        r.step = 1;
        break;
      case 1:
        if (r.counter <= 0) r.step = 2;
        break;
      case 2:
        r.scale.value.w *= 0.5f;
        if (r.scale.value.w <= 1.0f) r.step = 10;
        break;
      case 10:
        Host::ResourceLoadRange(Spell0577SecondPackage, 11, 20, 2);
        r.step = 11;
        again = true;
        break;
      case 11:
        if (Host::ResourceGroupBusy2(2) != 0) break;
        EgoScaleCreate(&r.scale2, 15.75f);
        EgoStdMatCreate(&r.matrix2, r.parentMatrix, r.position, EgoRootMatrix.rotationInput, &r.scale2);
        PartInit(&r.partB, &r.matrix2, 4);
        r.step = 12;
        break;
      case 12:
        r.step = EgoProgramEnd;
        again = true;
        break;
      case EgoProgramEnd:
        if (!Done(&r.partA) || !Done(&r.partB)) break;
        EgoTaskUnlink(&r);
        r.step = EgoProgramSlotFree;
        break;
      default: break;
    }
  }
  --r.counter;
}

void ParticleTaskSpawn(EgoVec* position, EgoMat* parentMatrix) {
  ParticleRecord& r = N.particle;
  EgoTaskInsert(&EgoSecondTaskList, &r, &ParticleTask, &r);
  r.position = position;
  r.parentMatrix = parentMatrix;
  EgoScaleCreate(&r.scale, 10.5f);
  EgoStdMatCreate(&r.matrix, parentMatrix, position, EgoRootMatrix.rotationInput, &r.scale);
  PartInit(&r.partA, &r.matrix, 5);
  PatchProgramsMarkD();
  Spell0577BlurFade(0.0f, 40.0f, 0.033333335f, 0.95f, 0.95f, 1.0f);
  Spell0577Blur.centre = EgoRootMatrix.position;
  Spell0577Blur.matrix = &r.matrix;
  r.step = 0;
}

// --- The caster motion sub-program.
void StartMotion(int32_t motion) { Host::CharacterStartMotion(Spell0577Caster.character, motion); }

void ReleaseCasterMatrix(EgoChr* chr) {
  if (chr->flags & kEgoChrModel) return;
  Host::ActorAttachMatrix(chr->object, nullptr);
  chr->flags = static_cast<uint16_t>(chr->flags & ~kEgoChrDrawMatrix);
  Host::CharacterSetPosition(chr->character, EgoRow(&chr->matrix->world, 3));
}

// Steps 0 to 32, the departure: after 30 frames motion 226 to its end, then
// motion 227 for 130 frames and 228 to its end; the caster is hidden.
bool DepartStep(CasterMotionRecord& r) {
  switch (r.step) {
    case 0:
      r.saved = N.casterPos.value;
      r.counter = 30;
      r.step = 1;
      return true;
    case 1:
      if (r.counter > 0) return false;
      StartMotion(226);
      r.step = 2;
      return false;
    case 2:
      if (!MotionDone(Spell0577Caster.character)) return false;
      r.step = 30;
      return true;
    case 30:
      StartMotion(227);
      r.counter = 130;
      r.step = 31;
      return false;
    case 31:
      if (r.counter > 0) return false;
      StartMotion(228);
      r.step = 32;
      return false;
    case 32:
      if (!MotionDone(Spell0577Caster.character)) return false;
      EgoChrHide(&Spell0577Caster);
      r.step = 10;
      return true;
    default:
      return false;
  }
}

// Steps 10 to 14, the reappearance: 75 frames on the caster is moved 42.5
// along y and shown with motion 229; 40 frames later it is pushed along its
// own frame, the push shrinking, until a count runs out; then it spins about
// y for 40 frames and is hidden at the motion's end.
bool ReappearStep(CasterMotionRecord& r) {
  Vec4& pos = N.casterPos.value;
  switch (r.step) {
    case 10:
      r.step = 11;
      r.counter = 75;
      return true;
    case 11:
      if (r.counter > 0) return false;
      pos.y += 42.5f;
      EgoChrShow(&Spell0577Caster);
      StartMotion(229);
      r.a = 65536;
      r.b = -3584;
      r.savedY = N.casterRot.value.y;
      r.liftZ = 2000.0f;
      r.liftY = 1000.0f;
      r.counter = 40;
      r.step = 12;
      return false;
    case 12: {
      if (r.counter > 0) return false;
      r.a += r.b;
      r.b = static_cast<int32_t>(static_cast<float>(r.b) * 0.95f);
      const Vec4 lift = {0.0f, r.liftY, r.liftZ, 0.0f};
      Vec4 v;
      Host::VecTransform(&v, &N.casterMatrix.world, &lift);
      pos.x += v.x;
      pos.y += v.y;
      pos.z += v.z;
      r.liftY *= 0.7f;
      r.liftZ *= 0.7f;
      if (r.a <= 0) {
        r.b = 40;
        r.counter = 40;
        r.a = 0;
        N.casterRot.value.y = r.savedY;
        r.step = 13;
      }
      return false;
    }
    case 13:
      r.a += 196608 / r.b;
      N.casterRot.value.y = r.savedY + r.a;
      if (r.counter <= 0) r.step = 14;
      return false;
    case 14:
      if (!MotionDone(Spell0577Caster.character)) return false;
      EgoChrHide(&Spell0577Caster);
      r.step = EgoProgramEnd;
      return true;
    default:
      return false;
  }
}

// The end: the caster back where it started; 260 frames on, motion 230 to
// its end, then its matrix given back and the task freed.
bool ReturnStep(CasterMotionRecord& r) {
  switch (r.step) {
    case EgoProgramEnd:
      N.casterPos.value = r.saved;
      r.counter = 260;
      r.step = EgoProgramEnd + 1;
      return false;
    case EgoProgramEnd + 1:
      if (r.counter > 0) return false;
      StartMotion(230);
      r.step = EgoProgramEnd + 2;
      return false;
    case EgoProgramEnd + 2:
      if (!MotionDone(Spell0577Caster.character)) return false;
      ReleaseCasterMatrix(&Spell0577Caster);
      Host::CharacterSetState(Spell0577Caster.character, 0);
      EgoTaskUnlink(&r);
      r.step = EgoProgramSlotFree;
      return false;
    default:
      return false;
  }
}

// One step of the caster's motion; true when the next step runs in the same
// call.
bool CasterMotionStep(CasterMotionRecord& r) {
  if (r.step >= EgoProgramEnd) return ReturnStep(r);
  if (r.step >= 10 && r.step <= 14) return ReappearStep(r);
  return DepartStep(r);
}

void CasterMotionTask(EgoTaskContext*) {
  CasterMotionRecord& r = N.motion;
  while (CasterMotionStep(r)) {
  }
  --r.counter;
}

// --- The target reaction sub-program, one per target.
void ReactionTask(EgoTaskContext* c) {
  ReactionRecord& r = *static_cast<ReactionRecord*>(c->data);
  const int32_t id = r.target->character;
  for (bool again = true; again;) {
    again = false;
    switch (r.step) {
      case 0:
      case 51:
        if (!MotionDone(id)) break;
        Host::CharacterStartMotion(id, 24);
        ++r.step;
        break;
      case 1:
      case 52:
        if (!MotionDone(id)) break;
        Host::CharacterStartMotion(id, 25);
        ++r.step;
        break;
      case 50:
        Host::CharacterStartMotion(id, 64);
        r.step = 51;
        break;
      case EgoProgramEnd:
        Host::BattleHit(EgoEffectHandle, id, 2);
        Host::CharacterPlayHitReaction(id, 15, 1);
        r.step = EgoProgramEnd + 1;
        again = true;
        break;
      case EgoProgramEnd + 1:
        if (!MotionDone(id)) break;
        Host::CharacterSetState(id, 0);
        Host::CharacterSetState(id, 5);
        EgoTaskUnlink(&r);
        r.step = EgoProgramSlotFree;
        break;
      default: break;
    }
  }
  --r.counter;
}

void ReactionSpawn(ReactionRecord* r, EgoChr* target) {
  EgoTaskInsert(&EgoSecondTaskList, r, &ReactionTask, r);
  r->target = target;
  Host::CharacterStartMotion(target->character, 64);
  r->step = 0;
}

int32_t Reactions() { return N.targets.count; }
void SetReactionSteps(int32_t step) {
  for (int32_t i = 0; i < Reactions(); ++i) N.reactions[i].step = step;
}

// --- The main program's steps.
void Step0() {
  N.targets.cls = &EgoTgtsClass;
  EgoTgtsInitWide(&N.targets, {&N.targets, &SceneRoot, EgoCasterId, 0, 0});
  Vec4 at = {0.0f, 0.0f, 0.0f, 1.0f};
  Host::ActorGetPosition(Caster(), &at.x, &at.y, &at.z);
  at.w = 1.0f;
  EgoVecCreate(&N.casterPos, at);
  EgoIVecInit(&N.casterRot, &SceneRoot);
  N.casterRot.value = EgoIVec4{0, 65536, 0, 0};
  EgoVecInit(&N.casterScale, &SceneRoot);
  EgoChrGetScale({&Spell0577Caster, &N.casterScale.value.x});
  EgoStdMatCreate(&N.casterMatrix, &EgoRootMatrix, &N.casterPos, &N.casterRot, &N.casterScale);
  Bone(&N.bone70, 70);
  EgoFlashInit(&N.flash);
  EgoChrAttachMatrix(&Spell0577Caster, &N.casterMatrix);
  EgoTaskInsert(&EgoSecondTaskList, &N.motion, &CasterMotionTask, &N.motion);
  N.motion.step = 0;
  Sound(&N.sound, 0);
  M().step = 10;
}

void Step10() {
  Bone(&N.bone12, 12);
  N.pointA.cls = &EgoRtPos2Class;
  EgoRtPos2Init(&N.pointA, &SceneRoot, &N.bone12);
  N.pointA.offset = Vec4{1.65f, -0.14f, -0.4f, 1.0f};
  N.pointB.cls = &EgoRtPos2Class;
  EgoRtPos2Init(&N.pointB, &SceneRoot, &N.bone12);
  N.pointB.offset = Vec4{1.65f, -0.14f, 0.4f, 1.0f};
  EgoScaleCreate(&N.pointScale, 0.05f);
  EgoStdMatCreate(&N.pointMatrixA, &EgoRootMatrix, &N.pointA, EgoRootMatrix.rotationInput, &N.pointScale);
  EgoStdMatCreate(&N.pointMatrixB, &EgoRootMatrix, &N.pointB, EgoRootMatrix.rotationInput, &N.pointScale);
  PartInit(&N.pointPartA, &N.pointMatrixA, 6);
  PartInit(&N.pointPartB, &N.pointMatrixB, 6);
  M().step = 20;
}

void Step21() {
  EgoVecCreate(&N.glowPos, Vec4{-15.0f, 19.7f, -57.0f, 1.0f});
  EgoScaleCreate(&N.glowScale, 6.0f);
  EgoStdMatCreate(&N.glowMatrix, &N.casterMatrix, &N.glowPos, EgoRootMatrix.rotationInput, &N.glowScale);
  PartInit(&N.glowPart, &N.glowMatrix, 7);
  N.bgVal.cls = &EgoBgValLClass;
  EgoBgValLInit({&N.bgVal, &ScreenRoot});
  Spell0577StartShake({1.0f, 1.0f, 4.0f, 4.0f, 15.0f, 0.0f, -1.0f});
}

void FlashTo(const Vec4& to, float rate) {
  EgoFlash& f = N.flash;
  f.endColor = to;
  f.delta = Vec4{to.x - f.color.x, to.y - f.color.y, to.z - f.color.z, to.w - f.color.w};
  f.passCount = 1;
  f.rate = rate;
  f.progress = 0.0f;
}

void Step32() {
  Host::CharacterSetVisible(21, 0);
  Host::CharacterSetVisible(22, 0);
  N.flash.flags |= kEgoFlashDetach;
  FlashTo(Vec4{0.0f, 0.0f, 0.0f, 0.0f}, 0.06666667f);
  EgoBgValL& bg = N.bgVal;
  bg.colourTarget.x = bg.colourTarget.y = bg.colourTarget.z = 0.0f;
  bg.backgroundTarget = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
  bg.flags &= ~kEgoBgValLEased;
  bg.rate = 1.0f;
  bg.progress = 0.0f;
  for (int i = 0; i < 4; ++i) {
    (&bg.colourDelta.x)[i] = (&bg.colourTarget.x)[i] - (&bg.colour.x)[i];
    (&bg.backgroundDelta.x)[i] = (&bg.backgroundTarget.x)[i] - (&bg.background.x)[i];
  }
  N.glowScale.value = Vec4{1.0f, 1.0f, 1.0f, 0.36f};
  N.glowMatrix.parentMatrix = &EgoRootMatrix;
  N.glowMatrix.position = EgoRootMatrix.position;
  Spell0577RemoveAndFree(&N.glowPart);
  PartInit(&N.glowPart, &N.glowMatrix, 3);
  Spell0577ModelSpawn(&N.bone70, &N.casterMatrix);
}

void Step62() {
  N.glowScale.value = Vec4{1.0f, 1.0f, 1.0f, 0.028f};
  N.glowMatrix.position = &N.glowPos;
  Spell0577RemoveAndFree(&N.glowPart);
  EgoNdPartCreate(&N.glowPart, &N.glowMatrix, 8);
  Host::ResourceLoadRange(Spell0577SecondPackage, 21, 25, 2);
  EgoBgValLFadeColor({&N.bgVal, Vec4{200.0f, 200.0f, 200.0f, 128.0f}, 0.02f, 0});
  for (int32_t i = 0; i < Reactions(); ++i) ReactionSpawn(&N.reactions[i], &N.targets.records[i]);
}

void Step63() {
  EgoBgValLFadeColor({&N.bgVal, Vec4{0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 1});
  N.pointScale.value = Vec4{1.0f, 1.0f, 1.0f, 0.07f};
  N.pointScale.value.w *= 0.72f;
  N.pointMatrixA.position = &N.glowPos;
  Spell0577RemoveAndFree(&N.pointPartA);
  EgoNdPartCreate(&N.pointPartA, &N.pointMatrixA, 12);
  PatchProgramsMarkB();
  Sound(&N.sound2, 3);
  SetReactionSteps(50);
}

void Step10001() {
  if (N.motion.step != EgoProgramSlotFree || Spell0577Model.step != EgoProgramSlotFree || !Done(&N.pointPartA))
    return;
  EgoNodeDetach(&N.targets);
  EgoChrGroupRelease(&N.targets);
  EgoTaskUnlink(&M());
  Host::SceneSetFlagC(1);
  EgoNodeDetach(&Spell0577Blur);
}

// Steps 0 to 21 and 40 to 42, the charge: the caster's nodes and motion task, the
// points at bone 12 with their particles; 110 frames on the glow, the
// screen values and the shake; 60 frames later the particle task.
bool ChargeStep(Spell0577MainBlock& m) {
  switch (m.step) {
    case 0: Step0(); return false;
    case 10: Step10(); return true;
    case 20:
      m.frames = 110;
      m.step = 21;
      return true;
    case 21:
      if (m.frames > 0) return false;
      Step21();
      m.step = 40;
      return true;
    case 40:
      m.frames = 60;
      m.step = 41;
      return true;
    case 41: m.step = 42; return false;
    case 42:
      if (m.frames > 0) return false;
      N.glowPos.value = Vec4{5.0f, -30.0f, -3.0f, 1.0f};
      ParticleTaskSpawn(&N.glowPos, &N.casterMatrix);
      m.step = 30;
      return true;
    default: return false;
  }
}

// Steps 30 to 32, the flash: 177 frames on the screen flashes white, and
// 4 frames later goes dark with the scene (Step32).
bool FlashStep(Spell0577MainBlock& m) {
  switch (m.step) {
    case 30:
      m.frames = 177;
      m.step = 31;
      return true;
    case 31:
      if (m.frames > 0) return false;
      N.flash.color = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
      FlashTo(Vec4{255.0f, 255.0f, 255.0f, 255.0f}, 0.2f);
      m.frames = 4;
      m.step = 32;
      return false;
    case 32:
      if (m.frames > 0) return false;
      Step32();
      m.step = 50;
      return true;
    default: return false;
  }
}

// Steps 50 and 51: the glow stopped while the camera program runs from its
// step 170 to its step 410.
bool CameraWaitStep(Spell0577MainBlock& m) {
  switch (m.step) {
    case 50:
      if (Spell0577Camera.step < 170) return false;
      N.glowPart.flags |= kEgoPartStopped;
      m.step = 51;
      return false;
    case 51:
      if (Spell0577Camera.step < 410) return false;
      N.glowPart.flags &= ~kEgoPartStopped;
      m.step = 60;
      return true;
    default: return false;
  }
}

// Steps 60 to 66, the strike: 125 frames on the reactions start (Step62);
// 90 frames later, the package in, the points' particle moves to the glow
// with the second sound (Step63); 62 frames later the first package again,
// the points' particle anew, the program keys halved and the reactions'
// hits; 90 frames later the end.
bool StrikeStep(Spell0577MainBlock& m) {
  switch (m.step) {
    case 60:
      m.frames = 125;
      m.step = 61;
      return true;
    case 61:
      if (m.frames <= 10) m.step = 62;
      return false;
    case 62:
      if (m.frames > 0) return false;
      Step62();
      m.frames = 90;
      m.step = 63;
      return false;
    case 63:
      if (m.frames > 0 || Host::ResourceGroupBusy2(2) != 0) return false;
      Step63();
      m.frames = 62;
      m.step = 64;
      return false;
    case 64:
      if (m.frames > 0) return false;
      Spell0577RemoveAndFree(&N.pointPartA);
      Host::ResourceLoadRange(Spell0577FirstPackage, 0, 1, 2);
      m.step = 65;
      return false;
    case 65:
      if (Host::ResourceGroupBusy2(2) != 0) return false;
      N.pointScale.value.w = 0.05f;
      EgoNdPartCreate(&N.pointPartA, &N.pointMatrixA, 0);
      PatchProgramsHalveKeys();
      SetReactionSteps(EgoProgramEnd);
      m.frames = 90;
      m.step = 66;
      return false;
    case 66:
      if (m.frames > 0) return false;
      m.step = EgoProgramEnd;
      return true;
    default: return false;
  }
}

// The end: the screen values back to full; once the sub-programs are done
// the task goes (Step10001).
bool EndStep(Spell0577MainBlock& m) {
  switch (m.step) {
    case EgoProgramEnd:
      N.bgVal.colourTarget = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
      N.bgVal.backgroundTarget = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
      EgoBgValLStart({&N.bgVal, 0, 0.05f, 1.0f});
      m.step = EgoProgramEnd + 1;
      return false;
    case EgoProgramEnd + 1: Step10001(); return false;
    default: return false;
  }
}

// One step's code, in the phase its step falls in (the charge runs steps 0
// to 21 and 40 to 42, the flash 30 to 32); true when the next step runs in
// the same call.
bool RunStep() {
  Spell0577MainBlock& m = M();
  const int32_t step = m.step;
  if (step >= EgoProgramEnd) return EndStep(m);
  if (step >= 60) return StrikeStep(m);
  if (step >= 50) return CameraWaitStep(m);
  if (step >= 30 && step < 40) return FlashStep(m);
  return ChargeStep(m);
}

}  // namespace

void Spell0577MainProgram(EgoTaskContext*) {
  Spell0577MainBlock& m = M();
  while (RunStep()) {
  }
  if (m.step >= 60 && m.step < EgoProgramEnd) Host::VecCopy(&N.glowPos.value, &CameraLookAtCopy);
  ++m.age;
  --m.frames;
}
