/*
 * Runs one effect as a chain of host task steps, each doing its work and naming the next step and
 * the wait before it. The start spawns the set-up as a separate task, so the object is placed and
 * shown while the 30 frames to the hit count down. The constant member row decides the sound's
 * place, the dimming and the kind of finish.
 */
#include "effects/families/step_chain/target_object_chain.h"

namespace {
const TargetObjectMember& M() { return TargetObjectThisMember; }
}  // namespace

int TargetObjectFirstStep(HostTask* task) { return StepChainFirstStep<&TargetObjectOpeningStep>(task); }

// The opening in its second form.
int TargetObjectOpeningStep(HostTask* task) {
  Host::EffectOpeningStart(1);
  return ChainNextOn(task, &TargetObjectStart, &HostFwd_HostWaitOpening);
}

int TargetObjectStart(HostTask* task) {
  if (M().dimScreen) Host::ScreenFadeTo(0, 0, 0, 64, 15);
  ChainSpawn(&TargetObjectSetUp);
  return ChainNextAfter(task, &TargetObjectHit, 30);
}

int TargetObjectHit(HostTask* task) {
  Host::TargetHit(ChainFirstTarget(), 0);
  // A member that never dimmed the screen goes straight to the finish, skipping both the fade back
  // and its wait.
  return ChainNextOn(task, M().dimScreen ? &TargetObjectFadeBack : &TargetObjectFinish, &HostFwd_HostWaitChainEnd);
}

int TargetObjectFadeBack(HostTask* task) {
  Host::ScreenFadeBack();
  return ChainNextOn(task, &TargetObjectFinish, &HostFwd_HostWaitScreenFade);
}

int TargetObjectFinish(HostTask* task) {
  return M().finishWithWait ? StepChainFinishStep(task) : StepChainFinishNowStep(task);
}

int TargetObjectSetUp(HostTask* task) {
  const TargetObjectMember& m = M();
  if (m.sound == TargetObjectSound::First) Host::HostTaskPlaySound(0);
  ChainObjectPlace(task, m.object, ChainFirstTarget());
  if (m.sound == TargetObjectSound::BeforeShow) Host::HostTaskPlaySound(0);
  ChainObjectShow(task, m.object);
  if (m.sound == TargetObjectSound::AfterShow) Host::HostTaskPlaySound(0);
  return ChainEndOnShowDone(task);
}
