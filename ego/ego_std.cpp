// The standard Ego start and frame routines.
#include "ego/ego_std.h"

#include "frame/frame.h"
#include "frame/host_table.h"

// Holds the state shared by a plug-in's start, load and frame routines, and those routines
// themselves. A start routine records the effect, resets the roots and begins loading; the load
// gate then moves EgoLoadCount from 0 to 4, and the frame and draw routines do nothing before it
// reaches 4. After that each frame steps the tasks and evaluates the roots, either in one routine
// or split into an update and a draw routine. The end is reported from the routine that evaluates
// ScreenRoot.
constinit EffectHandle EgoEffectHandle = 0;
constinit int32_t EgoCasterId = 0;
constinit uint8_t EgoTargetIds[kEgoMaxTargets] = {};
constinit int32_t EgoTargetCount = 0;
constinit Vec4 EgoTargetHomes[kEgoMaxTargets] = {};
constinit float EgoCasterHeight = 0.0f;
constinit int32_t EgoLoadCount = 0;

constinit EgoStdMat EgoRootMatrix = {};
constinit EgoVec EgoRootPosition = {};
constinit EgoIVec EgoRootRotation = {};
constinit EgoVec EgoRootScale = {};

constinit Mat4 EgoProjectionCopy = {};
constinit Mat4 EgoViewCopy = {};
constinit Mat4 EgoViewCopy2 = {};

constinit EgoTaskList EgoFirstTaskList = {};
constinit EgoTaskList EgoSecondTaskList = {};
constinit EgoRoot SceneRoot = {};
constinit EgoRoot ScreenRoot = {};
constinit EgoRoot CameraRoot = {};
constinit EgoRoot BackgroundRoot = {};

constinit PppManager EgoPppManager = {};
constinit void* EgoPackage = nullptr;
constinit void* EgoProgramSet = nullptr;
constinit uint8_t* ParticleCursorBase = nullptr;
constinit uint8_t* ParticleCursor = nullptr;
constinit void* EgoHostWorkArea = nullptr;

constinit EgoBgVal EgoBgValStatic = {};

constinit const EgoSplitForm EgoSplitStandard = {};

// --- Set-up.
void EgoEffectSetup(EffectHandle handle) {
  EgoEffectHandle = handle;
  EgoCasterId = Host::EffectGetCasterId(handle);
  int32_t count = 0;
  const uint8_t* list = static_cast<const uint8_t*>(Host::EffectGetTargets(handle, &count));
  // The arrays hold kEgoMaxTargets; a longer list from the host is cut there.
  if (count < 0 || list == nullptr) count = 0;
  if (count > kEgoMaxTargets) count = kEgoMaxTargets;
  EgoTargetCount = count;
  for (int32_t i = 0; i < count; ++i) EgoTargetIds[i] = list[i];
  for (int32_t i = 0; i < count; ++i) {
    Host::CharacterGetHomePosition(static_cast<int32_t>(EgoTargetIds[i]), &EgoTargetHomes[i]);
    // A home is used as a point: with w at 1, a matrix's translation applies to it.
    EgoTargetHomes[i].w = 1.0f;
  }
  EgoCasterHeight = Host::CharacterGetHeight(EgoCasterId);
  EgoRootMatrixInit();
}

void EgoRootMatrixInit() {
  // Keeps every class record of the tree in the plug-in's data.
  __asm__ volatile("" : : "r"(EgoClassTree));
  EgoNodeInitLoose(&EgoRootPosition, &EgoVecClass);
  EgoRootPosition.value = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  EgoNodeInitLoose(&EgoRootRotation, &EgoIVecClass);
  EgoRootRotation.value = EgoIVec4{0, 0, 0, 0};
  EgoNodeInitLoose(&EgoRootScale, &EgoVecClass);
  EgoRootScale.value = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
  // The matrix takes the addresses of the three inputs, which are set up above and must outlive
  // it; all four are globals.
  EgoStdMatInit({&EgoRootMatrix, nullptr, nullptr, &EgoRootPosition, &EgoRootRotation, &EgoRootScale});
}

void EgoStartResources(EffectHandle handle, const EgoStartForm& f) {
  if (f.setup == EgoSetup::Full) {
    EgoEffectSetup(handle);
  } else {
    // This path leaves the caster, the targets and the height as they were, so a program using it
    // cannot rely on them.
    EgoEffectHandle = handle;
    EgoRootMatrixInit();
  }
  uint8_t* particle_area = f.workBuffer;
  if (f.hostWorkArea > 0) {
    EgoHostWorkArea = Host::WorkAreaAlloc(f.hostWorkArea, 16);
    particle_area = static_cast<uint8_t*>(EgoHostWorkArea);
  }
  // A new run waits for its own resources again.
  EgoLoadCount = 0;
  EgoTaskListInit(&EgoFirstTaskList);
  EgoRootInit(&SceneRoot, 1);
  EgoRootInit(&ScreenRoot, 0);
  // A negative offset ignores the host work area: with the default size the base is workBuffer +
  // 0x100000, where the scratch of an EgoWorkBuffer of that size begins. An offset of 0 with a
  // host work area gives the start of that area.
  ParticleCursorBase = f.particleBaseOffset < 0 ? f.workBuffer + f.workSize : particle_area + f.particleBaseOffset;
  ParticleCursor = ParticleCursorBase;
  // This hook runs before EgoPackage and EgoProgramSet are set for this run, so it must not use
  // them.
  if (f.afterCursor != nullptr) f.afterCursor();

  EgoPackage = f.package;
  Host::ResourcePackagePrepare(f.package);
  EgoProgramSet = PppBindProgramSet(f.package, f.programSetItem, f.table, &EgoPppManager, f.workBuffer, f.workSize, 0);
  // The loads here pass 2, the same number EgoLoadGateStep asks about when it waits for them.
  Host::ResourceLoadRange(f.package, 0, f.loadLast, 2);
  Host::ResourceRegisterRange(f.package, 0, 1000, 2);
  if (f.soundBankItem >= 0) Host::SoundBankLoad(Host::ResourceGetItem(f.package, 6, f.soundBankItem), 0, 2);
  for (int32_t i = 0; i < f.sceneOptionCount; ++i) Host::SceneEnableOption(f.sceneOptions[i]);
}

int EgoStandardStartWith(EffectHandle handle, const EgoStartForm& f) {
  EgoStartResources(handle, f);
  EgoTaskInsert(&EgoFirstTaskList, f.mainTask, f.mainProgram, f.mainTask);
  int32_t* step = &EgoTaskStepWord(f.mainTask);
  // The bound is inclusive because word 0 is the step word itself: clearProgramWords = 0 clears
  // just that, and 3 clears it and the three words after it.
  for (int32_t i = 0; i <= f.clearProgramWords; ++i) step[i] = 0;
  if (f.afterMainTask != nullptr) f.afterMainTask();
  if (f.hitNumber) {
    int32_t t = 0;
    // Only the returned count is used, so one variable takes all three outputs. Three hits give 85
    // * 3 + 207 = 462. The caster and target ids come from EgoEffectSetup, so this option goes
    // with the Full setup.
    const int32_t n = Host::BattleGetHitCount(EgoCasterId, static_cast<int32_t>(EgoTargetIds[0]), &t, &t, &t);
    Host::EffectNumberSet(0, 85 * n + 207);
  }
  if (f.sceneNotify || f.hitNumber) Host::SceneNotifyB();
  return 0;
}

int EgoStandardEnd() {
  Host::SceneNotifyA();
  return 0;
}

// --- The load gate.
bool EgoLoadGateStep(EgoGateForm form) {
  // The states are tested in sequence, not as alternatives, so one call can pass several of them
  // when nothing is busy. A busy answer returns with the state kept, and the next call resumes at
  // that wait without repeating the earlier ones.
  if (EgoLoadCount == 0) {
    if (Host::ResourceGroupBusy(2) != 0) return false;
    EgoLoadCount = 1;
  }
  if (EgoLoadCount == 1) {
    if (Host::ResourceGroupBusy2(2) != 0) return false;
    EgoLoadCount = 2;
  }
  if (EgoLoadCount == 2) {
    if (Host::SoundGroupBusy(2) != 0) return false;
    if (form == EgoGateForm::StateWait) {
      // The request is made once, on leaving state 2; state 3 only polls its result, starting in
      // this same call.
      Host::EffectLoadRequest(EgoEffectHandle, 1);
      EgoLoadCount = 3;
    } else {
      Host::EffectLoadRequest(EgoEffectHandle, 0);
      EgoLoadCount = 4;
    }
  }
  if (EgoLoadCount == 3) {
    if (Host::EffectLoadState(EgoEffectHandle) < 1) return false;
    EgoLoadCount = 4;
  }
  if (EgoLoadCount != 4) return false;
  if (form == EgoGateForm::NoWaitFrameBegin) Host::EffectFrameBegin();
  return true;
}

// --- Per frame.
void EgoFrameHostState() {
  Host::CameraGetProjectionMatrix(&EgoProjectionCopy);
  Host::CameraGetViewMatrix(&EgoViewCopy);
  Host::MatCopy(&EgoViewCopy2, &EgoViewCopy);
  Host::MatCopy(ProjectionMatrix, &EgoProjectionCopy);
  Host::MatCopy(ViewMatrix, &EgoViewCopy);
  // The host reports running and the flags mean paused, so 0 becomes 1 and any other value becomes
  // 0.
  const int32_t paused = Host::SceneIsRunning() == 0 ? 1 : 0;
  *HostPauseFlag = paused;
  EgoPauseFlag = paused;
}

namespace {
void MakeManagerCurrent() { *CurrentPppManager = &EgoPppManager; }

// EgoRootMatrix hangs under no root, so no root evaluation reaches it and the routines evaluate it
// by hand. The context carries EgoFrameStamp, so the stamp must already have been advanced for
// this frame.
void EvaluateRootMatrix() {
  EgoEvalContext c = {&EgoRootMatrix, 0, EgoFrameStamp, {0, 0}};
  EgoStdMatEvaluate(&c);
}

bool ScreenRootEmpty() { return ScreenRoot.childCount == 0; }
}  // namespace

int EgoFrameRoutineWith(uint32_t flags) {
  if (EgoLoadCount < 4) return 0;
  if (flags & kEgoFrameBegin) Host::EffectFrameBegin();
  if (!(flags & kEgoFrameNoManagerStore)) MakeManagerCurrent();
  ParticleCursor = ParticleCursorBase;
  EgoFrameHostState();
  // The stamp moves before any task or node runs, so all of this frame's work sees the same new
  // value.
  ++EgoFrameStamp;
  // Tasks go first so that what they write into nodes is seen by this frame's evaluation, and the
  // root matrix precedes the nodes that may take it as input.
  EgoTaskListRun(&EgoFirstTaskList);
  EvaluateRootMatrix();
  EgoRootEvaluate(&SceneRoot);
  EgoRootEvaluate(&ScreenRoot);
  // SceneRoot is not asked: a node left there, such as a sound, does not hold the effect open.
  if (EgoFirstTaskList.Empty() && ScreenRootEmpty()) Host::EffectReportFinished(EgoEffectHandle);
  return 0;
}

// EgoStartResources sets up only the first list, SceneRoot and ScreenRoot, so the split form needs
// this for the rest. It empties the lists, so it must run before the first task is inserted.
void EgoSplitListsInit() {
  EgoTaskListInit(&EgoFirstTaskList);
  EgoTaskListInit(&EgoSecondTaskList);
  EgoRootInit(&SceneRoot, 1);
  EgoRootInit(&CameraRoot, 1);
  EgoRootInit(&ScreenRoot, 0);
  EgoRootInit(&BackgroundRoot, 0);
}

int EgoUpdateRoutineWith(const EgoSplitForm& form) {
  // The gate is stepped here on every call, so the frame's work begins in the same call that
  // completes the load.
  if (!EgoLoadGateStep(form.gate)) return 0;
  Host::EffectFrameBegin();
  MakeManagerCurrent();
  ParticleCursor = ParticleCursorBase;
  // Only this half advances the stamp; the draw routine evaluates with the value set here.
  ++EgoFrameStamp;
  // The pause flag is the one the previous frame's draw routine left.
  if (form.beforeFirstList != nullptr) form.beforeFirstList();
  EgoTaskListRun(&EgoFirstTaskList);
  EgoRootEvaluate(&CameraRoot);
  EgoRootEvaluate(&BackgroundRoot);
  return 0;
}

int EgoDrawRoutineWith(const EgoSplitForm& form) {
  if (EgoLoadCount < 4) return 0;
  MakeManagerCurrent();
  EgoFrameHostState();
  if (form.afterHostState != nullptr) form.afterHostState();
  // Without the flag, tasks of the second list see the root matrix from its previous evaluation,
  // and changes they make to its inputs count in this frame. With it, they see this frame's
  // matrix.
  const bool matrix_first = (form.flags & kEgoDrawRootMatrixFirst) != 0;
  if (matrix_first) EvaluateRootMatrix();
  EgoTaskListRun(&EgoSecondTaskList);
  if (!matrix_first) EvaluateRootMatrix();
  EgoRootEvaluate(&SceneRoot);
  EgoRootEvaluate(&ScreenRoot);
  // Both lists must be empty here, since a task left in either one may still add work.
  if (EgoFirstTaskList.Empty() && EgoSecondTaskList.Empty() && ScreenRootEmpty()) {
    if (form.beforeReport != nullptr) form.beforeReport();
    Host::EffectReportFinished(EgoEffectHandle);
  }
  return 0;
}

// --- Background fades on the static node.
namespace {
// Starts a fade from the node's present values, so the caller must have stored both targets first.
// Each delta is the whole distance to go: a component at 0.25 with a target of 1.0 gets 0.75.
// Starting again in mid-fade measures from the values reached so far.
void FadeStatic(float rate) {
  EgoBgVal& n = EgoBgValStatic;
  const float* ct = &n.colourTarget.x;
  const float* bt = &n.backgroundTarget.x;
  float* cd = &n.colourDelta.x;
  float* bd = &n.backgroundDelta.x;
  for (int i = 0; i < 4; ++i) {
    cd[i] = ct[i] - (&n.colour.x)[i];
    bd[i] = bt[i] - (&n.background.x)[i];
  }
  n.rate = rate;
  n.progress = 0.0f;
  n.flags &= ~kEgoBgValEased;
}
}  // namespace

void EgoBgValFade(float rate) { FadeStatic(rate); }

// Uses the same deltas and rate as a plain fade; just the release flag and the end value are
// added.
void EgoBgValFadeOut(float rate, float endValue) {
  FadeStatic(rate);
  EgoBgValStatic.flags |= kEgoBgValRelease;
  EgoBgValStatic.endValue = endValue;
}
