// Effect 0479: one particle program shown four times in a row, in four
// slots picked by the script's register 0: slot 0 for 15 frames, slot 1 for
// 40, slot 2 for 16, slot 3 until its program ends by itself.
#include "frame/fmath.h"
#include "effects/families/on_loaded/on_loaded.h"
#include "fxlib/script_writer.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 479, .start = OnLoadedStart::B, .loadFlag = 0, .soundEnd = 0};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppColor, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppDrawShape);
constexpr uint16_t kLifetimes[] = {60};
ON_LOADED_RESOURCES(kPrograms, 1, kLifetimes, PackageCounts({{2, 1}, {3, 1}, {6, 1}}));

constexpr int kSlots = 4;
constinit OnLoadedWork<kPppWorkSize> Work = {};
constinit PppSlot Slots[kSlots] = {};

// The slot register 0 names, or null for a number outside the slots.
PppInstance* SlotOf(const ScriptContext* context) {
  const int32_t slot = context->registers[0];
  return slot >= 0 && slot < kSlots ? &Slots[slot].instance : nullptr;
}

int Spell0479MakeInstance(ScriptContext* context) {
  PppInstance* p = SlotOf(context);
  if (p == nullptr) return 0;
  PppInstanceCreate(p, 0.03f, 0, 0);
  InstancePlace(p, Vec4{0.0f, 0.0f, -190.0f, 1.0f}, kPi);
  return 0;
}

// A slot whose program has already ended is no longer listed and is left alone.
int Spell0479ReleaseInstance(ScriptContext* context) {
  if (PppInstance* p = SlotOf(context)) PppInstanceDrop(&EffectPppManager, p);
  return 0;
}

SCRIPT(Timeline,
       script::SetRegister(0, 0),
       script::Native(&Spell0479MakeInstance),
       script::Wait(15),
       script::Native(&Spell0479ReleaseInstance),
       script::SetRegister(0, 1),
       script::Native(&Spell0479MakeInstance),
       script::Wait(40),
       script::Native(&Spell0479ReleaseInstance),
       script::SetRegister(0, 2),
       script::Native(&Spell0479MakeInstance),
       script::Wait(16),
       script::Native(&Spell0479ReleaseInstance),
       script::SetRegister(0, 3),
       script::Native(&Spell0479MakeInstance),
       script::End());

void Spell0479OnLoaded() {
  OnLoadedBindPrograms(Work);
  ScriptStart(&GlobalScript, Timeline.First());
  TaskStart(&EndWatchScript, 0, 0);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0479OnLoaded);
