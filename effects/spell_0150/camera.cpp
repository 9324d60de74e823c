// The camera: its node class (an eye placed by an embedded frame, or given
// by the program, looking at a node or a fixed point) and the camera
// program, which shows the caster from the front, orbits and zooms around
// it, then follows the beam's origin across the targets with a roll, a
// screen shake and a blur, and brings the screen values back.
#include "effects/spell_0150/spell0150.h"
#include "frame/host_table.h"

namespace {

void CameraEvaluate(EgoEvalContext* c) { EgoCameraEvaluate(c); }

constexpr uint8_t kAimFromProgram = 1;  // mode bit 0: point 0 from the aim node or point
constexpr uint8_t kAimFixed = 2;        // mode bit 1: the fixed aim point

EgoCamera& Cam() { return Spell0150CameraObject; }
Spell0150CameraState& State() { return Spell0150Camera; }
Vec4& Eye() { return Cam().value; }
Vec4& Aim() { return CameraAimNode.value; }
// Offsets put through the caster's matrix are multiplied by this, so a larger overall scale gives
// a smaller local offset: at a w of 2, -50000 becomes -25000. The scale must not be zero.
float Inverse() { return 1.0f / CasterActorScaleNode.value.w; }
Vec4 TowardTargets() {
  Vec4 l;
  // The height difference is normalized along with the rest, so the x and z that the shots use are
  // together shorter than 1 when the targets' centre lies higher or lower than the caster.
  Host::VecNormalize(&l, &TargetsOffset);
  return l;
}

void BlurSet(uint8_t alpha, float zoom) {
  Spell0150BlurNode.alpha = alpha;
  Spell0150BlurNode.zoom = zoom;
}

// Camera point 0 from the aim node, in the root frame, with the frame's
// overall factor back at 1.
void AimAt(EgoVec* node) {
  Cam().mode |= kAimFromProgram;
  Cam().eyeFrame.parentMatrix = &EgoRootMatrix;
  Cam().frameScale.value.w = 1.0f;
  Cam().aimNode = node;
}

// The aim node of the last shots, at a point.
void AimNodeAt(const Vec4& at, float projection) {
  EgoVecInit(&CameraAimNode, &CameraRoot);
  CameraAimNode.value = at;
  Host::CameraSetProjection(Cam().camera, projection);
  AimAt(&CameraAimNode);
}

// Whether the related character is a battle character the camera may move.
bool RelatedMovable() { return (RelatedChrNode.flags & kEgoChrModel) == 0; }

// Has to run before the other steps, because EgoCameraInit acquires the camera handle that the
// later projection and roll calls use. Spell0150End undoes the matrix attachment.
void StepBuild() {
  EgoCameraInit({&Cam(), &CameraRoot});
  Cam().cls = &EgoCameraClass;
  Host::CameraSetProjection(Cam().camera, 600.0f);
  Host::ActorAttachMatrix(CasterActor, &CasterActorMatNode.local);
  Host::CharacterStartMotion(EgoCasterId, 185);
}

void StepFront() {
  const float inv = Inverse();
  Cam().mode |= kAimFromProgram;
  Cam().aimNode = &CasterActorPosNode;
  // The related character's offset further down is exactly half of this one, so in x and z it
  // stands midway between the origin of the caster's matrix and the eye. Both y values are then
  // replaced by heights read from the host.
  const Vec4 eye = {40000.0f * inv, 0.0f, -50000.0f * inv, 1.0f};
  Host::VecTransform(&Eye(), &CasterActorMatNode.world, &eye);
  Eye().y = Host::CharacterGetHeight(EgoCasterId) - 8.0f;
  if (Host::BattleGetSceneId() == 0xd40000) Eye().y -= 20.0f;
  const int32_t related = Spell0150Related();
  const Vec4 at = {20000.0f * inv, 0.0f, -25000.0f * inv, 1.0f};
  Vec4 p;
  Host::VecTransform(&p, &CasterActorMatNode.world, &at);
  p.y = Host::CharacterGetHeight(related);
  if (RelatedMovable()) Host::CharacterSetPosition(RelatedChrNode.character, &p);
  Host::ActorRefresh(RelatedChrNode.object);
}

void StepOrbitSetUp() {
  Spell0150CameraState& s = State();
  Cam().eyeOffset.value.z = -90000.0f * Inverse();
  EgoBgVal& bg = Spell0150BgValNode;
  bg.colourTarget.x = bg.colourTarget.y = bg.colourTarget.z = 0.5f;
  bg.backgroundTarget = Vec4{0.5f, 0.5f, 0.5f, 0.5f};
  // A linear fade without an end value: the node stays.
  EgoBgValStart({&bg, 0, 0.02f, 0.0f});
  bg.flags &= ~kEgoBgValRelease;
  // With both bits clear, EgoCameraEvaluate works out the eye from eyeFrame and looks at the
  // frame's origin, so a value written to Eye() would be overwritten. AimAt sets bit 0 again for
  // the last shots.
  Cam().mode = static_cast<uint8_t>(Cam().mode & ~(kAimFromProgram | kAimFixed));
  Cam().eyeFrame.parentMatrix = &CasterActorMatNode;
  Cam().framePosition.value.y = -12.0f;
  Cam().frameAngles.value.x = 7288;
  Cam().frameAngles.value.y = 1024;
  Cam().frameScale.value.w = 0.425f;
  s.zoomCounter = 0;
  if (RelatedMovable()) {
    Vec4 home;
    Host::CharacterGetHomePosition(RelatedChrNode.character, &home);
    // Undoes the placement made by StepFront, under the same condition.
    Host::CharacterSetPosition(RelatedChrNode.character, &home);
  }
}

// The shot along the beam of modes 0 and 2.
void SweepShotSetUp() {
  Spell0150CameraState& s = State();
  const Vec4 l = TowardTargets();
  Vec4 at = BeamStart;
  at.y = EgoCasterHeight;
  AimNodeAt(at, 600.0f);
  Vec4& eye = Eye();
  eye = BeamStart;
  eye.x -= l.x * 90.0f;
  eye.z -= l.z * 90.0f;
  eye.y = EgoCasterHeight - 15.0f;
  const int32_t scene = Host::BattleGetSceneId();
  if (scene == 0x2470000) {
    eye.x -= l.x * 60.0f, eye.z -= l.z * 60.0f, eye.y -= 200.0f;
  } else if (scene == 0x24a0000) {
    eye.x -= l.x * 30.0f, eye.z -= l.z * 30.0f, eye.y -= 100.0f;
  }
  if (Spell0150Mode == 2) eye.y -= 20.0f;
  Vec4 b;
  Host::VecNormalize(&b, &BeamPath);
  // The first step is 20 units along the beam's path. Step 6 cuts it to 0.75 of itself after use,
  // so the aim moves 20, 15, 11.25 and so on, approaching 80 units in total.
  s.drift = Vec4{b.x * 20.0f, b.y * 20.0f, b.z * 20.0f, b.w * 20.0f};
  // Step 6 sets the camera's roll to 0.31415927 minus this value, so the roll starts at 0 and
  // nears the full amount as this decays by a tenth per run.
  s.roll = 0.31415927f;
  s.aimDrop = 1.0f;
  s.shake = 30.0f;
  s.blurA = s.blurB = 0.5f;
  s.step = 6;
}

// The values of the large targets' shot.
struct WideShot {
  // Here a is the eye's distance from the targets' centre along the caster-to-targets direction, d
  // its sideways shift and b what is taken off its y. The aim is shifted by c along the beam's
  // path, and e is the length of the first drift step.
  float a, b, c, d, e;
};
WideShot WideShotOf(int32_t kind, int32_t tableIndex) {
  switch (kind) {
    case 4232: return {-170, 40, 80, -100, 5.0f};
    case 4233: return {-150, 40, -80, 100, -5.0f};
    case 4236: return {-300, 40, 80, -100, 5.0f};
    default: break;
  }
  // WideShotSetUp passes a real table index for kind 4209 and 0 for other kinds, so an unlisted
  // kind gets this row.
  if (tableIndex == 0) return {-600, 40, 100, 130, 4.0f};
  if (tableIndex == 2) return {-600, -50, 100, 130, 4.0f};
  return {-600, 80, 80, -50, 4.0f};
}

void WideShotSetUp() {
  Spell0150CameraState& s = State();
  const Vec4 l = TowardTargets();
  AimNodeAt(TargetsCentreNode.value, 800.0f);
  const int32_t index = Spell0150TargetKind == 4209 ? Host::CharacterGetTableIndex(EgoTargetIds[0]) : 0;
  const WideShot w = WideShotOf(Spell0150TargetKind, index);
  Vec4& eye = Eye();
  eye = TargetsCentreNode.value;
  eye.x += l.x * w.a;
  eye.z += l.z * w.a;
  eye.y -= w.b;
  // In x and z, (l.z, -l.x) is l turned by a quarter, the same sideways vector Placement uses to
  // lay out the beam.
  eye.x += l.z * w.d;
  eye.z += -l.x * w.d;
  Vec4 b;
  Host::VecNormalize(&b, &BeamPath);
  Aim().x += b.x * w.c;
  Aim().z += b.z * w.c;
  s.drift = Vec4{b.x * w.e, b.y * w.e, b.z * w.e, b.w * w.e};
  Host::CameraSetRoll(Cam().camera, 0.2356194705f);
  s.aimDrop = 1.0f;
  s.shake = 60.0f;
  s.blurA = s.blurB = 0.5f;
  s.step = 101;
}

// The closing work of both last shots, which ends them at `end`.
void Closing(float t, float third, float end) {
  Spell0150CameraState& s = State();
  if (t >= 6.3f) {
    // The flag lets the fade back to 1 start once; without it the fade would be started again on
    // each run after 6.3.
    if (s.restorePending) {
      EgoBgVal& bg = Spell0150BgValNode;
      bg.colourTarget.x = bg.colourTarget.y = bg.colourTarget.z = 1.0f;
      bg.backgroundTarget = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
      EgoBgValStart({&bg, 0, 0.02f, 1.0f});
      s.restorePending = 0;
    }
    // From 6.3 blurA shrinks, while blurB waits for `third`. Starting at 0.5 each, they give an
    // alpha of 120, which sinks towards 60 and then towards 0 once blurB falls as well. The sum
    // stays at or below 1, so the result fits a byte.
    Spell0150BlurNode.alpha = static_cast<uint8_t>(static_cast<int32_t>((s.blurA + s.blurB) * 120.0f));
    Host::ScreenShakeSet(0.0f, (Host::RandomFloat() - 1.49f) * s.shake);
    s.shake *= 0.9f;
    s.blurA *= 0.9f;
  }
  if (t >= 6.7f) {
    Aim().y -= s.aimDrop;
    s.aimDrop *= 0.9f;
  }
  if (t >= third) s.blurB *= 0.78f;
  if (t < end) return;
  EgoNodeDetach(&Spell0150BlurNode);
  EgoTaskUnlink(&s.item);
}

}  // namespace

EGO_CLASS(EgoCameraClass, "EgoCamera", EgoVecClass, ego_slot::StubEmpty, CameraEvaluate);

void EgoCameraInit(const EgoCameraRecord& r) {
  EgoCamera* n = r.node;
  EgoNodeLink(n, r.parent);
  n->aimNode = nullptr;
  n->mode = 0;
  EgoVecInit(&n->framePosition, n);
  n->framePosition.value = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  EgoVecInit(&n->frameScale, n);
  n->frameScale.value = Vec4{1.0f, 1.0f, 1.0f, 1.0f};
  EgoVecInit(&n->eyeOffset, n);
  n->eyeOffset.value = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  EgoIVecInit(&n->frameAngles, n);
  n->frameAngles.value = EgoIVec4{0, 0, 0, 0};
  EgoStdMatCreate(&n->eyeFrame, n, &EgoRootMatrix, &n->framePosition, &n->frameAngles, &n->frameScale);
  Host::CameraTakeControl(1);
  n->camera = Host::CameraAcquire(1, 0, 7);
  Host::CameraResetPoint(n->camera, 0);
  Host::CameraResetPoint(n->camera, 1);
}

void EgoCameraEvaluate(EgoEvalContext* c) {
  EgoNodeEvaluate(c);
  if (c->changed != 1) return;
  EgoCamera* n = static_cast<EgoCamera*>(c->object);
  if (n->mode & kAimFromProgram) {
    if (n->mode & kAimFixed) {
      Host::CameraSetPoint(n->camera, 0, &n->aimPoint);
    } else if (n->aimNode != nullptr) {
      // The aim node may hang under another root, as CasterActorPosNode does, so it is pulled for
      // this frame before its value is read. A null aimNode leaves point 0 as it was.
      EgoPull(n->aimNode, c->frame);
      Host::CameraSetPoint(n->camera, 0, &n->aimNode->value);
    }
  } else {
    Host::VecTransform(&n->value, &n->eyeFrame.world, &n->eyeOffset.value);
    Host::CameraSetPoint(n->camera, 0, EgoRow(&n->eyeFrame.world, 3));
  }
  Host::CameraSetPoint(n->camera, 1, &n->value);
}

// The camera node is not built here but by step 0 on the program's first run. The blur and
// background nodes are set up now, since the later steps just change their values.
void Spell0150CameraSpawn() {
  Spell0150CameraState& s = State();
  EgoTaskInsert(&EgoFirstTaskList, &s.item, &Spell0150CameraProgram, nullptr);
  s.item.data = nullptr;
  s.step = 0;
  s.time = 0.0f;
  EgoNodeLink(&Spell0150BlurNode, &ScreenRoot);
  Spell0150BlurNode.cls = &EgdBlurClassOf<EgdBlurForm::AnyAlpha>;
  Spell0150BlurNode.alpha = 1;
  s.restorePending = 1;
  Spell0150BgValNode.cls = &EgoBgValClass;
  EgoBgValInit({&Spell0150BgValNode, &ScreenRoot});
}

// Times are measured from the spawn, not from the start of a step. Steps 0, 3 and 100 fall
// through, so set-up and first move share a run; after SweepShotSetUp, step 6 begins on the next
// run.
void Spell0150CameraProgram(EgoTaskContext*) {
  Spell0150CameraState& s = State();
  s.time += EgoProgramTick;
  const float t = s.time;
  switch (s.step) {
    case 0:
      StepBuild();
      s.step = 1;
      [[fallthrough]];
    case 1:
      StepFront();
      s.step = 2;
      return;
    case 2:
      Eye().x += 0.1f;
      if (t >= 1.3f) s.step = 3;
      return;
    case 3:
      StepOrbitSetUp();
      s.step = 4;
      [[fallthrough]];
    case 4:
      Cam().frameScale.value.w -= 0.0015f;
      Cam().frameAngles.value.x -= 130;
      Cam().frameAngles.value.y -= 100;
      Cam().framePosition.value.x -= 0.09f;
      if (t >= 4.5f) {
        BlurSet(64, 0.9f);
        s.step = 5;
      }
      return;
    case 5:
      Cam().frameAngles.value.x -= 100;
      Cam().frameAngles.value.y -= 100;
      // This replaces the scale step 4 has been shrinking. The counter goes from 0 to 12, thirteen
      // runs, so the factor climbs from 0.425 to 0.785 before the last shot is chosen.
      Cam().frameScale.value.w = 0.425f + 0.03f * static_cast<float>(s.zoomCounter);
      if (s.zoomCounter++ != 12) return;
      if (Spell0150Mode != 1) {
        SweepShotSetUp();
        return;
      }
      s.step = 100;
      [[fallthrough]];
    case 100:
      WideShotSetUp();
      [[fallthrough]];
    case 101:
      Aim().x -= s.drift.x;
      Aim().z -= s.drift.z;
      // BlurSet must come before Closing, which writes its own alpha from 6.3 on; the other way
      // round the closing blur would be lost.
      BlurSet(0, 1.0f);
      s.drift = Vec4{s.drift.x * 0.95f, s.drift.y * 0.95f, s.drift.z * 0.95f, s.drift.w * 0.95f};
      Closing(t, 7.0f, 7.5f);
      return;
    case 6:
      Aim().x += s.drift.x;
      Aim().z += s.drift.z;
      BlurSet(0, 1.0f);
      s.drift = Vec4{s.drift.x * 0.75f, s.drift.y * 0.75f, s.drift.z * 0.75f, s.drift.w * 0.75f};
      Host::CameraSetRoll(Cam().camera, 0.31415927f - s.roll);
      s.roll *= 0.9f;
      Closing(t, 7.5f, 8.0f);
      return;
    default:
      return;
  }
}
