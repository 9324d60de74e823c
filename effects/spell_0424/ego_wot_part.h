// EgoWotPart: a particle-program node that the host steps from a render
// pass rather than the node tree. Its evaluation (slot 1) does nothing; the
// pass registered at its set-up steps its program once per frame while the
// host runs its passes, and takes the node out when the program ends.
#pragma once

#include <stdint.h>

#include "ego/ego_nd_part.h"

// The EgoNdPart payload, then the handle of the node's render pass and the
// user word of its particle callbacks.
struct EgoWotPart : EgoNdPart {
  uint32_t pass;
  uint32_t userWord;
};

extern const EgoClassOf<2> EgoWotPartClass;

// As EgoNdPartInit (the caller sets the class first), then the node is
// registered as a render pass with its own handle as the pass's word.
void EgoWotPartInit(const EgoNdPartRecord& r);
// The pass: node = HandleResolve(handle); nothing while stopped (flags bit
// 1); the delay counted down (unpaused) first; then ViewReset(0) and one
// step of the program.
void EgoWotPartRenderPass(uint32_t handle);
// The pass removed and the node detached.
void EgoWotPartRemove(EgoWotPart* node);
