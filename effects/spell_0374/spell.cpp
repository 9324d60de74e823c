// Effect 0374: a ring of seven particle programs laid out on the floor, one
// per frame, around a small central one; a particle rises under the model's
// auxiliary point, and once that point has come down to the floor every
// particle is removed and a closing pair starts: one above the point and one
// at a fixed place (ring slot 0, reused).
//
// Two tasks, both from the first frame: the main program and the ring
// program.
#include "effects/families/ego_member.h"
#include "ego/ego.h"

void Spell0374MainProgram(EgoTaskContext* c);
void Spell0374RingProgram(EgoTaskContext* c);

namespace {

constexpr int32_t kModel = 0;  // the model is character 0's free-model object

// --- Package: programs 0 to 9 and the program set.
EGO_SINGLE_RESOURCES(374, PackageCounts({{2, 4}, {3, 4}}), 10, 0x100000);

// One ring slot: the frame it appears in (counted from the centre particle),
// its program and where it lies.
struct RingRow {
  uint32_t threshold;
  int32_t program;
  float x, z;
  int32_t yAngle;
  float scale, scaleW;
};
constexpr int32_t kRingSlots = 7;
constexpr RingRow kRing[kRingSlots] = {
    {1, 5, -71.3081f, 78.0669f, -7168, 0.498005f, 0.28f},  {2, 6, -58.8241f, 49.7383f, -13824, 0.698003f, 0.24f},
    {3, 7, -82.6787f, 57.337f, -8192, 0.634999f, 0.26f},   {4, 8, -70.1814f, 62.1774f, -15872, 0.520001f, 0.26f},
    {5, 5, -71.788f, 45.0614f, 0, 0.801999f, 0.28f},       {6, 6, -84.7112f, 72.2263f, -15360, 0.761998f, 0.24f},
    {7, 7, -64.3243f, 65.988f, 0, 0.602999f, 0.22f},
};
// Slot 0 again in the closing pair.
constexpr Vec4 kClosingPlace = {-101.519f, -140.0f, 119.792f, 1.0f};
constexpr int32_t kClosingAngle = -33280;
constexpr int32_t kClosingProgram = 9;

using MainTask = EgoStepTask;
using RingTask = EgoStepTask;
constexpr int32_t kFirstSlotStep = 1000;  // the ring task's step of slot 0, then one step a slot
constinit MainTask Main = {};
constinit RingTask Ring = {};

struct Frame {
  EgoVec scale;
  EgoVec position;
  EgoStdMat matrix;
};
struct RingSlot {
  EgoVec scale;
  EgoVec position;
  EgoIVec angle;
  EgoStdMat matrix;
  EgoNdPart particle;
};

constinit EgoChr Model = {};
constinit EgoChrPos2 AuxPoint = {};
constinit Frame FloorFrame = {};
constinit EgoNdPart FloorParticle = {};
constinit Frame TopFrame = {};
constinit EgoNdPart TopParticle = {};
constinit EgoVec CentreScale = {};
constinit EgoStdMat CentreFrame = {};
constinit EgoNdPart CentreParticle = {};
constinit RingSlot Slots[kRingSlots] = {};

// A frame at the auxiliary point with its height replaced or raised.
void AtTheAuxPoint(Frame* f, float scaleW, float y) {
  EgoScaleCreate(&f->scale, scaleW);
  Vec4 at = AuxPoint.value;
  at.y = y;
  at.w = 1.0f;
  EgoVecCreate(&f->position, at);
  EgoStdMatCreate(&f->matrix, &EgoRootMatrix, &f->position, &EgoRootRotation, &f->scale);
}

void BuildSlot(int32_t i) {
  const RingRow& r = kRing[i];
  RingSlot& s = Slots[i];
  EgoVecCreate(&s.scale, Vec4{r.scale, r.scale, r.scale, r.scaleW});
  EgoVecCreate(&s.position, Vec4{r.x, Host::SceneGetFloorHeight() - 0.1f, r.z, 1.0f});
  EgoIVecInit(&s.angle, &SceneRoot);
  s.angle.value = EgoIVec4{0, r.yAngle, 0, 0};
  EgoStdMatCreate(&s.matrix, &EgoRootMatrix, &s.position, &s.angle, &s.scale);
  EgoNdPartCreate(&s.particle, &s.matrix, r.program);
}

// Every particle removed (each instance freed once); the closing pair.
void Close() {
  EgoNdPartRemove(&FloorParticle);
  for (RingSlot& s : Slots) EgoNdPartRemove(&s.particle);
  AtTheAuxPoint(&TopFrame, 0.1f, AuxPoint.value.y + 30.0f);
  EgoNdPartCreate(&TopParticle, &TopFrame.matrix, 0);
  RingSlot& s = Slots[0];
  s.position.value = kClosingPlace;
  s.angle.value = EgoIVec4{0, kClosingAngle, 0, 0};
  EgoNdPartCreate(&s.particle, &s.matrix, kClosingProgram);
}

void StartRing() {
  EgoTaskInsert(&EgoFirstTaskList, &Ring, &Spell0374RingProgram, &Ring);
  Ring.step = 0;
}

using Then = EgoStepThen;

void FindModel(MainTask&) {
  Model.cls = &EgoChrClass;
  EgoChrInit({&Model, &SceneRoot, kModel, kEgoChrModel});
  EgoChrPos2Init({&AuxPoint, &SceneRoot, &Model});
  AuxPoint.mode = kEgoChrPos2Aux;
}

void FloorParticleStart(MainTask&) {
  AtTheAuxPoint(&FloorFrame, 0.06f, Host::SceneGetFloorHeight() - 20.1f);
  EgoNdPartCreate(&FloorParticle, &FloorFrame.matrix, 2);
}

// y grows downward: the point is down once it is not above the floor.
bool PointDown(MainTask&) { return !(Host::SceneGetFloorHeight() > AuxPoint.value.y); }

constexpr EgoStep<MainTask> kMainSteps[] = {
    {.step = 0, .run = FindModel, .restart = true, .next = 10},
    {.step = 10, .calls = 4, .next = 11, .then = Then::SameCall},
    {.step = 11, .calls = 80, .run = FloorParticleStart, .next = 12},
    {.step = 12, .ready = PointDown, .run = EgoStepDo<Close>, .next = EgoProgramEnd},
    {.step = EgoProgramEnd, .then = Then::Finish},
};

void CentreParticleStart(RingTask&) {
  EgoScaleCreate(&CentreScale, 0.01f);
  EgoStdMatCreate(&CentreFrame, &EgoRootMatrix, &EgoRootPosition, &EgoRootRotation, &CentreScale);
  EgoNdPartCreate(&CentreParticle, &CentreFrame, 3);
}

// Ring slot I at its frame, counted from the centre particle.
template <int32_t I>
constexpr EgoStep<RingTask> kSlotStep = {.step = kFirstSlotStep + I,
                                         .calls = static_cast<int32_t>(kRing[I].threshold),
                                         .run = [](RingTask&) { BuildSlot(I); },
                                         .next = kFirstSlotStep + I + 1};
static_assert(kRingSlots == 7, "one slot step for each ring slot");

constexpr EgoStep<RingTask> kRingSteps[] = {
    {.step = 0, .next = 10},
    {.step = 10, .run = CentreParticleStart, .restart = true, .next = kFirstSlotStep},
    kSlotStep<0>,
    kSlotStep<1>,
    kSlotStep<2>,
    kSlotStep<3>,
    kSlotStep<4>,
    kSlotStep<5>,
    kSlotStep<6>,
    {.step = kFirstSlotStep + kRingSlots,
     .calls = 35,
     .run = [](RingTask&) { EgoNdPartRemove(&CentreParticle); },
     .next = EgoProgramEnd},
    {.step = EgoProgramEnd, .then = Then::Finish},
};

}  // namespace

void Spell0374MainProgram(EgoTaskContext*) {
  if (EgoStepsRun<kMainSteps>(Main)) EgoTaskUnlink(&Main);
}

void Spell0374RingProgram(EgoTaskContext*) {
  if (EgoStepsRun<kRingSteps>(Ring)) EgoTaskUnlink(&Ring);
}

namespace {
constexpr EgoStartForm kStart = [] {
  EgoStartForm f = EGO_SINGLE_FORM(&Main, &Spell0374MainProgram, 1);  // the clock
  f.setup = EgoSetup::RootOnly;
  f.afterMainTask = &StartRing;
  return f;
}();
}  // namespace

EGO_SINGLE_OVERLAY(kStart, EgoGateForm::StateWait, 0);
