// Effect 0383: one particle program at the origin of the scene, started by
// its script on the first frame after set-up; the effect ends 3 frames after
// the first frame on which no instance is left.
#include "effects/families/on_loaded/on_loaded.h"
#include "fxlib/script_writer.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 383, .start = OnLoadedStart::B, .loadFlag = 0, .soundEnd = 0};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppScale, ppp::pppColor, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kLifetimes[] = {40};
ON_LOADED_RESOURCES(kPrograms, 1, kLifetimes, PackageCounts({{2, 1}, {3, 1}, {6, 1}}));

constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit PppInstance Instance = {};

int Spell0383MakeInstance(ScriptContext*) {
  PppInstanceCreate(&Instance, 1.0f, 0, 0);
  InstancePlace(&Instance, Vec4{0.0f, 0.0f, 0.0f, 1.0f});
  return 0;
}

SCRIPT(Timeline,
       script::Native(&Spell0383MakeInstance),
       script::End());

void Spell0383OnLoaded() {
  OnLoadedBindPrograms(Work);
  ScriptStart(&GlobalScript, Timeline.First());
  TaskStart(&EndWatchScript, 0, 2);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0383OnLoaded);
