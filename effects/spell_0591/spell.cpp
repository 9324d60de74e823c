// Effect 0591: the bare form of the summoned attackers: three figures
// attack the first three targets twice each while the scene is tinted to a
// dim green over frames 0 to 29 and back over frames 105 to 134.
#include "effects/families/summoned_attackers/summoned_attackers.h"
#include "fxlib/script_writer.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 591, .start = OnLoadedStart::Own, .loadFlag = 1};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppScale, ppp::pppColor,
                                        ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kLifetimes[] = {30, 20, 24, 24};
ON_LOADED_RESOURCES(kPrograms, 4, kLifetimes, PackageCounts({{2, 9}, {3, 9}, {6, 1}}));

constexpr int32_t kStepAreaSize = 0x100000;

constexpr SoundCueItem kImpactCues[] = {{kCuePlayAt, 0, 0, 256}, {kCueEnd, 0, 0, 0}};

int Spell0591DimScene(ScriptContext*) {
  ColorFadeStartFixed<30>(&AttackWork.fade, 1.0f, 0.5f);
  AttackWork.fade.to.y = 0.65f;
  return 0;
}

int Spell0591RestoreScene(ScriptContext*) {
  ColorFadeStartFixed<30>(&AttackWork.fade, 0.5f, 1.0f);
  AttackWork.fade.from.y = 0.65f;
  return 0;
}

SCRIPT(Spell0591Script,
       script::Native(&SummonedCreateAttackers), script::Native(&Spell0591DimScene), script::Wait(25),
       script::Native(&SummonedScheduleAttacks), script::Wait(80),
       script::Native(&Spell0591RestoreScene), script::Wait(30),
       script::End());

constexpr SummonedAttackersMember kMember = {.script = Spell0591Script.First(), .impactCues = kImpactCues};

constinit OnLoadedWork<kPppWorkSize, kStepAreaSize> Work = {};

void OnLoaded() {
  OnLoadedBindPrograms(Work);
  SummonedOnLoaded(&kMember);
}

int Spell0591StartupWait() { return StartupWaitForExtraAlt(kSummonedModel); }

}  // namespace

ON_LOADED_EFFECT_OWN_FRAME(kForms, Work, OnLoaded, &SummonedStart, &Spell0591StartupWait);
