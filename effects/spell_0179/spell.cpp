// Effect 0179's start and main program: the pose nodes of the caster and
// the first target, the caster turned toward the target, and the caster's
// three motions with the volley between the first two.
#include "effects/families/ego_member.h"
#include "effects/spell_0179/spell0179.h"
#include "frame/host_table.h"
#include "frame/overlay.h"

namespace {

struct MainState {
  int16_t step;
  float time;
};
constinit EgoTask MainItem = {};
constinit MainState Main = {};

constexpr PackageComposition kItems = PackageCounts({{2, 10}, {3, 10}, {4, 1}, {6, 1}});
EGO_MEMBER_RESOURCES(Resources, kItems, ego_member::kShapePrograms, 2, 1);
constexpr InfoBlockDesc kInfo = InfoBlockOf(179);
EFFECT_INFO_BLOCK(InfoBlock, kInfo);
constexpr int32_t kWorkSize = 0x200000;
constinit EgoWorkBuffer<kWorkSize> Work = {};

void Pose(EgoChrPos* position, EgoChrAng* angles, EgoChrScl* scale, EgoStdMat* matrix, int32_t character) {
  EgoChrPosInit(position);
  position->character = static_cast<uint8_t>(character);
  EgoChrAngInit(angles);
  angles->character = static_cast<uint8_t>(character);
  EgoChrSclInit(scale);
  scale->character = static_cast<uint8_t>(character);
  EgoStdMatInit({matrix, &SceneRoot, &EgoRootMatrix, position, angles, scale});
}

// The nodes, made after the roots and before the package is bound.
void Nodes() {
  Spell0179Nodes& n = Spell0179;
  // With no target the caster stands in for the first target.
  n.firstTarget = EgoTargetCount > 0 ? static_cast<int32_t>(EgoTargetIds[0]) : EgoCasterId;
  Pose(&n.casterPosition, &n.casterAngles, &n.casterScale, &n.casterMatrix, EgoCasterId);
  Pose(&n.targetPosition, &n.targetAngles, &n.targetScale, &n.targetMatrix, n.firstTarget);
  EgoScaleCreate(&n.shotScale, 0.1f);
  EgoScaleCreate(&n.impactScale, 0.6f);
  EgoIVecInit(&n.zeroAngles, &SceneRoot);
  n.zeroAngles.value = EgoIVec4{0, 0, 0, 0};
  const float f = Spell0179FacingAngle(EgoCasterId, n.firstTarget);
  // The host takes the angle's 32-bit word.
  Host::CharacterSetMode(EgoCasterId, __builtin_bit_cast(int32_t, f));
  EgoIVecInit(&n.facingAngles, &SceneRoot);
  n.facingAngles.value = EgoIVec4{0, EgoFacingFromYaw(f), 0, 0};
}

void Spell0179Program(EgoTaskContext*) {
  MainState& m = Main;
  switch (m.step) {
    case 0:
      Host::ActorPlayMotion(EgoCasterId, 186);
      m.step = 1;
      m.time = 0.0f;
      break;
    case 1:
      m.time += EgoProgramTick;
      if (m.time < 0.75f) break;
      Spell0179StartThrows();
      m.step = 2;
      [[fallthrough]];
    case 2:
      if (Host::CharacterIsReady(EgoCasterId) == 0) break;
      Host::ActorPlayMotion(EgoCasterId, 187);
      m.step = 3;
      m.time = 0.0f;
      break;
    case 3:
      m.time += EgoProgramTick;
      if (m.time < 1.4f) break;
      Host::ActorPlayMotion(EgoCasterId, 188);
      m.step = 4;
      break;
    case 4:
      if (Host::CharacterIsReady(EgoCasterId) == 0) break;
      Host::CharacterSetState(EgoCasterId, 0);
      EgoTaskUnlink(&MainItem);
      m.step = 5;
      break;
    default:
      break;
  }
}

constexpr EgoStartForm StartForm() {
  EgoStartForm f = ego_member::StartForm(&Resources.package, Resources.table.entry, nullptr, nullptr, Work.work,
                                         kWorkSize, 0);
  f.afterCursor = &Nodes;
  return f;
}
constinit const EgoStartForm kStart = StartForm();

int Spell0179Start(EffectHandle handle) {
  EgoStartResources(handle, kStart);
  EgoTaskInsert(&EgoFirstTaskList, &MainItem, &Spell0179Program, nullptr);
  Main.step = 0;
  Main.time = 0.0f;
  return 0;
}

}  // namespace

EFFECT_OVERLAY_TABLE(MakeOverlayTable(OverlayGroup::G3,
                                      {.start = &Spell0179Start, .calc = &EgoLoadGate<>, .draw = &EgoFrameRoutine<>},
                                      &InfoBlock));
