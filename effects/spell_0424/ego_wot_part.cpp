// EgoWotPart: the particle node stepped from a render pass.
#include "effects/spell_0424/ego_wot_part.h"

#include "ego/ego_core.h"
#include "frame/frame.h"
#include "frame/host_table.h"

EGO_CLASS(EgoWotPartClass, "EgoWotPart", EgoCtrlClass, EgoNdPartRelease, EgoNodeEvaluate);

namespace {

// The program has ended: its instance released with the node's manager
// current, the node and then the pass taken out.
void Ended(EgoNdPart* n) {
  EgoWotPart* w = static_cast<EgoWotPart*>(n);
  EgoNdPartRemove(w);
  Host::RenderPassRemove(static_cast<int32_t>(w->pass));
}

}  // namespace

void EgoWotPartInit(const EgoNdPartRecord& r) {
  EgoNdPartInit(r);
  EgoWotPart* w = static_cast<EgoWotPart*>(r.node);
  w->userWord = 0;
  const int32_t self = Host::HandleFromAddress(w);
  const int32_t none = Host::HandleFromAddress(nullptr);
  w->pass = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(
      Host::RenderPassAdd(reinterpret_cast<void*>(&EgoWotPartRenderPass), self, none, 0)));
}

void EgoWotPartRenderPass(uint32_t handle) {
  EgoWotPart* n = static_cast<EgoWotPart*>(Host::HandleResolve(static_cast<int32_t>(handle)));
  if (n == nullptr || (n->flags & kEgoPartStopped)) return;
  if (n->delay > 0) {
    if (*HostPauseFlag == 0) --n->delay;
    return;
  }
  Host::ViewReset(0);
  EgoNdPartStep(n, &Ended, n->userWord);
}

void EgoWotPartRemove(EgoWotPart* node) {
  Host::RenderPassRemove(static_cast<int32_t>(node->pass));
  EgoNodeDetach(node);
}
