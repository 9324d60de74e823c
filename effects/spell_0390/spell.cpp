// Effect 0390: the caster starts a caster action and four motions, flies
// from frame 20 over 50 frames on a weighted curve to just in front of the first
// target with an arc whose height grows with the distance, drops four trail
// programs at its bone 3 on the way, and at frame 73 an impact program
// strikes all targets. A sound follows the caster from frame 9; the scene
// dims to half from frame 20 and brightens back over frames 108 to 138.
#include "effects/families/curved_flight/curved_flight.h"
#include "fxlib/script_writer.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 390, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppScale, ppp::pppColor,
                                        ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kLifetimes[] = {40, 30, 24, 30, 40};
ON_LOADED_RESOURCES(kPrograms, 5, kLifetimes, PackageCounts({{6, 3}, {9, 1}}));

constexpr int32_t kCasterArg = 0xffff;
constexpr int32_t kStepAreaSize = 0x100000;

constexpr CommandItem kCasterList[] = {
    {176, kCmdWaitMotion}, {177, kCmdWaitMotion}, {178, kCmdWaitMotion}, {179, kCmdWaitMotion},
    {kCmdNoMotion, kCmdEndState0}};
constexpr SoundCueItem kFollowCues[] = {{kCueWait, 9, 0, 0}, {kCuePlayTracked, 0, 0, 256}, {kCueEnd, 0, 0, 0}};
constexpr SoundCueItem kImpactCuesA[] = {{kCuePlayTracked, 1, 0, 256}, {kCueEnd, 0, 0, 0}};
constexpr SoundCueItem kImpactCuesB[] = {{kCuePlayTracked, 2, 0, 256}, {kCueEnd, 0, 0, 0}};

constexpr CurvedFlightMember kMember = {
    .flightFrames = 50,
    .frameStepCounter = 1,
    .arc = 1,
    .goalAtTop = 1,
    .trails = 1,
    .dimAtFlight = 0,
    .goalBeyond = 10.0f,
    .weights = {0.0f, 0.3f, 0.65f, 0.9f, 1.0f},
    .impactPrograms = {0, 4},
    .impactAtTop = 1,
    .impactCues = {kImpactCuesA, kImpactCuesB},
    .followCues = kFollowCues,
};

SCRIPT(Spell0390Script,
       script::Cue(0, &Package, 0), script::CommandListActor(kCasterArg, &GlobalCommandList, kCasterList),
       script::Native(&CurvedFlightCasterActionStart), script::Wait(20),
       script::Native(&CurvedFlightStart), script::SetHook(&CurvedFlightMoveHook), script::Wait(50),
       script::ClearHook(), script::Wait(3),
       script::Native(&CurvedFlightImpact), script::Wait(70),
       script::Native(&CurvedFlightCasterActionEnd), script::End());

constinit OnLoadedWork<kPppWorkSize, kStepAreaSize> Work = {};

void Spell0390OnLoaded() {
  OnLoadedBindPrograms(Work);
  CurvedFlightOnLoaded(&kMember, Spell0390Script.First(), true);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0390OnLoaded);
