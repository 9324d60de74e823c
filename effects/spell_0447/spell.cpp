// Effect 0447: the caster starts a caster action and four motions and flies
// from frame 0 over 30 frames on a weighted curve to just in front of the first
// target, where an impact program strikes all targets at frame 30; from
// frame 50 it flies back to where it started. A sound follows the caster
// from the start; the scene dims to half from frame 0 and brightens back
// over frames 65 to 95.
#include "effects/families/curved_flight/curved_flight.h"
#include "fxlib/script_writer.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 447, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppScale, ppp::pppColor,
                                        ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kLifetimes[] = {30, 40, 30, 40};
ON_LOADED_RESOURCES(kPrograms, 4, kLifetimes, PackageCounts({{6, 3}, {9, 1}}));

constexpr int32_t kCasterArg = 0xffff;
constexpr int32_t kStepAreaSize = 0x100000;

constexpr CommandItem kCasterList[] = {
    {88, kCmdWaitMotion}, {89, kCmdWaitMotion}, {90, kCmdWaitMotion}, {91, kCmdWaitMotion},
    {kCmdNoMotion, kCmdEndState0}};
constexpr SoundCueItem kFollowCues[] = {{kCuePlayTracked, 0, 0, 256}, {kCueEnd, 0, 0, 0}};
constexpr SoundCueItem kImpactCuesA[] = {{kCuePlayTracked, 1, 0, 256}, {kCueEnd, 0, 0, 0}};
constexpr SoundCueItem kImpactCuesB[] = {{kCuePlayTracked, 2, 0, 256}, {kCueEnd, 0, 0, 0}};

constexpr CurvedFlightMember kMember = {
    .flightFrames = 30,
    .frameStepCounter = 0,
    .arc = 0,
    .goalAtTop = 0,
    .trails = 0,
    .dimAtFlight = 1,
    .goalBeyond = 3.0f,
    .weights = {0.0f, 0.05f, 0.2f, 0.9f, 1.0f},
    .impactPrograms = {1, 3},
    .impactAtTop = 0,
    .impactCues = {kImpactCuesA, kImpactCuesB},
    .followCues = kFollowCues,
};

SCRIPT(Spell0447Script,
       script::CommandListActor(kCasterArg, &GlobalCommandList, kCasterList),
       script::Native(&CurvedFlightStart), script::SetHook(&CurvedFlightMoveHook), script::Wait(30),
       script::ClearHook(), script::Native(&CurvedFlightImpact), script::Cue(0, &Package, 0), script::Wait(20),
       script::Native(&CurvedFlightReturnStart), script::SetHook(&CurvedFlightMoveHook), script::Wait(30),
       script::ClearHook(), script::Native(&CurvedFlightCasterActionEnd), script::Wait(40),
       script::End());

constinit OnLoadedWork<kPppWorkSize, kStepAreaSize> Work = {};

void Spell0447OnLoaded() {
  OnLoadedBindPrograms(Work);
  CurvedFlightOnLoaded(&kMember, Spell0447Script.First(), false);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0447OnLoaded);
