// Effect 0671: one particle program held in front of the camera at a
// constant size on screen, stepped and drawn from a draw hook of the effect,
// shown until the host sends the effect's end event through overlay word 8.
// The script starts the overlay on its first frame, waits 5 frames and then
// waits for the event; the end is reported on every frame from the frame
// after, without the countdown.
#include "effects/families/on_loaded/on_loaded.h"
#include "effects/families/screen_facing/screen_facing.h"
#include "fxlib/script_writer.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 671, .start = OnLoadedStart::B};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppScale, ppp::pppColor, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kLifetimes[] = {120};
ON_LOADED_RESOURCES(kPrograms, 1, kLifetimes, PackageCounts({{2, 1}, {3, 1}}));

// The overlay's size on screen: its scale is 1024 / projection x this.
constexpr float kFacingFactor = 0.003f;
constexpr float kOverlayScale = 0.003f;
constexpr int32_t kOverlayDelay = 30;
constexpr int32_t kNoHook = -1;

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit PppInstance Overlay = {};
constinit int32_t EndFlag = 0;
constinit int32_t HookHandle = kNoHook;

void Spell0671FacingCallback(PppInstance* p) { ScreenFacingInstanceStep(p, kFacingFactor); }

PppInstance* Spell0671InstanceCreate(PppInstance* p) { return PppInstanceCreate(p, kOverlayScale, 0, kOverlayDelay); }

// The host calls it while it draws the scene: the overlay is stepped and
// drawn here, once per host draw.
int Spell0671DrawHook() {
  Host::ScreenTintBegin();
  Host::ScreenSetTint(1.0f, 1.0f, 1.0f, 1.0f, 0);
  PppUpdateAll();
  return 0;
}

int Spell0671Begin(ScriptContext*) {
  Host::EffectSignal(1);
  Spell0671InstanceCreate(&Overlay);
  Overlay.updateCallback = &Spell0671FacingCallback;
  Overlay.matrixMode = kPppMatrixRows;
  HookHandle = Host::DrawHookAdd(reinterpret_cast<void*>(&Spell0671DrawHook), 0, 0, 0);
  return 0;
}

// An event that came earlier stays in the flag and takes effect here.
int Spell0671WaitEnd(ScriptContext* context) {
  if (EndFlag != 1) return 0;
  PppReleaseAll();
  Host::DrawHookRemove(HookHandle);
  HookHandle = kNoHook;
  context->state = kScriptRunning;
  return 0;
}

SCRIPT(Timeline,
       script::Native(&Spell0671Begin),
       script::Wait(5),
       script::WaitNative(&Spell0671WaitEnd),
       script::End());

// Overlay word 8: the host wants the overlay gone.
int Spell0671EndEvent() {
  EndFlag = 1;
  return 0;
}

void Spell0671EndWatch(TaskNode*) {
  if (ScriptVmRunGlobal() == 1) Host::EffectReportFinished(CurrentEffectHandle);
}

void Spell0671OnLoaded() {
  OnLoadedBindPrograms(Work);
  HookHandle = kNoHook;
  EndFlag = 0;
  ScriptStart(&GlobalScript, Timeline.First());
  TaskStart(&Spell0671EndWatch, 0, 2);
}

}  // namespace

ON_LOADED_EFFECT_EVENT(kForms, Work, Spell0671OnLoaded, &Spell0671EndEvent);
