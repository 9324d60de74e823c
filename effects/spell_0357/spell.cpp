// Effect 0357: a stream of small particles flows from the caster's body to
// the first target for 180 frames, four a frame. Each starts at a random
// point of the caster's volume and flies in 15 frames to the matching point
// of the target's volume; half of them burst on arrival. Meanwhile a timer
// makes the target flinch nine times and then lands the hit.
#include "effects/families/step_chain/chain.h"

namespace {

// The package, the particle tasks and the main chain below meet in the STEP_CHAIN_EFFECT line,
// which names Spell0357FirstStep as the entry.
constexpr auto kPrograms = MakePppTable(ppp::pppAccele, ppp::pppMove, ppp::pppColMove, ppp::pppScale, ppp::pppRandFV,
                                        ppp::pppRandHCV, ppp::pppDrawMatrix, ppp::pppDrawShape);
STEP_CHAIN_RESOURCES(Package, PackageCounts({{2, 2}, {3, 2}, {6, 2}}), kPrograms, 2);

constexpr int32_t kStreamFrames = 180;
constexpr int32_t kParticlesPerFrame = 4;
constexpr int32_t kReactions = 10;  // the tenth call lands the hit

struct StreamState {
  int32_t streamFrames;
  int32_t reactionCount;
};
// Static, so its counts outlive a play; Spell0357FirstStep has to clear them.
constinit StreamState S = {};

void CopyMatrix(float* to, const void* from) {
  const float* f = static_cast<const float*>(from);
  for (int i = 0; i < 16; ++i) to[i] = f[i];
}

constexpr ChainObject kGlow = ChainOnCharacter(0, 0x10, 0.02f, 0).At(0, 0, -5);
int Glow(HostTask* task) { return ChainObjectStep(task, kGlow, ChainCaster()); }

// Picks its own random point on the target, so a burst does not sit exactly where its particle
// arrived. With a random value of 0.75, x is half the extent to one side; y runs from 0 to minus
// the full height extent.
int Spell0357TargetBurst(HostTask* task) {
  float mt[16];
  CopyMatrix(mt, Host::CharacterGetMatrix(ChainFirstTarget(), 0));
  const float eyt = Host::CharacterGetExtentY(ChainFirstTarget());
  const float ext = Host::CharacterGetExtentX(ChainFirstTarget());
  const float x = ext * (2.0f * ChainRandom() - 1.0f);
  const float y = -eyt * ChainRandom();
  float local[4] = {x, y, -0.5f * ext, 1.0f};
  float point[4];
  Host::VecTransform(point, mt, local);
  const float spin = ChainRandom() * 360.0f;
  const float size = ChainRandom() * 0.08f + 0.08f;
  task->displayFlags |= 0x4000;
  ChainSetVec(task->position, point[0], point[1], point[2]);
  ChainSetVec(task->rotation, 0.0f, 0.0f, spin);
  ChainSetScale(task, size);
  Host::HostTaskShow2(HostTaskContext, task, 0);
  return ChainNextOn(task, &StepChainEndStep, &HostFwd_HostWaitShow2Done);
}

// A task of its own kind of step: it replaces the particle's routine after the wait, starts the
// burst as a separate task and ends the particle.
int BurstSpawner(HostTask* task) {
  ChainSpawn(&Spell0357TargetBurst);
  ChainEndTask(task);
  return 0;
}

int Spell0357StreamParticle(HostTask* task) {
  // The same two random values place both the start and the end point, which is what makes them
  // match: r2 = 0.5 means half the height on the caster and on the target, whatever their sizes.
  const float r1 = ChainRandom(), r2 = ChainRandom();
  const int32_t caster = ChainCaster(), target = ChainFirstTarget();
  float mc[16], mt[16];
  CopyMatrix(mc, Host::CharacterGetMatrix(caster, 0));
  // Both matrices are read once, at the start, so a particle does not follow a target that moves
  // during its flight.
  CopyMatrix(mt, Host::CharacterGetMatrix(target, 0));
  const float eyc = Host::CharacterGetExtentY(caster);
  const float eyt = Host::CharacterGetExtentY(target);
  const float exc = Host::CharacterGetExtentX(caster);
  const float ext = Host::CharacterGetExtentX(target);
  float lc[4] = {exc * (2.0f * r1 - 1.0f), -eyc * r2, -2.0f * exc, 1.0f};
  float lt[4] = {ext * (2.0f * r1 - 1.0f), -eyt * r2, -ext, 1.0f};
  float pc[4], pt[4];
  Host::VecTransform(pc, mc, lc);
  Host::VecTransform(pt, mt, lt);
  task->displayFlags |= 0x2000;
  ChainSetVec(task->position, pc[0], pc[1], pc[2]);
  // One fifteenth of the distance per frame covers it in 15 frames; the wait before BurstSpawner
  // has to stay equal to this.
  constexpr float kFifteenth = 0.0666667f;
  ChainSetVec(task->velocity, (pt[0] - pc[0]) * kFifteenth, (pt[1] - pc[1]) * kFifteenth, (pt[2] - pc[2]) * kFifteenth);
  ChainSetScale(task, 0.01f);
  Host::HostTaskShow3(HostTaskContext, task, 1);
  task->show3Form = 66;
  if (rand() % 2 == 1) return ChainNextAfter(task, &BurstSpawner, 15);
  return ChainEndAfter(task, 30);
}

// The count rises before the test, so calls 1 to 9 flinch and call 10 hits. With the first call
// after 15 frames and 20 between calls, the hit comes at 15 + 9 * 20 = 195, after the 180 frames
// of the stream.
int Spell0357ReactionTimer(HostTask* task) {
  S.reactionCount += 1;
  if (S.reactionCount < kReactions) {
    Host::CharacterPlayHitReaction(ChainFirstTarget(), 5, 1);
    return ChainNextAfter(task, &Spell0357ReactionTimer, 20);
  }
  Host::TargetHit(ChainFirstTarget(), 0);
  ChainEndTask(task);
  return 0;
}
int ReactionStart(HostTask* task) { return ChainNextAfter(task, &Spell0357ReactionTimer, 15); }

// --- the main chain ---

int S7(HostTask* task) {
  Host::CharacterRequestAction(ChainCaster(), 180);
  return ChainNextOnAction(task, &StepChainFinishNowStep, ChainCaster());
}

// Returning 0 keeps this step as the task's update, so it runs again next frame. The 180th call
// still spawns its four particles, 720 in total, and then moves on to S7.
int Spell0357StreamStep(HostTask* task) {
  for (int32_t i = 0; i < kParticlesPerFrame; ++i) ChainSpawn(&Spell0357StreamParticle);
  S.streamFrames += 1;
  if (S.streamFrames >= kStreamFrames) return ChainNext(task, &S7);
  return 0;
}

int S5(HostTask* task) {
  Host::CharacterRequestAction(ChainCaster(), 179);
  ChainSpawn(&ReactionStart);
  Host::HostTaskPlaySound(0);
  // The reaction timer is spawned in the same step that installs the stream, so both count from
  // the same moment.
  Host::HostTaskSetUpdate(task, &Spell0357StreamStep);
  return 0;
}
int S4(HostTask* task) {
  Host::HostTaskPlaySound(1);
  ChainSpawn(&Glow);
  return ChainNextOnAction(task, &S5, ChainCaster());
}
int S3(HostTask* task) {
  Host::CharacterRequestAction(ChainCaster(), 178);
  return ChainNextAfter(task, &S4, 10);
}

int Spell0357FirstStep(HostTask* task) {
  // Without this reset a second play would find streamFrames already at its limit and leave the
  // stream after one call.
  S.streamFrames = 0;
  S.reactionCount = 0;
  return ChainNextOn(task, &StepChainOpeningStep<&S3>, &HostFwd_HostWaitChainStart);
}

}  // namespace

STEP_CHAIN_EFFECT(357, &Spell0357FirstStep);
