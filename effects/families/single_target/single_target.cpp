// The single-target Ego effect program.
#include "effects/families/single_target/single_target.h"

#include "frame/host_table.h"

// These nodes are static, so they hold one run of the effect at a time: SingleTargetSetup fills
// them, and SingleTargetProgram goes on using them on later ticks.
constinit SingleTargetTask SingleTargetMainTask = {};
constinit EgoChrAng SingleTargetFacing = {};
constinit EgoChr SingleTargetChr = {};
constinit EgoSe SingleTargetSounds[2] = {};

namespace {

constexpr float kLateTime = 1.9f;   // spell_0094's late particle
constexpr float kSoundTime = 0.1f;  // spell_0090's sound 0
constexpr int32_t kAllTargets = -5;

// Sets only the targets; both callers follow with a fade call. The fourth channel of colourTarget
// is not written here.
void SetBackgroundTargets(const Vec4& colour, const Vec4& background) {
  EgoBgVal& n = EgoBgValStatic;
  n.colourTarget.x = colour.x;
  n.colourTarget.y = colour.y;
  n.colourTarget.z = colour.z;
  n.backgroundTarget = background;
}

// A further particle of spell_0094 at the first particle's point moved by dy.
void StartExtra(EgoNdPart* particle, EgoVec* position, EgoVec* scale, EgoStdMat* matrix, float dy, float k,
                int32_t program) {
  SingleTargetTask& t = SingleTargetMainTask;
  EgoVecInit(position, &SceneRoot);
  Host::VecCopy(&position->value, &t.position.value);
  // The offset goes into the copy, so the first particle stays where it is and each further one is
  // measured from the same point.
  position->value.y += dy;
  EgoScaleCreate(scale, k);
  EgoStdMatInit({matrix, &SceneRoot, &EgoRootMatrix, position, &SingleTargetFacing, scale});
  EgoNdPartCreate(particle, matrix, program);
}

void RestoreAndEnd(SingleTargetTask* t) {
  const Vec4 one = {1.0f, 1.0f, 1.0f, 1.0f};
  SetBackgroundTargets(one, one);
  EgoBgValFadeOut(0.05f, 1.0f);
  // Unlinking comes last and takes the task off the list SingleTargetSetup put it on, so the
  // restore is not repeated.
  EgoTaskUnlink(&t->item);
}

}  // namespace

int SingleTargetStart(EffectHandle handle) {
  const SingleTargetMember& m = SingleTargetThisMember;
  // The resources come first, because SingleTargetSetup creates the particle and the sounds from
  // them.
  ego_member::StartResources(handle, m.package, m.table, m.workBuffer, m.workSize, 0, m.soundBank);
  // The facing is the first node under the scene root, as no other is linked before it.
  EgoChrAngInit(&SingleTargetFacing);
  SingleTargetFacing.character = EgoTargetIds[0];
  SingleTargetSetup();
  return 0;
}

void SingleTargetSetup() {
  const SingleTargetMember& m = SingleTargetThisMember;
  SingleTargetTask& t = SingleTargetMainTask;
  // The record itself is passed as user data and comes back to SingleTargetProgram as c->data.
  EgoTaskInsert(&EgoFirstTaskList, &t.item, &SingleTargetProgram, &t);
  t.step = 0;
  t.time = 0.0f;

  EgoChr& chr = SingleTargetChr;
  chr.cls = &EgoChrClass;
  EgoChrInit({&chr, &SceneRoot, static_cast<int32_t>(EgoTargetIds[0]), 0});

  EgoVecInit(&t.position, &SceneRoot);
  // Needs chr.object, so the character node has to be initialised before this.
  Host::ActorGetPointPosition(chr.object, kSingleTargetPoint, &t.position.value);
  t.position.value.w = 1.0f;
  EgoVecInit(&t.scale, &SceneRoot);
  EgoStdMatInit({&t.matrix, &SceneRoot, &EgoRootMatrix, &t.position, &SingleTargetFacing, &t.scale});

  bool large = false;
  if (m.largeTest) {
    large = CharacterIsLarge(chr.character) != 0;
    // Only a target that is tested and found not large has its y replaced, by its height less 0.2;
    // otherwise the y of the point stays.
    if (!large) t.position.value.y = Host::ActorGetHeightY(chr.object) - 0.2f;
  }
  // The uniform scale travels in w while x, y and z stay 1.
  t.scale.value = Vec4{1.0f, 1.0f, 1.0f, large ? m.kLarge : m.k};
  t.hitTime = large ? m.hitTimeLarge : m.hitTime;

  EgoNdPartCreate(&t.particle, &t.matrix, large ? m.programLarge : m.program);

  // The sounds sit at the particle's point (spell_0090: the position node
  // taken through the particle's matrix).
  EgoVec* at = m.form == SingleTargetForm::LateSound ? &t.position : &EgoRootPosition;
  const int32_t sounds = m.secondSound ? 2 : 1;
  for (int32_t i = 0; i < sounds; ++i) {
    EgoSe& s = SingleTargetSounds[i];
    EgoSeCreateIn(&SceneRoot, m.package, &s, &t.matrix, at, i);
    // Only sound 0 of this form is held back; a second sound would still start at once.
    if (i == 0 && m.form == SingleTargetForm::LateSound) {
      s.delay = 0;  // started by the program at kSoundTime
    } else {
      EgoSeStartNow(&s);
    }
  }

  EgoBgValStatic.cls = &EgoBgValClass;
  EgoBgValInit({&EgoBgValStatic, &ScreenRoot});
  SetBackgroundTargets(m.colourDim, m.backgroundDim);
  EgoBgValFade(0.1f);
}

void SingleTargetProgram(EgoTaskContext* c) {
  const SingleTargetMember& m = SingleTargetThisMember;
  SingleTargetTask* t = static_cast<SingleTargetTask*>(c->data);
  // Time advances before the tests, so the first call already sees one tick.
  t->time += EgoProgramTick;
  // At most one step is taken per call, whatever the time. In BurstLate a tick from 1.8 to 2.1 s
  // starts the late particle, and the restore waits for the following tick even though its 2.0 s
  // have passed.
  switch (m.form) {
    case SingleTargetForm::Standard:
      if (t->step == 0) {
        if (t->time >= t->hitTime) {
          Host::BattleHit(EgoCasterId, kAllTargets, 0);
          t->step = 1;
        }
      } else if (t->step == 1) {
        if (t->time >= m.restoreTime) RestoreAndEnd(t);
      }
      break;
    case SingleTargetForm::BurstLate:
      if (t->step == 0) {
        if (t->time >= t->hitTime) {
          // The size is asked again here because the setup keeps its answer only in a local; the
          // burst is moved by 20 for a large target, else by 4.
          const float dy = CharacterIsLarge(SingleTargetChr.character) != 0 ? 20.0f : 4.0f;
          StartExtra(&t->burstParticle, &t->burstPosition, &t->burstScale, &t->burstMatrix, dy, 0.288f, 2);
          Host::BattleHit(EgoCasterId, kAllTargets, 0);
          t->step = 1;
        }
      } else if (t->step == 1) {
        if (t->time >= kLateTime) {
          // The shift of -50 is taken from the first particle's point, not from the burst's.
          StartExtra(&t->lateParticle, &t->latePosition, &t->lateScale, &t->lateMatrix, -50.0f, 0.16f, 1);
          t->step = 2;
        }
      } else if (t->step == 2) {
        if (t->time >= m.restoreTime) RestoreAndEnd(t);
      }
      break;
    case SingleTargetForm::LateSound:
      if (t->step == 0) {
        if (t->time >= kSoundTime) {
          EgoSeStartNow(&SingleTargetSounds[0]);
          t->step = 1;
        }
      } else if (t->step == 1) {
        if (t->time >= t->hitTime) {
          Host::BattleHit(EgoCasterId, kAllTargets, 0);
          t->step = 2;
        }
      } else if (t->step == 2) {
        if (t->time >= m.restoreTime) RestoreAndEnd(t);
      }
      break;
  }
}
