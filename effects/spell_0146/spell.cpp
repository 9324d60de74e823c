// Effect 0146: the screen darkens to half and every party member outside
// the effect's participants fades out; particle programs gather at point 17
// of the first target; eight stars are thrown one after another from high
// above that point and land around it, each with a particle burst and a hit
// reaction, the eighth with the hit report; then the party fades back in
// and the screen brightens again. While it runs the host is asked to draw
// its actors every call.
#include "effects/families/ego_member.h"
#include "effects/families/party_fade/party_fade.h"
#include "ego/ego_nd_part.h"
#include "ego/ego_se.h"
#include "ego/ego_thcst.h"
#include "frame/frame.h"
#include "frame/host_table.h"
#include "frame/overlay.h"

namespace {

constexpr ego_member::Row kRow = {.number = 146, .pairs = 4, .sounds = 2, .programs = 4};
EGO_MEMBER_PARTS(kRow, ego_member::kShapePrograms);

constexpr int32_t kStars = 8;
constexpr int32_t kFadedRoom = 16;
constexpr int32_t kDarkScene = 0x161000F;      // the scene whose actors are drawn only later
constexpr uint16_t kLanded = 0x2000;           // in the resolved throw record's word at 0x3e
constexpr uint32_t kThrowFlagWord = 0x3e;
constexpr uint32_t kThrowKeyByte = 0x36;       // the key the throw has reached
constexpr uint8_t kThrowHostFlags = 0x2c;
constexpr int32_t kReactions[4] = {16, 15, 14, 13};

constexpr uint32_t Bits(float f) { return __builtin_bit_cast(uint32_t, f); }
// The throw parameter records: the flight, then the landed star.
alignas(16) constinit const uint32_t kThrowFlight[20] = {
    0xffffffffu, Bits(4.0f), 0, Bits(7000.0f), 0xfcfcfcfcu, 0xfffe0000u, 0, Bits(10.0f), Bits(8.0f), 0,
    0, Bits(0.11f), Bits(0.2f), Bits(6.4f), 0, 0, 0x003f0000u};
alignas(16) constinit const uint32_t kThrowLanded[20] = {
    0xffffffffu, Bits(4.0f), 0, Bits(7000.0f), 0xfcfcfcfcu, 0xfffe0000u, 0, Bits(10.0f)};

struct MainRecord : EgoStepTask {
  int32_t starCountdown;
  int32_t starIndex;
  uint16_t faded[kFadedRoom];
  uint16_t fadedCount;
  int32_t drawFlag;
};
constinit MainRecord Main = {};

struct Star : EgoProgramTask {
  int32_t counter;
  alignas(16) uint8_t throwRecord[64];  // the host's, prepared with ThCstSetup
  EgoIVec spin;
  EgoThTgt throwTarget;
  EgoThCst throwNode;
  EgoVec landing;
  EgoVec landingScale;
  EgoStdMat landingFrame;
  EgoNdPart particle;
};
constinit Star Stars[kStars] = {};
// Stars landed so far, over all eight.
constinit int32_t LandedStars = 0;

struct Nodes {
  EgoTgtsMainWide participants;  // the first target is its main record
  EgoVec targetPoint;
  EgoVec glowScale;
  EgoStdMat glowFrame;
  EgoVec coreScale;
  EgoStdMat coreFrame;
  EgoOfsVec throwStart;
  EgoNdPart glow, gather, core;  // programs 1, 3 and 0
  EgoSe sound0, sound1;
};
constinit Nodes N = {};

PartyFadeList Party(MainRecord* m) { return {m->faded, &m->fadedCount, kFadedRoom}; }

// The first target, or null when there is none.
EgoChr* FirstTarget() { return N.participants.main; }
// Whose point and kind the effect gathers at: the first target, or with no
// target the caster.
int32_t Focus() { return FirstTarget() != nullptr ? FirstTarget()->character : EgoCasterId; }
void* FocusObject() {
  return FirstTarget() != nullptr ? FirstTarget()->object : Host::CharacterGetActor(EgoCasterId);
}

void Sound(EgoSe* s, int32_t index) {
  EgoSeCreate(s, &N.targetPoint, index);
  EgoSeStartNow(s);
}

void Frame(EgoVec* scale, EgoStdMat* frame, float size) {
  EgoScaleCreate(scale, size);
  EgoStdMatInit({frame, &SceneRoot, &EgoRootMatrix, &N.targetPoint, &EgoRootRotation, scale});
}

void DrawMode(int32_t mode) {
  HostLock lock;
  Host::DrawSetMode(mode);
}

float Spread() { return Host::RandomFloat() - 0.99f; }

void Land(Star* s) {
  s->throwNode.params = kThrowLanded;
  const auto* record = static_cast<const uint8_t*>(Host::HandleResolve(s->throwNode.curve.keyTable));
  EgoVecInit(&s->landing, &SceneRoot);
  Host::ThCstSetTotal(&s->landing.value.x, const_cast<uint8_t*>(record + kEgoThKeysOffset +
                                                                 kEgoThKeySize * record[kThrowKeyByte]));
  s->landing.value.x += 25.0f - Spread() * 50.0f;
  s->landing.value.z += 25.0f - Spread() * 50.0f;
  s->landing.value.w = 1.0f;
  EgoScaleCreate(&s->landingScale, Spread() * 0.2f + 1.0f);
  EgoStdMatInit({&s->landingFrame, &SceneRoot, &EgoRootMatrix, &s->landing, &EgoRootRotation, &s->landingScale});
  s->landingFrame.order = 1;
  EgoNdPartCreate(&s->particle, &s->landingFrame, 2);
  LandedStars += 1;
  EgoChr* first = FirstTarget();
  if (first == nullptr) return;  // no target to react or be hit
  if (LandedStars < kStars) {
    Host::CharacterPlayHitReaction(first->character, kReactions[Host::RandomInt() & 3], 1);
  } else if (LandedStars == kStars) {
    Host::CharacterSetState(first->character, 0);
    // The effect's handle comes first here, where other hits name the caster.
    Host::BattleHit(EgoEffectHandle, first->character, 0);
  }
}

bool Landed(const Star* s) {
  const auto* record = static_cast<const uint8_t*>(Host::HandleResolve(s->throwNode.curve.keyTable));
  if (record == nullptr) return false;
  uint16_t flags;
  __builtin_memcpy(&flags, record + kThrowFlagWord, 2);
  return (flags & kLanded) != 0;
}

void Spell0146StarProgram(EgoTaskContext* c) {
  Star* s = static_cast<Star*>(c->data);
  switch (s->step) {
    case 0: {
      Host::ThCstSetup(s->throwRecord, 1, 64);
      EgoIVecInit(&s->spin, &SceneRoot);
      s->spin.value.x = Host::RandomInt() & 0xffff;
      s->spin.value.y = Host::RandomInt() & 0xffff;
      s->spin.value.z = Host::RandomInt() & 0xffff;
      EgoThTgtInit(&s->throwTarget, &N.targetPoint);
      s->throwTarget.point.params[0] = 50.0f;
      s->throwTarget.point.params[1] = 0.0f;
      s->throwTarget.point.params[2] = 0.0f;
      s->throwNode.cls = &EgoThCstClassOf<kEgoThCstUp>;
      EgoThCstInit({&s->throwNode, &SceneRoot, &s->throwTarget, &N.throwStart, s->throwRecord, kThrowFlight,
                    &s->spin});
      s->throwNode.curve.hostFlags = static_cast<uint8_t>(s->throwNode.curve.hostFlags | kThrowHostFlags);
      s->throwNode.flags = static_cast<uint8_t>(s->throwNode.flags | kEgoThCstReaim);
      s->step = 1;
      s->counter = 0;
      return;
    }
    case 1:
      s->counter += 1;
      if (!Landed(s)) return;
      Land(s);
      s->step = EgoProgramEnd;
      [[fallthrough]];
    case EgoProgramEnd:
      EgoTaskUnlink(s);
      return;
    default:
      return;
  }
}

void Spell0146StarSpawn(Star* s) {
  EgoTaskInsert(&EgoFirstTaskList, s, &Spell0146StarProgram, s);
  s->step = 0;
}

using Then = EgoStepThen;

// --- The main program: the darkening, the gathering at the first target,
// the stars, and the party and the screen given back.
void Setup(MainRecord& m) {
  LandedStars = 0;  // a second play of the loaded effect counts its own stars
  N.participants.cls = &EgoTgtsClass;
  EgoTgtsInitParticipantsWide(&N.participants, {&N.participants, &SceneRoot, EgoEffectHandle, 0, 1});
  EgoVecInit(&N.targetPoint, &SceneRoot);
  Host::ActorGetPointPosition(FocusObject(), 17, &N.targetPoint.value);
  N.targetPoint.value.w = 1.0f;
  Sound(&N.sound0, 0);
  EgoBgValStatic.cls = &EgoBgValClass;
  EgoBgValInit({&EgoBgValStatic, &ScreenRoot});
  m.drawFlag = Host::BattleGetSceneId() != kDarkScene ? 1 : 0;
}

// The screen to half and the bystanders faded out.
void HalfDark(MainRecord& m) {
  EgoBgVal& bg = EgoBgValStatic;
  bg.colourTarget.x = bg.colourTarget.y = bg.colourTarget.z = 0.5f;
  bg.backgroundTarget = Vec4{0.5f, 0.5f, 0.5f, 0.5f};
  EgoBgValFade(0.05f);
  PartyFadeOut(N.participants, Party(&m), 10);
}

void Glow(MainRecord&) {
  Frame(&N.glowScale, &N.glowFrame, 0.7f);
  EgoNdPartCreate(&N.glow, &N.glowFrame, 1);
}

void Gather(MainRecord&) { EgoNdPartCreate(&N.gather, &EgoRootMatrix, 3); }

// The screen black at once and the core, four times larger for kinds 4232,
// 4233 and 4236; the first target's draw parameter cleared.
void Core(MainRecord&) {
  EgoBgVal& bg = EgoBgValStatic;
  bg.colourTarget = bg.backgroundTarget = Vec4{0.0f, 0.0f, 0.0f, 0.0f};
  EgoBgValFade(1.0f);
  const int32_t kind = Host::CharacterGetKind(Focus());
  Frame(&N.coreScale, &N.coreFrame, kind == 4232 || kind == 4233 || kind == 4236 ? 4.0f : 1.0f);
  EgoNdPartCreate(&N.core, &N.coreFrame, 0);
  if (FirstTarget() != nullptr) Host::CharacterSetDrawParam(FirstTarget()->character, 0);
}

// In the dark scene the actors are drawn from the tenth call of the core's
// wait on.
void DrawInDarkScene(MainRecord& m) {
  if (m.clock == 10 && Host::BattleGetSceneId() == kDarkScene) m.drawFlag = 1;
}

// The stars are thrown from the target point moved by (0, -300, 0), with
// sound 1.
void ThrowStart(MainRecord& m) {
  EgoOfsVecInit(&N.throwStart, &N.targetPoint);
  N.throwStart.offset[0] = 0.0f;
  N.throwStart.offset[1] = -300.0f;
  N.throwStart.offset[2] = 0.0f;
  Sound(&N.sound1, 1);
  m.starCountdown = 0;
  m.starIndex = 0;
}

// The stars 3 to 6 calls apart: a countdown of 2 to 5 after each.
bool StarDue(MainRecord& m) { return m.starCountdown == 0; }
void StarWait(MainRecord& m) { m.starCountdown -= 1; }
void ThrowStar(MainRecord& m) {
  Spell0146StarSpawn(&Stars[m.starIndex]);
  m.starIndex += 1;
  m.starCountdown = 2 + (Host::RandomInt() & 3);
}
bool StarsLeft(MainRecord& m) { return m.starIndex < kStars; }

void PartyBack(MainRecord& m) { PartyFadeIn(Party(&m), 15, true); }

void ScreenBack(MainRecord& m) {
  ego_member::SetBackgroundTargets(1.0f);
  EgoBgValFadeOut(0.05f, 1.0f);
  m.drawFlag = 0;
}

constexpr EgoStep<MainRecord> kMainSteps[] = {
    {.step = 0, .run = Setup, .next = 10, .then = Then::SameCall},
    {.step = 10, .run = HalfDark, .next = 20, .then = Then::SameCall},
    {.step = 20, .restart = true, .next = 21},
    {.step = 21, .calls = 15, .run = Glow, .restart = true, .next = 41},  // through step 40
    {.step = 41, .calls = 30, .run = Gather, .restart = true, .next = 42},
    {.step = 42, .each = [](MainRecord&) { DrawMode(1); }, .calls = 5, .run = Core, .restart = true, .next = 43},
    {.step = 43, .each = DrawInDarkScene, .calls = 50, .next = 30, .then = Then::SameCall},
    {.step = 30, .run = ThrowStart, .next = 31, .then = Then::SameCall},
    {.step = 31,
     .ready = StarDue,
     .waiting = StarWait,
     .run = ThrowStar,
     .restart = true,
     .again = StarsLeft,
     .next = 51},  // through step 50
    {.step = 51, .calls = 25, .run = PartyBack, .restart = true, .next = 52},
    {.step = 52, .calls = 15, .run = ScreenBack, .next = EgoProgramEnd, .then = Then::SameCall},
    {.step = EgoProgramEnd, .run = [](MainRecord&) { DrawMode(0); }, .then = Then::Finish},
};

// While it runs the host draws the actors every call.
void Spell0146MainProgram(EgoTaskContext*) {
  if (EgoStepsRun<kMainSteps>(Main)) EgoTaskUnlink(&Main);
  if (Main.drawFlag != 0) Host::ActorDrawBegin();
}

}  // namespace

EGO_MEMBER_SCENE_OVERLAY(kRow, &Main, &Spell0146MainProgram);
