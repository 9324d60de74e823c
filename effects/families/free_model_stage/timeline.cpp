// The main program of the two-list members: the effect's timeline. It
// hides the first target, makes and moves model A and the model B pair,
// plays particle programs and sounds, and switches the camera program's
// shots by writing CameraProgramStep.
//
// A step either returns after its action or sets the next step and runs it
// in the same call. A wait at the start of a step holds the step; a wait on
// the sound group in the middle of a step polls the host within the call
// and, should the group stay busy past the poll bound, takes up the poll
// again in the next call without repeating the work before it.
#include "effects/families/free_model_stage/free_model_stage.h"

#include "effects/families/ego_member.h"
#include "frame/host_table.h"

namespace {

constexpr int32_t kSceneLift = 0x18b0046;

FreeModelMainBlock& M() { return FreeModelMain; }

// The part of a step before its sound wait runs once; true once the wait is
// over and the rest of the step may run.
bool BeforeSoundWait() { return M().atSoundWait == 0; }
bool SoundWaitOver() {
  M().atSoundWait = 1;
  if (!FreeModelSoundsIdle()) return false;
  M().atSoundWait = 0;
  return true;
}

void InstallShare(int32_t slot) {
  Host::ResourceItemInstall(7, slot, Host::ResourceGetItem(FreeModelSoundPackage, 5, 0));
}
void BankLoad(int32_t sound, int32_t bank) {
  Host::SoundBankLoad(Host::ResourceGetItem(FreeModelSoundPackage, 6, sound), bank, 2);
}

EgoStdMat* MainMatrix() { return &M().MainPartMatNode; }

using StepRow = FreeModelStepRow;
using StepRoutine = bool (*)(const FreeModelTimeline&);

bool Open(const FreeModelTimeline&) {
  InstallShare(Host::CaptureIsReady() != 0 ? 1 : 0);
  return MainRunOn(100);
}

bool FirstSound(const FreeModelTimeline&) {
  FreeModelSound(1, &TargetMatNode);
  M().frameCounter = 0;
  return MainThen(101);
}

bool FirstWait(const FreeModelTimeline&) {
  if (M().frameCounter < 60) return false;
  M().secondsA = 0.0f;
  return MainRunOn(90);
}

// The target vanishes and the main particle starts over the caster's home.
bool Vanish(const FreeModelTimeline& t) {
  if (BeforeSoundWait()) {
    if (t.hideThroughChr) {
      EgoChrHide(&TargetChrNode);
    } else if (TargetChrNode.flags & kEgoChrModel) {
      Host::ActorSetHidden(TargetChrNode.object, 1);
    } else {
      Host::CharacterSetVisible(EgoTargetIds[0], 0);
    }
    TargetPosNode.value.x = 100.0f, TargetPosNode.value.y = 0.0f, TargetPosNode.value.z = -50.0f;
    MainPartGroupBuild();
  }
  if (!SoundWaitOver()) return false;
  FreeModelSound(6, &EgoRootMatrix);
  return MainRunOn(91, 90);
}

// Model A appears and rises, spinning, with its trails.
bool ModelAppears(const FreeModelTimeline&) {
  if (M().secondsA < 2.2f) return false;
  ModelACreate();
  ModelARises();
  return MainRunOn(20);
}

// Copies of model A while it rises; then it settles over the home.
bool Copies(const FreeModelTimeline& t) {
  OmdGroupSpawnStep();
  const int32_t frames = M().frameCounter;
  if (frames == t.orbitShotFrame) CameraProgramStep = 10;
  if (frames < 45) return false;
  ModelAOverHome();
  Host::ActorStartMotionInSet(ModelA, 1, 179);
  Host::ActorSetMotionOption(ModelA, 0);
  ModelACopiesEnd();
  return MainThen(30);
}

bool Settle(const FreeModelTimeline&) { return MainThen(31); }

// The first burst: the main particle changes and two sounds follow.
bool Burst(const FreeModelTimeline&) {
  FreeModelMainBlock& m = M();
  if (BeforeSoundWait()) {
    if (m.frameCounter < 7) return false;
    ModelAStop();
    m.MainPartPosNode.value = HomePosition;
    m.MainPartPosNode.value.y -= 7.5f;
    m.MainPartScaleNode.value.w = 0.2f;
    MainPartSet(1);
  }
  if (!SoundWaitOver()) return false;
  FreeModelSound(7, MainMatrix());
  BankLoad(8, 0);
  FreeModelSound(2, MainMatrix());
  return MainThen(32, 100);
}

// Model A's spin slows and reverses; then it sinks and the others vanish.
bool Slow(const FreeModelTimeline& t) {
  FreeModelMainBlock& m = M();
  int32_t& spin = m.ModelASpinNode.value.y;
  if (spin >= 0) {
    spin -= 64;
    return false;
  }
  if (m.frameCounter == 119) {
    CameraProgramStep = 20;
    EgoNodeDetach(&m.ModelASpinNode);
    ModelAOffsetNode.value.y -= CasterScaleNode.value.y * 150.0f;
    m.ModelAAccelNode.value.y = -0.012f;
    m.ModelAVelocityNode.value.y = 0.0f;
    ModelStartMotion(ModelA, 176);
    ModelCommand(ModelA);
    int32_t count = 0;
    const uint8_t* list = static_cast<const uint8_t*>(Host::BattleGetCharacterList(t.hiddenList, &count));
    for (int32_t i = 0; list != nullptr && i < count; ++i) {
      const int32_t c = list[i];
      if (t.hiddenSpareCasterAndTarget && (c == EgoCasterId || c == EgoTargetIds[0])) continue;
      Host::CharacterSetVisible(c, 0);
    }
  }
  if (m.frameCounter < 120) return false;
  if (!(m.MainPartNode.flags & kEgoPartReleased)) EgoNdPartRemove(&m.MainPartNode);
  FreeModelSound(3, MainMatrix());
  m.secondsB = 0.0f;
  return MainRunOn(40);
}

// The model B pair arrives.
bool PairArrives(const FreeModelTimeline& t) {
  FreeModelMainBlock& m = M();
  if (m.secondsB < 1.3f) return false;
  EgoNodeDetach(&m.ModelAAccelNode);
  m.ModelAVelocityNode.value.y = -0.7f;
  m.MainPartScaleNode.value = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
  m.MainPartScaleNode.value.w = 0.15f;
  m.MainPartPosNode.value.y += 6.0f;
  if (t.liftScene != 0 && Host::BattleGetSceneId() == t.liftScene) m.MainPartPosNode.value.y -= 0.5f;
  EgoNdPartCreate(&m.MainPartNode, MainMatrix(), 6);
  CasterScaleNode.value.w *= 4.0f;
  Host::ExtraResourceBindPart(kFreeModelB, 1);
  ModelBGroupBuild();
  return MainRunOn(50, 30);
}

bool PairWait(const FreeModelTimeline&) {
  if (Host::ActorIsMotionPlaying(ModelB[0]) != 0) return false;
  if (Host::CaptureIsReady() != 0) return MainThen(54);
  M().frameCounter = 0;
  return MainThen(51);
}

// Without a capture: the second model moves, and the shards fly.
bool SecondMoves(const FreeModelTimeline&) {
  FreeModelMainBlock& m = M();
  if (BeforeSoundWait()) {
    if (m.frameCounter == 1) {
      m.ModelBGroup[1].position.value = HomePosition;
      ModelStartMotion(ModelB[1], 177);
      ModelCommand(ModelB[1]);
      CameraProgramStep = 40;
    }
    if (m.frameCounter < 2) return false;
    ModelAOffsetNode.value.y = CasterScaleNode.value.y * -150.0f;
    MainPartSet(3);
    m.secondsB = 0.0f;
    m.spawnCounter = kShards;
    FreeModelSound(5, MainMatrix());
  }
  if (!SoundWaitOver()) return false;
  FreeModelSound(8, MainMatrix());
  BankLoad(9, 1);
  m.frameCounter = 0;
  return MainRunOn(52);
}

bool Shards(const FreeModelTimeline&) {
  FreeModelMainBlock& m = M();
  ShardGroupSpawnStep(false);
  if (m.frameCounter < 30) return false;
  ModelAOffsetNode.value.y = CasterScaleNode.value.y * -150.0f;
  m.ModelBGroup[0].position.value = HomePosition;
  CameraProgramStep = 50;
  Host::ActorResetMotion(ModelB[0]);
  Host::ActorStartMotionInSet(ModelB[0], 1, 177);
  Host::ActorSetMotionOption(ModelB[0], 0);
  m.secondsB = 0.0f;
  m.spawnCounter = kShards;
  m.frameCounter = 0;
  return MainRunOn(53);
}

bool ShardsAgain(const FreeModelTimeline&) {
  ShardGroupSpawnStep(true);
  if (M().frameCounter < 30) return false;
  return MainRunOn(54);
}

// The caster returns, drawn by its own frame; the model B pair is given back.
bool CasterReturns(const FreeModelTimeline&) {
  FreeModelMainBlock& m = M();
  Host::CharacterSetVisible(EgoCasterId, 1);
  CameraProgramStep = 60;
  Host::ActorStartMotionInSet(CasterActor, 1, 201);
  Host::ActorSetMotionOption(CasterActor, 0);
  Host::ActorAttachMatrix(CasterActor, &CasterMatNode.local);
  // Each object is given back once: the end routine then passes 0 for it.
  for (void*& object : ModelB) {
    Host::ActorRestore(object);
    object = nullptr;
  }
  m.secondsB = 0.0f;
  m.frameCounter = 0;
  return MainThen(m.step + 1);
}

bool PairGone(const FreeModelTimeline&) {
  FreeModelMainBlock& m = M();
  ModelBGroupRemoveParticles();
  if (Host::CaptureIsReady() == 0) ShardGroupRemove();
  m.MainPartPosNode.value.y -= 2.0f;
  m.MainPartScaleNode.value.w = 0.35f;
  MainPartSet(2);
  return MainRunOn(56);
}

// Model A settles on the caster's bone.
bool OnTheBone(const FreeModelTimeline&) {
  FreeModelMainBlock& m = M();
  if (BeforeSoundWait()) {
    ModelAOnTheBone();
    Host::ActorStartMotionInSet(ModelA, 1, 177);
    Host::ActorSetMotionOption(ModelA, 0);
    m.frameCounter = 0;
    FreeModelSound(4, MainMatrix());
  }
  if (!SoundWaitOver()) return false;
  FreeModelSound(9, MainMatrix());
  BankLoad(0, 0);
  Host::ResourceLoadRange(FreeModelPackage, 12, 12, 2);
  m.secondsB = 0.0f;
  return MainRunOn(57);
}

bool BoneShot(const FreeModelTimeline&) {
  if (M().secondsB < 1.2f) return false;
  return MainRunOn(58, 70);
}

bool ModelALeaves(const FreeModelTimeline&) {
  FreeModelMainBlock& m = M();
  if (m.secondsB < 4.45f) return false;
  m.ModelAVelocityNode.value.z = -0.4f;
  m.ModelAVelocityNode.value.y = -1.0f;
  return MainThen(70);
}

bool CasterActive(const FreeModelTimeline&) {
  Host::ModelActivate(CasterActor);
  M().secondsB = 0.0f;
  return MainThen(71, 80);
}

bool CasterMotion(const FreeModelTimeline&) {
  FreeModelMainBlock& m = M();
  if (BeforeSoundWait()) {
    if (m.frameCounter < 178) return false;
    CameraProgramStep = 110;
    ModelStartMotion(CasterActor, 200);
    ModelCommand(CasterActor);
  }
  if (!SoundWaitOver()) return false;
  FreeModelSound(0, &EgoRootMatrix);
  m.frameCounter = 0;
  return MainThen(80);
}

bool EndStep(const FreeModelTimeline&) { return MainRunOn(EgoProgramEnd + 1, EgoProgramEnd); }

bool Closing(const FreeModelTimeline& t) {
  if (M().frameCounter <= 125) return false;
  return EndStep(t);
}

bool Release(const FreeModelTimeline&) {
  Host::ActorResetMotion(CasterActor);
  EgoChrHandBack(&TargetChrNode);
  EgoTaskUnlink(&M().item);
  return false;
}

constexpr StepRow kSteps[] = {
    {0, &Open},         {100, &FirstSound},    {101, &FirstWait}, {90, &Vanish},        {91, &ModelAppears},
    {20, &Copies},      {30, &Settle},         {31, &Burst},      {32, &Slow},          {40, &PairArrives},
    {50, &PairWait},    {51, &SecondMoves},    {52, &Shards},     {53, &ShardsAgain},   {54, &CasterReturns},
    {55, &PairGone},    {56, &OnTheBone},      {57, &BoneShot},   {58, &ModelALeaves},  {70, &CasterActive},
    {71, &CasterMotion}, {80, &Closing},       {EgoProgramEnd, &EndStep}, {EgoProgramEnd + 1, &Release},
};

StepRoutine Find(const FreeModelTimeline& t, int32_t step) {
  for (int32_t i = 0; i < t.ownStepCount; ++i)
    if (t.ownSteps[i].step == step) return t.ownSteps[i].run;
  for (const StepRow& r : kSteps)
    if (r.step == step) return r.run;
  return nullptr;
}

}  // namespace

void FreeModelMainProgram(EgoTaskContext*, const FreeModelTimeline& t) {
  FreeModelMainBlock& m = M();
  m.secondsA += EgoProgramTick;
  ++m.frameCounter;
  m.secondsB += EgoProgramTick;
  // Steps without a row do nothing.
  for (StepRoutine run = Find(t, m.step); run != nullptr && run(t); run = Find(t, m.step)) {
  }
  if (t.homeRefresh) {
    Host::CharacterGetHomePosition(EgoCasterId, &HomePosition);
    HomePosition.w = 1.0f;
  }
}

// --- Helpers the main programs share.
bool FreeModelSoundsIdle() {
  for (int32_t i = 0; i < kFreeModelSoundPolls; ++i)
    if (Host::SoundGroupBusy(kFreeModelSoundGroup) == 0) return true;
  return false;
}

void FreeModelSound(int32_t index, EgoMat* matrix, bool positional) {
  EgoSe& s = M().sounds[index];
  EgoSeCreateIn(&SceneRoot, FreeModelSoundPackage, &s, matrix, &EgoRootPosition, index);
  EgoSeStartNow(&s);
  if (!positional) s.flags |= kEgoSeNotPositional | 4u;
}
