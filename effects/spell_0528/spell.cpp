// Effect 0528: sparks appear around one point of the caster at a period that
// shortens over 120 frames, while part 1 of the caster's model is hidden, its
// part value lowered step by step and the part shown again; a parallel task
// plays the caster's action and reports the effect's action complete.
#include "effects/families/step_chain/chain.h"

namespace {

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppColMove, ppp::pppScale, ppp::pppSRandFV,
                                        ppp::pppDrawMatrix, ppp::pppDrawMdl, ppp::pppDrawShape);
STEP_CHAIN_RESOURCES(Package, PackageCounts({{2, 3}, {3, 1}, {6, 1}}), kPrograms, 2);

constexpr int32_t kSparkPoint = 235;
constexpr int32_t kPart = 1;

constinit int32_t K = 0;  // the spark routine's frame counter

constexpr ChainObject kO1 = ChainAtPoint(kSparkPoint, 0, 0.65f, 2).At(0, 15, 0).Turned(-30, 0, 0);

int O1(HostTask* task) {
  task->displayFlags |= 0x10;
  return ChainObjectStep(task, kO1, ChainCaster());
}

int Spell0528Spark(HostTask* task) {
  float d[4];
  const float x = 2.0f * ChainRandom() - 1.0f;
  const float y = 2.0f * ChainRandom() - 1.0f;
  const float z = 2.0f * ChainRandom() - 1.0f;
  ChainSetVec(d, x, y, z);
  Host::VecNormalize(d, d);
  const float s = ChainRandom() * 20.0f + 10.0f;
  task->displayFlags |= 0x2000;
  Host::HostTaskAttachToCharacterPoint(task, ChainCaster(), kSparkPoint);
  ChainSetVec(task->position, d[0] * s, d[1] * s, d[2] * s);
  ChainSetVec(task->velocity, d[0] * 0.1f, d[1] * 0.1f, d[2] * 0.1f);
  ChainSetVec(task->rotation, 90.0f, 0.0f, 0.0f);
  ChainSetScale(task, 0.75f);
  Host::HostTaskShow(HostTaskContext, task, 0, 0);
  return ChainEndOnShowDone(task);
}

int ActionDone(HostTask* task) {
  Host::HostTaskContextFinish();
  ChainEndTask(task);
  return 0;
}
int Action(HostTask* task) {
  Host::CharacterRequestAction(ChainCaster(), 194);
  return ChainNextOnAction(task, &ActionDone, ChainCaster());
}

// --- the main chain ---

int S5(HostTask* task) { return ChainNext(task, &StepChainEndStep); }

bool SparkDue(int32_t k) {
  if (k < 20) return k % 8 == 0;
  if (k < 70) return k % 5 == 0;
  return k % 3 == 0;
}

// Every frame: a spark on the frames its period names; from frame 100 on the
// part value of part 1 goes down by a twentieth a frame, and at frame 120
// the part is shown again.
int Spell0528SparkStep(HostTask* task) {
  void* actor = Host::CharacterGetActorB(ChainCaster());
  if (SparkDue(K)) ChainSpawn(&Spell0528Spark);
  if (K < 100) {
    K += 1;
    return 0;
  }
  if (K == 100) ChainSpawn(&O1);
  if (K < 120) {
    Host::ActorSetPartValue(actor, kPart, 1.0f - static_cast<float>(K - 100) / 20.0f);
    K += 1;
    return 0;
  }
  int result = 0;
  if (K == 120) {
    Host::ActorSetPartVisible(actor, kPart, 1);
    result = ChainNextOn(task, &S5, &HostFwd_HostWaitChainEnd);
  }
  K += 1;
  return result;
}

int S3(HostTask* task) {
  Host::HostTaskPlaySound(0);
  ChainSpawn(&Action);
  Host::HostTaskSetUpdate(task, &Spell0528SparkStep);
  return 0;
}

int Spell0528FirstStep(HostTask* task) {
  void* actor = Host::CharacterGetActorB(ChainCaster());
  Host::ActorSetPartValue(actor, kPart, 1.0f);
  Host::ActorSetPartVisible(actor, kPart, 0);
  K = 0;
  return ChainNextOn(task, &StepChainOpeningStep<&S3>, &HostFwd_HostWaitChainStart);
}

}  // namespace

STEP_CHAIN_EFFECT_LARGE(528, &Spell0528FirstStep);
