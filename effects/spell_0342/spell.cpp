// Effect 0342: one particle program and one sound at the caster's bone 1
// while the caster's colour runs through six tints, 15 frames apart, and is
// set back to normal at frame 90; the caster is handed back at frame 91 and
// the effect ends once the particle program has finished.
#include "effects/families/ego_member.h"
#include "ego/ego.h"

namespace {

constexpr int32_t kBone = 1;
constexpr int32_t kTintFrames = 15;  // each tint's transition, and the time between two

// The colours of steps 30 to 36, in order.
struct Tint {
  float r, g, b;
};
constexpr Tint kTints[] = {
    {1.0f, 0.4f, 0.4f}, {1.0f, 1.0f, 0.4f}, {0.4f, 1.0f, 0.4f}, {0.4f, 1.0f, 1.0f},
    {0.4f, 0.4f, 1.0f}, {1.0f, 0.4f, 1.0f}, {1.0f, 1.0f, 1.0f},
};
constexpr int32_t kFirstTintStep = 30;
constexpr int32_t kTintCount = sizeof(kTints) / sizeof(kTints[0]);

// --- Package: 5 + 5 items of kinds 2 and 3, one sound, the program set and one cue item.
EGO_SINGLE_RESOURCES(342, PackageCounts({{2, 5}, {3, 5}, {6, 1}, {9, 1}}), 1, 0x100000);

struct MainTask {
  EgoTask item;
  int32_t step;
  int32_t counter;  // +1 at the end of every call unless a step resets it
  EgoVec boneScale;
  EgoStdMat boneMatrix;
  EgoNdPart particle;
};
constinit MainTask Main = {};
constinit EgoChr Caster = {};
constinit EgoBonePos BonePoint = {};
constinit EgoSe Sound = {};

void Build(MainTask& m) {
  Caster.cls = &EgoChrClass;
  EgoChrInit({&Caster, &SceneRoot, EgoCasterId, 0});
  EgoBonePosInit({&BonePoint, &SceneRoot, Caster.object, kBone});
  EgoVecInit(&m.boneScale, &SceneRoot);
  m.boneScale.value = Vec4{1.0f, 1.0f, 1.0f, 0.2f};
  EgoStdMatInit({&m.boneMatrix, &SceneRoot, &EgoRootMatrix, &BonePoint, &EgoRootRotation, &m.boneScale});
  m.particle.cls = &EgoNdPartClass;
  EgoNdPartInit({&m.particle, &ScreenRoot, &m.boneMatrix, EgoProgramSet, &EgoPppManager, 0});
  Sound.cls = &EgoSeClass;
  EgoSeInit({&Sound, &SceneRoot, &EgoRootMatrix, &BonePoint, EgoPackage, 0});
  Sound.flags |= kEgoSeStartPending;
  Sound.delay = 0;
}

void SetTint(int32_t index) {
  const Tint& t = kTints[index];
  Host::ActorSetColorScale(Caster.object, t.r, t.g, t.b, kTintFrames);
}

}  // namespace

void Spell0342Program(EgoTaskContext*) {
  MainTask& m = Main;
  switch (m.step) {
    case 0:
      Build(m);
      m.step = kFirstTintStep;
      [[fallthrough]];
    case kFirstTintStep:
      SetTint(0);
      m.step = kFirstTintStep + 1;
      m.counter = 1;
      return;
    case EgoProgramEnd:
      EgoNodeDetachStatic<&Caster>();
      EgoChrRelease(&Caster);
      ego_member::Unlink(&m.item);
      return;
    default:
      if (m.step > kFirstTintStep && m.step < kFirstTintStep + kTintCount && m.counter >= kTintFrames) {
        const int32_t index = m.step - kFirstTintStep;
        SetTint(index);
        m.step = index == kTintCount - 1 ? EgoProgramEnd : m.step + 1;
        m.counter = 1;
        return;
      }
      break;
  }
  ++m.counter;
}

namespace {
constexpr EgoStartForm kStart = EGO_SINGLE_FORM(&Main.item, &Spell0342Program, 1);  // the counter
}  // namespace

EGO_SINGLE_OVERLAY(kStart, EgoGateForm::StateWait, 0);
