// A small effect on the step-chain frame, for the frame's playthrough tests.
//
// Its one task: the shared chain-start wait, then three steps of its own (a
// sound, a 12-frame wait, a second sound), then the shared finish with its
// chain-end wait and the shared end step. Its end is the host's to decide,
// once the task has ended.
#include "frame/info_block.h"
#include "frame/overlay.h"
#include "frame/ppp_table.h"
#include "frame/resource_package.h"
#include "fxlib/step_chain_frame.h"

namespace {

PPP_TABLE(Programs, ppp::pppDummyFunc, ppp::pppAccele, ppp::pppMove);
constexpr PackageComposition kPackage = PackageCounts({{6, 2}, {8, 1}});
RESOURCE_PACKAGE_WITH_TABLE_LIST(Package, kPackage, Programs);

constexpr InfoBlockDesc kInfo{.number = {'9', '9', '9', '8'}};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

constexpr int32_t kHoldFrames = 12;

int ProbeLastStep(HostTask* task) {
  Host::HostTaskPlaySound(1);
  return Host::HostTaskSetStep(task, &StepChainFinishStep);
}

int ProbeHoldStep(HostTask* task) {
  Host::HostTaskSetStep(task, &ProbeLastStep);
  return Host::HostTaskWaitFrames(task, kHoldFrames);
}

int ProbeSoundStep(HostTask* task) {
  Host::HostTaskPlaySound(0);
  return Host::HostTaskSetStep(task, &ProbeHoldStep);
}

constexpr StepChainDescription kChain = {&Package.package, Package.tableList, &StepChainFirstStep<&ProbeSoundStep>};

}  // namespace

EFFECT_OVERLAY_TABLE(StepChainOverlayTable(&StepChainStart<kChain>, &InfoBlock));
