// Effect 0297: free model 20 plays a chain of three motions under a stone
// overlay. A white flash opens it; the overlay's value A then ramps down
// while two particle programs run on a frame beside the model, and a
// dissolve sweeps the overlay away. The end routine parks the model far
// away and gives the host work area back.
#include "ego/ego.h"
#include "frame/bytes.h"
#include "frame/host_table.h"
#include "frame/info_block.h"
#include "frame/overlay.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"
#include "effects/families/ego_member.h"

namespace {

constexpr int32_t kModel = 20;
constexpr int32_t kWorkAreaBytes = 1024000;
constexpr int32_t kManagerBytes = 0x80000;
constexpr int32_t kMotionOpen = 0x10751051;
constexpr int32_t kMotionMiddle = 0x10751053;
constexpr int32_t kMotionLast = 0x10751054;
constexpr int32_t kOverlayItem = 6;  // kind-2 texture item and kind-3 descriptor
// Fields of the model's host record the end routine writes.
constexpr uint32_t kParkFlagOffset = 0x180;
constexpr uint32_t kParkPositionOffset = 0x0C;
constexpr float kParkDistance = 100000.0f;

// --- Package: seven texture pairs, one sound, the program set (two programs).
EGO_MEMBER_RESOURCES(Resources, PackageCounts({{2, 7}, {3, 7}, {6, 1}}), ego_member::kShapePrograms, 2, 1);
constexpr InfoBlockDesc kInfo = InfoBlockOf(297);
EFFECT_INFO_BLOCK(InfoBlock, kInfo);
alignas(16) constinit uint8_t ManagerWork[kManagerBytes] = {};

using MainTask = EgoStepTask;
constinit MainTask Main = {};

constinit EgoChr ModelChr = {};
constinit EgoChrMat2 ModelFrame = {};
constinit EgoChrOvrWipe Overlay = {};
constinit EgoFlash Flash = {};
constinit EgoChrPos2 ModelPoint = {};
constinit EgoSe Sound0 = {};
constinit EgoIVec ModelTurn = {};
constinit EgoStdMat SideFrame = {};
constinit EgoVec SideOffset = {};
constinit EgoVec Scale0 = {};
constinit EgoStdMat ParticleFrame0 = {};
constinit EgoVec Scale1 = {};
constinit EgoStdMat ParticleFrame1 = {};
constinit EgoNdPart Particle0 = {};
constinit EgoNdPart Particle1 = {};
constinit int32_t OverlayQuery = 0;  // ModelQueryValue at the overlay's set-up

// The texture item's page words and the descriptor's page, palette handle
// and mode byte.
void OverlayTexture() {
  const auto* item = static_cast<const uint8_t*>(Host::ResourceGetItem(&Resources.package, 2, kOverlayItem));
  Overlay.pageWord[0] = frame_bytes::Get32(item, 0);
  Overlay.pageWord[1] = frame_bytes::Get32(item, 4);
  Overlay.flags = static_cast<uint16_t>(Overlay.flags | kEgoChrOvrResetCD);
  const auto* desc = static_cast<const uint8_t*>(Host::ResourceGetItem(&Resources.package, 3, kOverlayItem));
  Overlay.texParam = frame_bytes::Get16(desc, 0);
  Overlay.palette = static_cast<int32_t>(frame_bytes::Get32(desc, 4));
  Overlay.texParamByte = desc[8];
  Overlay.flags = static_cast<uint16_t>(Overlay.flags | kEgoChrOvrDescriptor);
}

void Setup() {
  ModelChr.cls = &EgoChrClass;
  EgoChrInit({&ModelChr, &SceneRoot, kModel, kEgoChrModel});
  ModelChr.framesLeft = 1;
  Host::ActorSetLockState(ModelChr.object, 1);
  EgoChrMat2Init(&ModelFrame, &SceneRoot, &ModelChr);
  ModelFrame.parentMatrix = &EgoRootMatrix;
  ModelFrame.order = 0;

  Overlay.cls = &EgoChrOvrWipeClass;
  EgoNodeLink(&Overlay, &ScreenRoot);
  Overlay.chr = &ModelChr;
  Overlay.matrix = &ModelFrame;
  Overlay.framesLeft = 1800;
  Overlay.flags = kEgoChrOvrResetCD;
  Overlay.valueA = 20000.0f;
  Overlay.valueB = 0.0f;
  Host::ModelRecordSetup(ModelChr.object, 2);
  EgoChrOvrSetup({&Overlay, EgoHostWorkArea, 0xF0000, 768000, 1, 0, 1, &OverlayQuery});
  OverlayTexture();

  EgoFlashInit(&Flash);
  EgoChrPos2Init({&ModelPoint, &SceneRoot, &ModelChr});
  ModelPoint.mode = kEgoChrPos2Actor;
  EgoSeCreate(&Sound0, &EgoRootMatrix, &ModelPoint, 0);
  EgoSeStartNow(&Sound0);
}

bool ModelMotionDone(MainTask&) {
  EgoChrMotionDoneRecord done = {&ModelChr, 0};
  EgoChrMotionDone(&done);
  return done.result != 0;
}

// The opening motion with the white flash.
void Open(MainTask&) {
  EgoChrStartMotion(&ModelChr, kMotionOpen);
  Flash.color = Vec4{255.0f, 255.0f, 255.0f, 128.0f};
  Flash.endColor = Vec4{0.0f, 0.0f, 0.0f, 128.0f};
  EgoLerpStart(&Flash, 0.05f);
}

// A particle program on a frame at the side offset, scaled by w.
void AtTheSide(EgoVec* scale, EgoStdMat* frame, EgoNdPart* particle, float w, int32_t program) {
  EgoScaleCreate(scale, w);
  EgoStdMatCreate(frame, &SceneRoot, &SideFrame, &SideOffset, &EgoRootRotation, scale);
  EgoNdPartCreate(particle, frame, program);
}

// Particle 0 on a frame beside the model; the overlay's value A ramps down.
void SideParticle(MainTask&) {
  EgoIVecInit(&ModelTurn, &SceneRoot);
  ModelTurn.value = EgoIVec4{0, EgoChrFacingAngle(&ModelChr), 0, 0};
  EgoStdMatCreate(&SideFrame, &SceneRoot, &EgoRootMatrix, &ModelPoint, &ModelTurn, &EgoRootScale);
  EgoVecCreate(&SideOffset, Vec4{0.0f, -10.0f, -10.0f, 1.0f});
  AtTheSide(&Scale0, &ParticleFrame0, &Particle0, 2.0f, 0);
  Overlay.flags = static_cast<uint16_t>(Overlay.flags | kEgoChrOvrMovingA);
  Overlay.valueB = 100.0f;
  Overlay.valueA = 200.0f;
  Overlay.aTarget = -2000.0f;
  Overlay.aStep = -4.0f;
}

// Particle 1 on the same side; the dissolve sweeps the overlay away.
void Dissolve(MainTask&) {
  AtTheSide(&Scale1, &ParticleFrame1, &Particle1, 0.325f, 1);
  Overlay.flags = static_cast<uint16_t>(Overlay.flags | kEgoChrOvrWipe);
  Overlay.wipePosition = 1.0f;
  Overlay.wipeWidth = 16;
  Overlay.wipeSpeed = 1.0f / 120.0f;
}

using Then = EgoStepThen;
constexpr EgoStep<MainTask> kMainSteps[] = {
    {.step = 0, .run = [](MainTask&) { Setup(); }, .next = 10, .then = Then::SameCall},
    {.step = 10, .run = Open, .next = 11, .then = Then::SameCall},
    {.step = 11,
     .ready = ModelMotionDone,
     .run = [](MainTask&) { EgoChrStartMotion(&ModelChr, kMotionMiddle); },
     .restart = true,
     .next = 20,
     .then = Then::SameCall},
    {.step = 20, .calls = 20, .run = SideParticle, .restart = true, .next = 21},
    {.step = 21, .calls = 125, .run = Dissolve, .next = 22},
    {.step = 22,
     .ready = ModelMotionDone,
     .run = [](MainTask&) { EgoChrStartMotion(&ModelChr, kMotionLast); },
     .next = 23,
     .then = Then::SameCall},
    {.step = 23, .calls = 210, .next = EgoProgramEnd, .then = Then::SameCall},
    {.step = EgoProgramEnd, .run = [](MainTask&) { EgoChrRelease(&ModelChr); }, .then = Then::Finish},
};

void Spell0297MainProgram(EgoTaskContext*) {
  if (EgoStepsRun<kMainSteps>(Main)) EgoTaskUnlink(&Main);
}

constexpr EgoStartForm StartForm() {
  EgoStartForm f = ego_member::StartForm(&Resources.package, Resources.table.entry, &Main, &Spell0297MainProgram,
                                         ManagerWork, kManagerBytes, 0);
  f.setup = EgoSetup::RootOnly;
  f.hostWorkArea = kWorkAreaBytes;
  f.particleBaseOffset = kManagerBytes;
  f.clearProgramWords = 1;
  return f;
}
constinit EgoStartForm kStart = StartForm();

int Spell0297End() {
  auto* record = static_cast<uint8_t*>(ModelChr.object);
  if (record != nullptr) {
    record[kParkFlagOffset] = 1;
    for (uint32_t i = 0; i < 3; ++i) __builtin_memcpy(record + kParkPositionOffset + 4 * i, &kParkDistance, 4);
  }
  Host::ModelRecordUpdate();
  if (EgoHostWorkArea != nullptr) {
    Host::WorkAreaFree(EgoHostWorkArea);
    EgoHostWorkArea = nullptr;
  }
  return 0;
}

}  // namespace

EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G6,
                                      {.start = &EgoStandardStart<kStart>, .end = &Spell0297End,
                                       .calc = &EgoLoadGate<EgoGateForm::NoWait>, .draw = &EgoFrameRoutine<>},
                                      &InfoBlock));
