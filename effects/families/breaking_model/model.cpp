// The breaking model: the part centres, the carry, throw and fly-apart steps,
// the per-frame draw of the 18 parts as cached blocks, and the dust it
// raises.
#include "effects/families/breaking_model/breaking_model.h"

#include "frame/frame.h"
#include "frame/host_table.h"
#include "fxlib/battle_context.h"
#include "fxlib/particle_pool.h"
#include "fxlib/ppp_instances.h"

namespace {

constexpr float kPartScale = 0.045f;
constexpr int kPartSprite = 9;

BreakingWorkArea& W() { return *WorkArea; }
float Rnd(float r) { return Host::RandomFloatScaled(r); }
float Up(float r) { return Host::RandomFloatUpTo(r); }

// One matrix is handed to each part's StageBlockDraw in turn, so nothing in it belongs to one
// particular part.
constinit Mat4 PartWorldView = {};

// A dust particle of the model's look: about a carry bone (spread by up to
// 10 units around it, scale random r(0.2)) or about a part's point (spread
// by (r(10), r(4) - 5, r(10)), scale random u(0.5)); kept one unit above the
// caster's height g (negative y is up).
void ModelDust(const Vec4& base, bool carry, float g) {
  // With no record to be had, the dust is skipped before a random number is drawn.
  ParticleRecord* r = StageEmit(kPartSprite);
  if (r == nullptr) return;
  if (carry) {
    Mat4 t;
    Host::MatIdentity(&t);
    Host::MatRotateY(&t, &t, Rnd(kPi));
    const Vec4 out = {0.0f, 0.0f, Rnd(10.0f), 1.0f};
    Vec4 o;
    // The point lies on the z axis before the turn about y, so it moves level around the bone and
    // the height comes from y alone.
    Host::VecTransform(&o, &t, &out);
    const float y = Rnd(1.0f);
    r->position = Vec4{base.x + o.x, base.y + y, base.z + o.z, 1.0f};
  } else {
    const float x = Rnd(10.0f);
    const float y = Rnd(4.0f) - 5.0f;
    const float z = Rnd(10.0f);
    r->position = Vec4{base.x + x, base.y + y, base.z + z, 1.0f};
  }
  const float vx = Rnd(0.2f);
  const float vy = Rnd(0.1f) - 0.3f;
  const float vz = Rnd(0.2f);
  StageSetVec3(r->velocity, vx, vy, vz);
  r->spin = Rnd(kPi);
  StageSetVec3(r->acceleration, 0.0f, 0.0001f, 0.0f);
  // A draw of 0.2 gives (0.2 + 1) * 0.35 = 0.42 in either form.
  r->baseScale = ((carry ? Rnd(0.2f) : Up(0.5f)) + 1.0f) * 0.35f;
  r->lifetime = 32;
  r->colorFrames = 16;
  r->colorCounter = -1;
  r->colorFrom[3] = 0x40;
  r->colorTo[3] = 0;
  // With g = 0, a particle at y = -0.5 is lower than one unit above the height and is lifted to
  // -2, while one at -1.5 stays.
  if (r->position.y > g - 1.0f) r->position.y = g - 2.0f;
}

// Runs once a frame while modelState is 0. The count starts at 91 and is lowered before the test,
// so the 91st step still carries the model and then prepares the throw for the next frame.
void BreakingModelCarryStep() {
  BreakingWorkArea& w = W();
  StageModelCarry(&w.modelPosition, &w.modelMatrix, w.modelAngles, &w.modelSpin[0], 0.0017453294f);
  const float g = Host::ActorGetHeightY(Battle.casterObject);
  const int32_t bones[2] = {146, 163};
  // The second bound keeps k inside bones when the form asks for more than two.
  for (int k = 0; k < kBreakingModelForm.carryBones && k < 2; ++k) {
    Vec4 bone;
    Host::ActorGetBonePosition(Battle.casterObject, bones[k], nullptr, &bone);
    ModelDust(bone, true, g);
  }
  w.modelCountdown -= 1;
  if (w.modelCountdown == 0) {
    const Vec4& t = w.impact;
    const Vec4& p = w.modelPosition;
    // Each difference is a 29th of the way to a point 20 units above the impact.
    const float dx = (t.x - p.x) / 29.0f, dz = (t.z - p.z) / 29.0f, dy = ((t.y - 20.0f) - p.y) / 29.0f;
    // The speed starts at twice the even step and loses a 29th of itself per step: dx = 1 gives
    // speed 2 and acceleration -0.069. The extra y terms form an arc, as 28 * 0.3940887 is about
    // 11.03, twice 5.5172415, which turns an upward speed into an equal downward one.
    w.modelVelocity = Vec4{2.0f * dx, 2.0f * dy - 5.5172415f, 2.0f * dz, 0.0f};
    w.modelAcceleration = Vec4{-2.0f * dx / 29.0f, -2.0f * dy / 29.0f + 0.3940887f, -2.0f * dz / 29.0f, 0.0f};
    w.modelCountdown = 30;
    w.modelState = 1;
  }
}

// Sets each part moving in proportion to its turned and scaled centre, so parts further out fly
// off faster. A c.x of 10 gives offset 2, speed 1.2 and acceleration 0.01.
void BreakingModelShatter() {
  BreakingWorkArea& w = W();
  for (StageModelPart& part : w.parts) {
    Vec4 c;
    Host::VecTransform(&c, &w.modelMatrix, &part.centre);
    c.x *= kPartScale;
    c.y *= kPartScale;
    c.z *= kPartScale;
    part.offset = Vec4{0.2f * c.x, 0.2f * c.y, 0.2f * c.z, 0.0f};
    // The upward speed does not depend on the centre. At about -6 against an acceleration of 0.3,
    // a part rises for some 20 frames before it falls.
    part.velocity = Vec4{0.12f * c.x, Rnd(1.0f) - 6.0f, 0.12f * c.z, 0.0f};
    part.acceleration = Vec4{0.001f * c.x, 0.3f, 0.001f * c.z, 0.0f};
    part.spin.x = Rnd(0.0872665f);
    part.spin.y = Rnd(0.0872665f);
    part.spin.z = Rnd(0.0872665f);
  }
  PppInstance* glow = PppInstanceCreate(&w.slots[8], 0.2f, 8, 0);
  glow->updateCallback = &StageBillboard;
  glow->matrixMode = kPppMatrixRows;
  glow->translation = w.impact;
  // State 2 sends the task to StagePartsFly from the next frame, so the parts are given their
  // speeds only once per throw.
  w.modelState = 2;
  StageShatterFlash(w.flashes, &w.zooms[1]);
}

void BreakingModelThrowStep() {
  BreakingWorkArea& w = W();
  if (StageModelThrowStep(&w.modelVelocity, w.modelAcceleration, &w.modelPosition, &w.modelMatrix, -0.0872665f,
                          &w.modelCountdown))
    BreakingModelShatter();
}

// Each part turns about its own centre, which stays where the turned model,
// scaled to 0.045, puts it, moved by the part's offset.
void BreakingPartsDraw() {
  BreakingWorkArea& w = W();
  StageBlockRecordInit(&w.partDraw);
  for (int i = 0; i < kBreakingParts; ++i) {
    const StageModelPart& part = w.parts[i];
    Mat4 m;
    Host::MatIdentity(&m);
    // The part's own turn is built first and the model's matrix is applied over it; the other
    // order would turn the part about the model's axes.
    Host::MatRotateZ(&m, &m, part.angles.z);
    Host::MatRotateX(&m, &m, part.angles.x);
    Host::MatRotateY(&m, &m, part.angles.y);
    Host::MatMultiply(&m, &w.modelMatrix, &m);
    Vec4 c1, c2;
    // c1 is where both turns put the centre, c2 where the model's turn alone puts it. Adding c2 -
    // c1 cancels the swing: with c1 = (0, 0, 10) and c2 = (10, 0, 0) the part shifts by 0.45 in x
    // and -0.45 in z.
    Host::VecTransform(&c1, &m, &part.centre);
    Host::VecTransform(&c2, &w.modelMatrix, &part.centre);
    // The scale must not reach the centres above, since the translation below applies kPartScale
    // to them itself.
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) m.m[4 * row + col] *= kPartScale;
    m.m[12] = part.offset.x + kPartScale * (c2.x - c1.x) + w.modelPosition.x;
    m.m[13] = part.offset.y + kPartScale * (c2.y - c1.y) + w.modelPosition.y;
    m.m[14] = part.offset.z + kPartScale * (c2.z - c1.z) + w.modelPosition.z;
    m.m[15] = c2.w;
    const uint8_t* mesh = StagePartMesh(kBreakingPartList, i);
    if (mesh != nullptr) StageBlockDraw(mesh, &m, &w.partDraw, &PartWorldView, nullptr, true);
  }
}

void BreakingModelTask(TaskNode*) {
  // The step comes before the draw, so the parts appear where this frame's motion has put them.
  switch (W().modelState) {
    case 0: BreakingModelCarryStep(); break;
    case 1: BreakingModelThrowStep(); break;
    case 2: StagePartsFly(W().parts, kBreakingParts); break;
  }
  BreakingPartsDraw();
}

void PartDustEmit() {
  BreakingWorkArea& w = W();
  Mat4 m;
  // One matrix serves the whole model, so the dust rises from where the centres sit in the
  // unbroken model, without the parts' offsets and angles.
  StageModelScaled(&m, w.modelMatrix, kPartScale, w.modelPosition);
  const float g = Host::ActorGetHeightY(Battle.casterObject);
  for (const StageModelPart& part : w.parts) {
    Vec4 at;
    Host::VecTransform(&at, &m, &part.centre);
    ModelDust(at, false, g);
  }
}

void BreakingPartDustTask(TaskNode* node) { StagePartDustStep(node, &PartDustEmit); }

}  // namespace

// Fills the centres that the shatter, the draw and the dust read. BreakingModelStart clears the
// other part vectors but must leave these alone.
void BreakingPartCentres() {
  for (int i = 0; i < kBreakingParts; ++i)
    W().parts[i].centre = StageMeshCentre(StagePartMesh(kBreakingPartList, i));
}

int BreakingModelStart(ScriptContext*) {
  BreakingWorkArea& w = W();
  w.modelAngles[0] = 0.0f;
  // 1.2217306 is 70 degrees in radians, taken off the facing; the wrap corrects a result that
  // leaves the range.
  w.modelAngles[1] = WrapAngleOnce(w.facing - 1.2217306f);
  w.modelAngles[2] = 0.0f;
  for (float& s : w.modelSpin) s = 0.0f;
  for (StageModelPart& part : w.parts) part.angles = part.spin = part.offset = part.velocity = part.acceleration = Vec4{};
  w.modelCountdown = 91;
  w.modelState = 0;
  w.modelTask = TaskStart(&BreakingModelTask, 0, 0);
  TaskStart(&BreakingPartDustTask, 0, 0);
  return 0;
}

int BreakingModelStop(ScriptContext*) {
  BreakingWorkArea& w = W();
  // Clearing the pointer makes a second stop skip the free and the block release. The two drops
  // below run on each call.
  if (w.modelTask != nullptr) {
    TaskFree(w.modelTask);
    w.modelTask = nullptr;
    StagePartBlocksRelease(kBreakingPartList, kBreakingParts);
  }
  PppInstanceDrop(&EffectPppManager, &w.slots[5]);
  PppInstanceDrop(&EffectPppManager, &w.slots[8]);
  return 0;
}
