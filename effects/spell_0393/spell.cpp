// Effect 0393: the caster dims the scene, is moved beside the first target,
// lands eight hits and comes back; then either the partner the host named at
// the set-up is shown beside the caster, or the effect model glides in; the
// model is paired with the caster, a camera-facing card appears and the
// screen fades while the host answers a request. A nonzero answer throws the
// model into the first target with a flash and a second hit; zero drops the
// caster from below, spinning, into a motion.
#include "effects/families/fade_branch/fade_branch.h"
#include "frame/fmath.h"
#include "fxlib/script_writer.h"

using namespace fade_branch;

namespace {

constexpr OnLoadedForms kForms = {.member = 393, .start = OnLoadedStart::Own};

constexpr auto kPrograms = MakePppTable(ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele,
                                        ppp::pppMove, ppp::pppAngMove, ppp::pppSclMove, ppp::pppColMove,
                                        ppp::pppAngle, ppp::pppScale, ppp::pppColor, ppp::pppMatrixXYZ,
                                        ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kLifetimes[] = {60, 40, 40, 40, 40, 60, 30, 400, 60, 60, 200, 20};
// kSoundTable reaches kind-6 item 8, counted from 0, so nine is the smallest count that covers it.
// The 12 must match the number of entries in kLifetimes.
ON_LOADED_RESOURCES(kPrograms, 12, kLifetimes, PackageCounts({{2, 1}, {3, 1}, {6, 9}, {9, 1}}));

// Kind-6 item of the partner's voice by partner index.
constexpr int32_t kSoundTable[7] = {6, 6, 6, 6, 6, 7, 8};
// Serves both as the highest accepted partner index and as the one partner that needs a part
// hidden and its own pair mode.
constexpr int32_t kLastPartner = 6;
constexpr int32_t kPairMode = 14;
constexpr int32_t kPairModeSix = 4;

constexpr CommandItem kListA[] = {
    {208, kCmdWaitMotion}, {209, 40}, {210, kCmdWaitMotion}, {211, kCmdWaitMotion}, {212, kCmdEnd}};
constexpr CommandItem kPartnerList[] = {{188, kCmdEnd}};
constexpr CommandItem kListB[] = {{183, kCmdEnd}};
constexpr CommandItem kListC[] = {{213, kCmdEnd}};
// After motion 215 a motionless item closes the list with kCmdEndState3, as in list G; the lists
// that close with kCmdEnd have no such item.
constexpr CommandItem kListD[] = {{215, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState3}};
constexpr CommandItem kListE[] = {{214, kCmdEnd}};
// Motion 16 repeated for good: the item after it is never reached.
constexpr CommandItem kListF[] = {{16, kCmdRepeat}, {214, kCmdEnd}};
constexpr CommandItem kListG[] = {{56, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState3}};

// Also the divisor in Spell0393FallStep, so it must not be 0. The script clears the hook 20 frames
// after setting it, so a longer fall would be cut off before its landing block ran.
constexpr int32_t kFallFrames = 20;
constexpr float kFallBelow = 100.0f;

// The work area is shared by all steps: a point stored by one script call is read by later ones,
// so the script order matters.
FadeBranchWorkArea& A() { return W(); }

// Looked up anew on each call, so no pointer is kept across the creation and release of the
// models.
void* Model() { return BattleContextActorObject(kModelPosition); }
void* Partner() { return BattleContextActorObject(kPartnerPosition); }

int Spell0393Opening(ScriptContext*) {
  FadeBranchOpening(10);
  return 0;
}

// Stores the strike point that Spell0393TargetBursts reads later, moves the caster there and
// starts three staggered bursts around it.
int Spell0393Approach(ScriptContext*) {
  FadeBranchWorkArea& w = A();
  // Without a target the caster steps out from its own place.
  Vec4 at = w.casterStart;
  float width = 0.0f;
  if (void* t = BattleContextFirstTargetObject()) {
    ActorPlace(t, &at);
    width = BattleBodyWidth(0);
  }
  // Takes x and z from the target but y from the caster's start, so the caster keeps its own
  // height whatever the target's is.
  const Vec4 base = {at.x, w.casterStart.y, at.z, 1.0f};
  // The gap grows with the target's width: a width of 10 gives an offset of 45, and no target
  // leaves 35. The offset is turned by the stored facing.
  w.targetPoint = TurnedOffset(base, Vec4{0.0f, 0.0f, width + 35.0f, 1.0f}, w.facing);
  w.casterPosition = w.targetPoint;
  constexpr int32_t delays[3] = {0, 5, 8};
  constexpr Vec4 offsets[3] = {{0.0f, 0.0f, -5.0f, 1.0f}, {5.0f, 0.0f, -13.0f, 1.0f}, {-3.0f, 0.0f, -17.0f, 1.0f}};
  for (int i = 0; i < 3; ++i) {
    // A random term of 0 gives a scale of 0.0125, and one of 0.2 gives 1.2 * 0.0125 = 0.015.
    const float scale = (Host::RandomFloatScaled(0.2f) + 1.0f) * 0.0125f;
    // Uses records 12, 13 and 14, which leaves record 9 free for Spell0393TargetBursts.
    PppInstance* p = StartRecord(12 + i, 9, scale, delays[i], nullptr);
    p->translation = w.targetPoint;
    p->offset = offsets[i];
  }
  return 0;
}

// Must run after Spell0393Approach, which sets targetPoint.
int Spell0393TargetBursts(ScriptContext*) {
  FadeBranchWorkArea& w = A();
  PppInstance* p = StartRecord(9, 9, 0.01f, 0, nullptr);
  p->translation = w.targetPoint;
  p->offset.z = -23.0f;
  // The delay of 34 equals the script's wait after this step, so this burst falls together with
  // sound 2. The callback sets its place, so no translation is given here.
  PppInstance* q = StartRecord(8, 8, 0.01f, 34, nullptr);
  q->updateCallback = &FadeBranchPlaceAtCasterPoint8;
  return 0;
}

// Creates the partner first, if there is one, then the effect model, and pairs them last because
// the pairing needs both objects. Without a partner r stays null and the pairing is skipped.
int Spell0393CreateModels(ScriptContext*) {
  FadeBranchWorkArea& w = A();
  void* r = nullptr;
  if (w.partnerKind != kNoPartner) {
    r = Host::ObjectCreate(w.partnerKind);
    Host::ExtraResourceBindPart(w.partnerKind, 1);
    FadeBranchPlaceModel(kPartnerPosition, kPartnerCharacter, r);
    Host::ActorSetHostDriven(r, 0);
  }
  FadeBranchCreateModel();
  if (r != nullptr) {
    int32_t mode = kPairMode;
    if (w.partnerIndex == kLastPartner) {
      // Part 1 of this character stays hidden until Spell0393PairWithCaster shows it again.
      Host::ActorSetPartVisible(Host::CharacterGetActor(kLastPartner), 1, 0);
      mode = kPairModeSix;
    }
    Host::CharacterSetPair(Model(), static_cast<int32_t>(reinterpret_cast<uintptr_t>(r)), mode);
  }
  return 0;
}

// Sets the same position that Spell0393PairWithCaster sets again once the two branches have met:
// the start point with 40 taken off y.
int Spell0393CasterBack(ScriptContext*) {
  FadeBranchWorkArea& w = A();
  w.casterPosition = w.casterStart;
  w.casterPosition.y -= 40.0f;
  Host::TargetApplyRecord();
  return 0;
}

// A result of 1 sends the script to "alone"; 0 lets it run on into the partner's part.
int Spell0393HasNoPartner(ScriptContext*) { return A().partnerKind == kNoPartner ? 1 : 0; }

int Spell0393PartnerPlace(ScriptContext*) {
  FadeBranchWorkArea& w = A();
  ActorMoveTo(kPartnerPosition, &w.casterStart);
  // Adds 135 degrees to the facing, then subtracts the sum from 270. A facing of 0 gives 135, and
  // a facing of 90 gives 225 and then 45, so the result turns against the facing.
  const float a = WrapAngleOnce(w.facing + 2.3561945f);
  const float y = WrapAngleOnce(kThreeHalfPi - a);
  Host::TargetSetValue(static_cast<int32_t>(reinterpret_cast<uintptr_t>(Partner())), y);
  return 0;
}

// Reached on the partner path alone, where the set-up has chosen partnerSound and loaded its bank.
// A host result of 1 or 2 suppresses the voice; other results play it.
int Spell0393PartnerSound(ScriptContext*) {
  const int32_t r = Host::HostQueryResult();
  if (r != 1 && r != 2) Host::SoundPlay(Host::ResourceGetItem(ThisEffect.package, 6, A().partnerSound), 64, 256);
  return 0;
}

// The script hooks FadeBranchModelGlideStep right after this and clears it 45 frames later, so the
// glide has to be set up first.
int Spell0393ModelGlideStart(ScriptContext*) {
  FadeBranchGlideStart(Vec4{0.0f, -17.0f, 100.0f, 1.0f}, Vec4{0.0f, -40.0f, -10.0f, 1.0f});
  return 0;
}

// Fades the card in by its frame number and out by a counter in userWord that drops by one per
// call. From frame 9 to 27 the levels are left as they are.
void Spell0393ScreenCardStep(PppInstance* p) {
  FadeBranchCardPlace(p);
  const int32_t c = p->frame;
  // Stays -1 in the middle stretch, which tells the loop below to write nothing.
  int32_t level = -1;
  if (c <= 8) {
    // Linear up to 4096: frame 4 gives 2048 and frame 8 the full value.
    level = c * 4096 / 8;
  } else if (c >= 28) {
    // Stops at 0, so later calls keep writing level 0. A word of 6 becomes 5 on the first call and
    // gives 5 * 4096 / 6 = 3413.
    if (p->userWord > 0) p->userWord -= 1;
    level = p->userWord * 4096 / 6;
  }
  if (level >= 0)
    for (int16_t& l : p->levels) l = static_cast<int16_t>(level);
}

// Both branches meet here. The model's pairing with the partner is undone before it is paired with
// the caster.
int Spell0393PairWithCaster(ScriptContext*) {
  FadeBranchWorkArea& w = A();
  w.casterPosition = w.casterStart;
  w.casterPosition.y -= 40.0f;
  if (w.partnerKind != kNoPartner) Host::CharacterSetPair(Model(), 0, 0);
  Host::CharacterSetPair(Model(), static_cast<int32_t>(reinterpret_cast<uintptr_t>(BattleContextCasterObject())), 18);
  FadeBranchCardStart(&Spell0393ScreenCardStep);
  // Stays hidden through both endings; Spell0393EndWatchTask shows it again.
  Host::ActorSetHidden(Host::CharacterGetAttachment(Battle.caster, 0), 1);
  if (w.partnerIndex == kLastPartner) Host::ActorSetPartVisible(Host::CharacterGetActor(kLastPartner), 1, 1);
  return 0;
}

int Spell0393PointBurstStart(ScriptContext*) {
  FadeBranchPointBurst(13);
  return 0;
}

// The script hooks Spell0393ModelFlightStep next, which passes the same true, and clears it after
// 12 frames.
int Spell0393ModelFlightStart(ScriptContext*) {
  FadeBranchFlightStart(true);
  return 0;
}

int Spell0393ModelFlightStep(ScriptContext*) {
  FadeBranchFlightStep(true);
  return 0;
}

int Spell0393CasterRestore(ScriptContext*) {
  FadeBranchWorkArea& w = A();
  w.casterPosition = w.casterStart;
  // Record 9 served the target burst at frame 374; at a large frame step the
  // script comes here within that burst's lifetime, so it is released first.
  ReleaseRecord(9);
  // The script shows the caster 90 frames after this step, so a delay of 96 starts the burst 6
  // frames after that.
  PppInstance* p = StartRecord(9, 9, 0.016f, 96, nullptr);
  p->translation = w.casterStart;
  ColorFadeStart(&w.restore, 30, 0.5f, 1.0f, 60);
  return 0;
}

int Spell0393FallStart(ScriptContext*) {
  FadeBranchFallStart(kFallBelow, kFallFrames);
  return 0;
}

// Runs as the script's hook. Each call moves and turns the caster, then rebuilds its matrix from
// the new values; the call that brings the countdown to 0 also does the landing.
int Spell0393FallStep(ScriptContext*) {
  FadeBranchWorkArea& w = A();
  // Keeps the landing block from running again on calls made after the fall has ended.
  if (w.fallCountdown <= 0) return 0;
  // The fall counts frames, so that it ends (and list G ends the caster's
  // state) within the script's wait of 20 at any frame step.
  w.fallCountdown = CountDownFrames(w.fallCountdown);
  // Falls towards 0 as the countdown runs out: 5 frames left give 0.25.
  const float t = static_cast<float>(w.fallCountdown) / static_cast<float>(kFallFrames);
  w.casterPosition = Blend(w.pathStart, w.casterStart, t);
  // A tenth of pi, or 18 degrees, is added per call and not per frame, so 20 calls make one full
  // turn.
  w.casterAngles.y = WrapAngleOnce(w.casterAngles.y + 0.314159274f);
  BuildCasterMatrix();
  // The test is for exactly 0, so it relies on the countdown not stepping past it. The matrix is
  // detached before list G takes the caster over.
  if (w.fallCountdown == 0) {
    DetachMatrix(kCasterPosition);
    CommandListStartActor(kCasterPosition, &CasterState, kListG);
    PppInstance* p = StartRecord(0, 0, 0.02f, 0, nullptr);
    p->translation = w.casterStart;
    p->translation.y -= 0.5f;
    ColorFadeStart(&w.restore, 30, 0.5f, 1.0f, 0);
  }
  return 0;
}

// Packs the same 64 and 256 that Spell0393PartnerSound passes as separate arguments.
constexpr uint32_t kVoice = script::Halves(64, 256);

// Up to the request the waits add up to fixed frames: opening 40, approach 175, hit bursts 195,
// target bursts 374, models 453. The partner path waits 22 + 23 and the lone path 45, so both
// reach "paired" at 498; keep the two sums equal. The request starts at 514 and its wait has no
// fixed length. After it, the main ending takes 150 frames and "alternative" 104. A changed wait
// also shifts the delays and fall length matched to it.
SCRIPT(Spell0393Script,
       script::Native(&FadeBranchLoadModels), script::Cue(0, &Package, 0), script::SoundPlay(0, &Package, kVoice),
       script::CommandListActor(kCasterArg, &CasterState, kListA), script::Wait(40),
       script::Native(&Spell0393Opening), script::Wait(135),
       script::SoundPlay(1, &Package, kVoice), script::Native(&Spell0393Approach),
       script::Native(&FadeBranchActionStart), script::Wait(20),
       script::Cue(0, &Package, 1), script::Native(&FadeBranchHitBursts), script::Wait(155), script::Wait(24),
       script::Native(&Spell0393TargetBursts), script::Native(&FadeBranchActionRelease), script::Wait(34),
       script::SoundPlay(2, &Package, kVoice), script::Wait(15), script::Wait(30),
       script::ClearHook(), script::ListSetVisible(0), script::Native(&Spell0393CreateModels),
       script::SoundPlay(5, &Package, kVoice), script::Native(&Spell0393CasterBack),
       script::BranchIf(&Spell0393HasNoPartner, "alone"),
       script::CommandListCaster(kPartnerPosition, &SecondState, kPartnerList), script::Native(&Spell0393PartnerPlace),
       script::ActorSetVisible(kPartnerPosition, 1), script::ActorSetVisible(kModelPosition, 1), script::Wait(22),
       script::Native(&Spell0393PartnerSound), script::Wait(23),
       script::ActorSetVisible(kPartnerPosition, 0), script::Jump("paired"),
       script::Label("alone"),
       script::ActorSetVisible(kModelPosition, 1), script::Native(&Spell0393ModelGlideStart),
       script::SetHook(&FadeBranchModelGlideStep), script::Wait(45),
       script::ClearHook(), script::Native(&FadeBranchModelDetach), script::Jump("paired"),
       script::Label("paired"),
       script::ListSetVisible(1), script::Native(&Spell0393PairWithCaster),
       script::CommandListActor(kCasterArg, &CasterState, kListB), script::Wait(16),
       script::Native(&FadeWaitStart), script::WaitNative(&FadeWaitStep), script::Native(&FadeWaitEnd),
       script::BranchIf(&FadeWaitFailed, "alternative"),
       script::SoundPlay(3, &Package, kVoice), script::CommandListActor(kCasterArg, &CasterState, kListC),
       script::Native(&Spell0393PointBurstStart), script::Wait(13),
       script::Cue(0, &Package, 2), script::Wait(10),
       script::ActorSetVisible(kCasterArg, 0), script::Native(&FadeBranchModelUnpair),
       script::Native(&FadeBranchCardRelease), script::Native(&Spell0393ModelFlightStart),
       script::SetHook(&Spell0393ModelFlightStep), script::Wait(12),
       script::ClearHook(), script::Native(&Spell0393CasterRestore), script::Wait(90),
       script::ActorSetVisible(kCasterArg, 1), script::CommandListActor(kCasterArg, &CasterState, kListD),
       script::Wait(25), script::End(),
       script::Label("alternative"),
       script::SoundPlay(4, &Package, kVoice), script::CommandListActor(kCasterArg, &CasterState, kListE),
       script::Wait(37),
       script::ActorSetVisible(kModelPosition, 0), script::Wait(2),
       script::Native(&FadeBranchModelUnpair), script::Native(&FadeBranchCardRelease),
       script::ActorSetVisible(kModelPosition, 0), script::CommandListActor(kCasterArg, &CasterState, kListF),
       script::Native(&Spell0393FallStart), script::SetHook(&Spell0393FallStep), script::Wait(20),
       script::ClearHook(), script::Cue(0, &Package, 3), script::Wait(45), script::End());

// The host names the partner by the answer of a second request: 0 to 6 is
// a party character; a negative answer, or one past the voice table, is no
// partner.
void Spell0393SceneSetup() {
  FadeBranchWorkArea& w = A();
  FadeBranchSetupCaster();
  const int32_t v = Host::HostRequestCreate();
  RequestCreated(v);
  // The range check also guards the seven-entry table: 5 picks item 7 and 6 picks item 8, while -1
  // or 7 means no partner.
  if (v >= 0 && v <= kLastPartner) {
    w.partnerIndex = v;
    w.partnerKind = Host::CharacterGetKind(v);
    w.partnerSound = kSoundTable[v];
    // Loaded at the set-up, long before Spell0393PartnerSound plays it.
    Host::SoundBankLoad(Host::ResourceGetItem(ThisEffect.package, 6, w.partnerSound), 0, 1);
  } else {
    w.partnerKind = kNoPartner;
  }
  FadeBranchSetupReset();
}

// Restores the actors before their models are released, and the partner just when one was named.
// The detach here also serves the ending in which Spell0393FallStep, with its own detach, never
// runs.
void Spell0393TimelineEnd() {
  Host::ScreenSetOverlayActive(0);
  Host::ActorRestore(Model());
  if (A().partnerKind != kNoPartner) Host::ActorRestore(Partner());
  FadeBranchReleaseModels();
  DetachMatrix(kCasterPosition);
  ParticlePoolRestoreModels();
}

// Returns at once on each run until FadeBranchEndDue is nonzero, then shows the caster's
// attachment again and reports the effect finished as the last act.
void Spell0393EndWatchTask(TaskNode*) {
  if (FadeBranchEndDue() == 0) return;
  Host::ActorSetHidden(Host::CharacterGetAttachment(Battle.caster, 0), 0);
  FadeBranchRequestEnd();
  Host::EffectReportFinished(CurrentEffectHandle);
}

}  // namespace

// The family's way into this effect: none of the three functions named here is called directly in
// this file.
constinit const FadeBranchMember FadeBranchThis = {
    .script = Spell0393Script.First(),
    .sceneSetup = &Spell0393SceneSetup,
    .timelineEnd = &Spell0393TimelineEnd,
    .endWatch = &Spell0393EndWatchTask,
};

FADE_BRANCH_EFFECT(kForms);
