// Effect 0349: three summoned figures attack the first three targets twice
// each, with two caster motions, two sounds, a screen shake and two rings of
// five bursts around the caster; the scene is tinted to a dim green from
// frame 0 and brought back from frame 145.
#include "effects/families/summoned_attackers/summoned_attackers.h"
#include "fxlib/script_writer.h"

namespace {

// A fixed script drives the whole effect: it creates the attackers, starts the caster's motions
// and sounds, and calls the two native steps that start the burst rings and tints. Those steps
// work on records in the shared AttackWork, so the closing step reuses what the opening step
// filled. The script's waits keep the two uses apart. Loading binds the programs to Work first and
// then hands the script and impact cues to the summoned-attackers family.
constexpr OnLoadedForms kForms = {.member = 349, .start = OnLoadedStart::Own};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppScale, ppp::pppColor,
                                        ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl);
// One entry per program, so the 4 passed below must match; the opening and closing rings play
// programs 2 and 3, both with 24.
constexpr uint16_t kLifetimes[] = {30, 20, 24, 24};
ON_LOADED_RESOURCES(kPrograms, 4, kLifetimes, PackageCounts({{2, 9}, {3, 9}, {6, 3}}));

constexpr int32_t kCasterArg = 0xffff;
constexpr int32_t kStepAreaSize = 0x100000;
constexpr int32_t kOpeningProgram = 2;
constexpr int32_t kClosingProgram = 3;

constexpr CommandItem kCasterListA[] = {{200, kCmdWaitMotion}, {201, kCmdEnd}};
constexpr CommandItem kCasterListB[] = {{202, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};
constexpr SoundCueItem kImpactCues[] = {{kCuePlayAt, 1, 0, 256}, {kCueEnd, 0, 0, 0}};

struct BurstRow {
  int32_t delay;
  Vec4 offset;
};
// Each row pairs a start delay with an offset from the caster; a ring needs exactly kBursts rows,
// because BurstRing indexes it that far.
constexpr BurstRow kOpeningRing[kBursts] = {{11, {-15.0f, -0.5f, -35.0f, 1.0f}},
                                            {13, {15.0f, -0.5f, -30.0f, 1.0f}},
                                            {15, {0.0f, -0.5f, -45.0f, 1.0f}},
                                            {16, {-10.0f, -0.5f, -40.0f, 1.0f}},
                                            {17, {10.0f, -0.5f, -40.0f, 1.0f}}};
constexpr BurstRow kClosingRing[kBursts] = {{3, {10.0f, -0.5f, -42.0f, 1.0f}},
                                            {4, {-15.0f, -0.5f, -55.0f, 1.0f}},
                                            {14, {-25.0f, -0.5f, -45.0f, 1.0f}},
                                            {15, {0.0f, -0.5f, -50.0f, 1.0f}},
                                            {26, {20.0f, -0.5f, -50.0f, 1.0f}}};

void BurstRing(const BurstRow* ring, int32_t program) {
  SummonedWorkArea& w = AttackWork;
  for (int i = 0; i < kBursts; ++i) {
    // The closing ring reuses the opening ring's records: one still playing
    // (a host frame step above 1 runs the script ahead of the programs) is
    // released before its record is started again.
    PppInstanceDrop(&EffectPppManager, &w.bursts[i]);
    // The random factor runs from 1 to 1.5, so the value passed lies between 0.15 and 0.225 and
    // the bursts of a ring differ.
    PppInstance* p = PppInstanceCreateWithCallback(&w.bursts[i], (1.0f + Host::RandomFloatUpTo(0.5f)) * 0.15f,
                                                   program, ring[i].delay, 0, nullptr);
    p->translation = w.casterPosition;
    p->offset = ring[i].offset;
    p->angles.y = w.rotation.y;
  }
}

// Both tints share one fade record, and the task gets its address, so a second call overwrites the
// first. That works because the opening fade takes 30 frames from frame 0 and the closing call
// comes at frame 105.
void Tint(const Vec4& from, const Vec4& to, int32_t delay) {
  ColorFadeRecord& f = AttackWork.fade;
  f.from = from;
  f.to = to;
  f.delay = delay;
  f.framesLeft = 30;
  f.frameCount = 30;
  f.colorFlag = 0;
  TaskStart(&ColorFadeTask, TaskWord(&f), 1);
}

constexpr Vec4 kFull = {1.0f, 1.0f, 1.0f, 1.0f};
constexpr Vec4 kGreen = {0.5f, 0.65f, 0.5f, 1.0f};

int Spell0349OpeningBursts(ScriptContext*) {
  BurstRing(kOpeningRing, kOpeningProgram);
  ScreenShakeStartCurve(&AttackWork.shake,
                        {{0.0f, 0.2f, 0.0f}, {5.0f, 5.0f, 0.0f}, 0.04f, 25, kShakeRandomX | kShakeRandomY, 12});
  Tint(kFull, kGreen, 0);
  return 0;
}

int Spell0349ClosingBursts(ScriptContext*) {
  BurstRing(kClosingRing, kClosingProgram);
  // Starts from the colour the opening tint ended on, so the scene does not jump. The call comes
  // at frame 105, and the delay of 40 puts the start at frame 145.
  Tint(kGreen, kFull, 40);
  return 0;
}

constexpr uint32_t kLevel = script::Halves(64, 256);

// The waits add up to 25 + 80 + 85 = 190 frames. The last one has to cover the closing fade, which
// ends near frame 105 + 40 + 30 = 175.
SCRIPT(Spell0349Script,
       script::Native(&SummonedCreateAttackers), script::SoundPlay(0, &Package, kLevel),
       script::CommandListActor(kCasterArg, &CasterCommands, kCasterListA),
       script::Native(&Spell0349OpeningBursts), script::Wait(25),
       script::Native(&SummonedScheduleAttacks), script::Wait(80),
       script::SoundPlay(2, &Package, kLevel), script::CommandListActor(kCasterArg, &CasterCommands, kCasterListB),
       script::Native(&Spell0349ClosingBursts), script::Wait(85),
       script::End());

constexpr SummonedAttackersMember kMember = {.script = Spell0349Script.First(), .impactCues = kImpactCues};

constinit OnLoadedWork<kPppWorkSize, kStepAreaSize> Work = {};

void OnLoaded() {
  OnLoadedBindPrograms(Work);
  SummonedOnLoaded(&kMember);
}

int Spell0349StartupWait() { return StartupWaitForExtra(kSummonedModel); }

}  // namespace

ON_LOADED_EFFECT_OWN_FRAME(kForms, Work, OnLoaded, &SummonedStart, &Spell0349StartupWait);
