// EgoNdPart: particle-program nodes.
#include "ego/ego_nd_part.h"

#include "ego/ego_mat.h"
#include "ego/ego_std.h"
#include "frame/frame.h"
#include "frame/host_table.h"
#include "frame/wrappers.h"

// Starts a particle program in an instance held by the node and steps it at the world frame of a
// matrix node. Init links the node and starts the program; an evaluation then works off the delay,
// writes the fade colour and goes on to EgoNdPartStep, which removes the node through a callback
// when the program ends. Remove sets the released flag, which later evaluations and EgoNdPartFree
// test before they touch the instance. The node's manager is made current before the instance is
// started, stepped or released.
EGO_CLASS(EgoNdPartClass, "EgoNdPart", EgoCtrlClass, EgoNdPartRelease, EgoNdPartEvaluate);

namespace {
void MakeCurrent(PppManager* m) { *CurrentPppManager = m; }
void RemoveEnded(EgoNdPart* n) { EgoNdPartRemove(n); }
}  // namespace

void EgoNdPartInit(const EgoNdPartRecord& r) {
  EgoNdPart* n = r.node;
  EgoNodeLink(n, r.parent);
  n->matrix = r.matrix;
  n->manager = r.manager;
  n->flags = 0;
  n->delay = 0;
  MakeCurrent(r.manager);
  uint8_t* set = static_cast<uint8_t*>(r.programSet);
  const uint32_t handle = *reinterpret_cast<const uint32_t*>(set + 16);
  void* const* programs = static_cast<void* const*>(Host::HandleResolve(handle));
  PppStart(&n->instance, 0x1000, programs[r.index], 1);
  // The start scale comes from the set as well, one 16-byte vector per program: program 0 reads
  // byte 32, program 1 byte 48.
  Host::VecCopy(&n->scale, reinterpret_cast<const Vec4*>(set + 16 * (r.index + 2)));
  n->callbackData = 0;
  n->callbackTable = nullptr;
}

void EgoNdPartCreate(EgoNdPart* node, EgoMat* matrix, int32_t index) {
  node->cls = &EgoNdPartClass;
  EgoNdPartInit({node, &ScreenRoot, matrix, EgoProgramSet, &EgoPppManager, index});
}

void EgoNdPartCreate(EgoNdPart* node, EgoMat* matrix) { EgoNdPartCreate(node, matrix, 0); }

// Tests the released flag but does not set it, so call it once per started instance.
void EgoNdPartFree(EgoNdPart* node) {
  if (node->flags & kEgoPartReleased) return;
  MakeCurrent(node->manager);
  Host::PppInstanceRelease(&node->instance);
}

void EgoNdPartRelease(EgoEvalContext* c) { EgoNdPartFree(static_cast<EgoNdPart*>(c->object)); }

void EgoNdPartRemove(EgoNdPart* node) {
  if (!(node->flags & kEgoPartReleased)) {
    MakeCurrent(node->manager);
    Host::PppInstanceRelease(&node->instance);
    node->flags |= kEgoPartReleased;
  }
  EgoNodeDetach(node);
}

void EgoNdPartRemove(EgoEvalContext* c) { EgoNdPartRemove(static_cast<EgoNdPart*>(c->object)); }

void EgoNdPartEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (!c->changed) return;
  EgoNdPart* n = static_cast<EgoNdPart*>(c->object);
  // A released instance is not stepped again (the node may still be pulled
  // after it has removed itself).
  if (n->flags & (kEgoPartStopped | kEgoPartReleased)) return;
  const bool paused = *HostPauseFlag != 0;
  // A delay of 3 skips three unpaused evaluations and the fourth one steps; paused evaluations
  // return here too but do not count.
  if (n->delay > 0) {
    if (!paused) --n->delay;
    return;
  }
  if (!paused && (n->flags & kEgoPartFading)) {
    // A fade of length 0 writes the end colour.
    const float f =
        n->fadeFrames != 0 ? static_cast<float>(n->fadeLeft) / static_cast<float>(n->fadeFrames) : 0.0f;
    const float* s = &n->fadeStart.x;
    const float* e = &n->fadeEnd.x;
    for (int i = 0; i < 4; ++i) {
      // With fadeLeft and fadeFrames both 10, the first pass has f 1.0 and writes the start
      // colour, the eleventh has f 0.0 and writes the end colour. A component of 0.5 is stored as
      // 2048.
      const float v = ((s[i] - e[i]) * f + e[i]) * 4096.0f;
      n->instance.color[i] = static_cast<int16_t>(static_cast<int32_t>(v));
    }
    if (n->fadeLeft == 0) n->flags &= ~kEgoPartFading;
    n->fadeLeft = static_cast<int16_t>(n->fadeLeft - 1);
  }
  EgoNdPartStep(n, &RemoveEnded, n->callbackData);
}

void EgoNdPartStep(EgoNdPart* n, void (*ended)(EgoNdPart*), uint32_t callbackData) {
  const bool paused = *HostPauseFlag != 0;
  for (int i = 0; i < 4; ++i) PppDrawColor[i] = 1.0f;

  EgoMat* m = n->matrix;
  Host::MatCopy(WorldMatrix, &m->world);
  const float axis[3] = {n->scale.x, n->scale.y, n->scale.z};
  for (int i = 0; i < 3; ++i) Host::VecScale(EgoRow(WorldMatrix, i), EgoRow(WorldMatrix, i), axis[i]);
  const float w = m->worldScale.w;
  // The matrix rows above took only the node's own scale; the instance also takes in the matrix
  // node's: scale.x 2, worldScale.x 3 and worldScale.w 0.5 give 3.
  Vec4 s = {n->scale.x * w, n->scale.y * w, n->scale.z * w, n->scale.w};
  Host::VecMul(&s, &s, &m->worldScale);
  s.w = 1.0f;
  n->instance.scale = s;
  Host::MatMultiply(WorldViewMatrix, ViewMatrix, WorldMatrix);
  Host::MatCopy(CurrentWorldViewMatrix, WorldViewMatrix);

  *PppStepState = static_cast<int32_t>(reinterpret_cast<uintptr_t>(ParticleCursor));
  MakeCurrent(n->manager);
  int32_t r;
  {
    HostLock lock;
    r = Host::PppInstanceStep(&n->instance, 0x30);
  }
  // The callback may release the instance, which is why the flag is tested again before the
  // particle callbacks.
  if (r != 0) ended(n);
  // The step state carried the cursor into the step and is read back here; the cast through
  // uint32_t keeps a high address from being sign-extended.
  ParticleCursor = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(static_cast<uint32_t>(*PppStepState)));
  // Callbacks run on a live instance only.
  if (!paused && n->callbackTable != nullptr && !(n->flags & kEgoPartReleased))
    Host::PppRunParticleCallbacks(&n->instance, n->callbackTable, reinterpret_cast<void*>(static_cast<uintptr_t>(callbackData)));
}
