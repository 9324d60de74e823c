#include "effects/families/step_chain/target_object_chain.h"

namespace {
const TargetObjectMember& M() { return TargetObjectThisMember; }
}  // namespace

int TargetObjectFirstStep(HostTask* task) { return StepChainFirstStep<&TargetObjectOpeningStep>(task); }

// The opening in its second form.
int TargetObjectOpeningStep(HostTask* task) {
  Host::EffectOpeningStart(1);
  return NextOn(task, &TargetObjectStart, &HostFwd_HostWaitOpening);
}

int TargetObjectStart(HostTask* task) {
  if (M().dimScreen) Host::ScreenFadeTo(0, 0, 0, 64, 15);
  Spawn(&TargetObjectSetUp);
  return NextAfter(task, &TargetObjectHit, 30);
}

int TargetObjectHit(HostTask* task) {
  Host::TargetHit(FirstTarget(), 0);
  return NextOn(task, M().dimScreen ? &TargetObjectFadeBack : &TargetObjectFinish, &HostFwd_HostWaitChainEnd);
}

int TargetObjectFadeBack(HostTask* task) {
  Host::ScreenFadeBack();
  return NextOn(task, &TargetObjectFinish, &HostFwd_HostWaitScreenFade);
}

int TargetObjectFinish(HostTask* task) {
  return M().finishWithWait ? StepChainFinishStep(task) : StepChainFinishNowStep(task);
}

int TargetObjectSetUp(HostTask* task) {
  const TargetObjectMember& m = M();
  if (m.sound == TargetObjectSound::First) Host::HostTaskPlaySound(0);
  ChainObjectPlace(task, m.object, FirstTarget());
  if (m.sound == TargetObjectSound::BeforeShow) Host::HostTaskPlaySound(0);
  ChainObjectShow(task, m.object);
  if (m.sound == TargetObjectSound::AfterShow) Host::HostTaskPlaySound(0);
  return EndOnShowDone(task);
}
