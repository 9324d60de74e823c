// The reveal sphere and the light rig of effect 0353. The sphere grows from
// a point of the actor's model and hands its centre and radius to the
// model's sphere shader values; per vertex, a level that falls to 0 within
// 5 units inside its surface. The rig fades each scene light's direction
// (by its angles, the shorter way round) and colour to a target and gives
// the saved ones back at the end.
#include "effects/spell_0353/spell.h"

#include "frame/fmath.h"
#include "frame/host_table.h"
#include "frame/prim_formats.h"
#include "fxlib/actor_utils.h"
#include "fxlib/battle_context.h"

// Two tasks run here, one for a growing sphere and one for fading scene lights. Each frame the
// sphere task advances the radius, passes the sphere to the model's shader, and then walks the
// model's parts to write a level per vertex into the draw area. It reaches its state through Work,
// which must be set before the task runs, and it frees itself at full radius. The light task works
// on the rig it was started with and runs until the restore call frees it.
constinit Spell0353WorkArea* Work = nullptr;
// Holds a part list head followed by its entries; the size of this array is what bounds the part
// loop in Spell0353RevealPass.
alignas(16) constinit uint8_t ModelDrawRecord[0x40000] = {};

namespace {

constexpr float kFullRadius = 190.0f;
constexpr float kRadiusStep = 0.35f;
constexpr float kEdge = 5.0f;

// Builds the value from two bytes, low byte first, so the address needs no alignment.
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

void* Spell0353Actor() { return Battle.casterObject; }

// ---------------------------------------------------------------------------
// The reveal sphere.

int Spell0353RevealSphereStep() {
  // While waiting, the counter drops by one per call and the radius stays 0, even on the call that
  // switches growth on. The counter must start at 1 or more, since only reaching exactly 0 starts
  // the growth. From there 190 / 0.35 means the 543rd growing step passes the limit, is clamped
  // and reports the end.
  Spell0353RevealSphere& s = Work->reveal;
  int ended = 0;
  if (s.growing == 0) {
    s.counter -= 1;
    if (s.counter == 0) s.growing = 1;
    s.radius = 0.0f;
  } else {
    s.radius += kRadiusStep;
    if (s.radius > kFullRadius) {
      s.radius = kFullRadius;
      ended = 1;
    }
  }
  void* actor = Spell0353Actor();
  // The centre is the one left by the previous pass, because the task calls Spell0353RevealPass
  // only after this step.
  Host::ModelSetShaderValue(actor, "sphere0", &s.worldCentre.x, &s.worldCentre.y, &s.worldCentre.z, &s.radius);
  static const float kZero = 0.0f;
  static const char* const kOthers[5] = {"sphere1", "sphere2", "sphere3", "sphere4", "sphere5"};
  for (const char* name : kOthers) Host::ModelSetShaderValue(actor, name, &kZero, &kZero, &kZero, &kZero);
  return ended;
}

// Vertices and levels share one draw area, with the levels placed behind the vertices. The count
// is cut to the smaller of two limits: 16-byte vertices that fit before the levels, and 4-byte
// levels that fit before the area's end.
int32_t Spell0353LevelCount(int32_t vertices) {
  constexpr int32_t kBelowLevels = static_cast<int32_t>((kRevealLevelOffset - kDrawAreaVertices) / 16);
  constexpr int32_t kLevelRoom = static_cast<int32_t>((kDrawAreaSize - kRevealLevelOffset) / 4);
  constexpr int32_t kMost = kBelowLevels < kLevelRoom ? kBelowLevels : kLevelRoom;
  if (vertices < 0) return 0;
  return vertices < kMost ? vertices : kMost;
}

void Spell0353RevealPass(const Mat4* actor_matrix, Spell0353RevealSphere* sphere) {
  Host::DrawHandleGet();
  const Vec4* vertices = reinterpret_cast<const Vec4*>(static_cast<uint8_t*>(Host::DrawHandleGet()) + kDrawAreaVertices);
  Host::DrawHandleGet();
  float* levels = reinterpret_cast<float*>(static_cast<uint8_t*>(Host::DrawHandleGet()) + kRevealLevelOffset);
  // The parts the record holds: 16-byte entries from byte 16, as many as
  // the host's count says and the record has room for.
  constexpr uint32_t kMostParts = (sizeof ModelDrawRecord - sizeof(ModelPartListHead)) / sizeof(ModelPartRecord);
  uint32_t parts = Get16(ModelDrawRecord + __builtin_offsetof(ModelPartListHead, partCount));
  if (parts > kMostParts) parts = kMostParts;
  const auto* entries = ModelParts(reinterpret_cast<const ModelPartListHead*>(ModelDrawRecord));
  for (uint32_t k = 0; k < parts; ++k) {
    const auto* mesh = static_cast<const uint8_t*>(Host::HandleResolve(static_cast<int32_t>(entries[k].meshHandle)));
    const Mat4* part = static_cast<const Mat4*>(Host::HandleResolve(static_cast<int32_t>(entries[k].matrixHandle)));
    // A part whose mesh or matrix the host cannot name is left out.
    if (mesh == nullptr || part == nullptr) continue;
    Mat4 world;
    Host::MatMultiply(&world, actor_matrix, part);
    // Takes the centre from the part's space to world space. Each part overwrites it, so the last
    // part handled supplies the centre the shader gets next.
    Host::VecTransform(&sphere->worldCentre, &world, &sphere->centre);
    const int32_t count = Get16(mesh + __builtin_offsetof(ModelPartMesh, vertexCount));
    Spell0353SphereVertexLevels(levels, vertices, Spell0353LevelCount(count), sphere);
  }
  Host::DrawFlush(0, 0);
}

// Measures from worldCentre, so the caller must have set it. With radius 100, a vertex at distance
// 98 is 2 inside and gets 128 * (1 - 2 / 5) = 76.8; at 95 or nearer it gets 0. At radius 0 every
// vertex keeps 128.
void Spell0353SphereVertexLevels(float* levels, const Vec4* vertices, int32_t count,
                                 const Spell0353RevealSphere* sphere) {
  for (int32_t k = 0; k < count; ++k) {
    float level = 128.0f;
    Vec4 d;
    Host::VecSub(&d, &sphere->worldCentre, &vertices[k]);
    const float distance = FSqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (sphere->radius > distance) {
      const float f = sphere->radius - distance;
      level = f >= kEdge ? 0.0f : 128.0f * (1.0f - f / kEdge);
    }
    levels[k] = level;
  }
}

void Spell0353RevealTask(TaskNode* node) {
  const int ended = Spell0353RevealSphereStep();
  void* actor = Spell0353Actor();
  Mat4 a;
  Host::ActorGetMatrix(actor, &a);
  Mat4 lights;
  LightVectorDouble(&lights);
  Host::ModelDrawParamA(actor, -1, 0x3C00);
  Host::ModelDrawParamB(actor, -1, 12000);
  Spell0353RevealPass(&a, &Work->reveal);
  Host::ModelDrawParamA(actor, -1, -1);
  Host::ModelDrawParamB(actor, -1, -1);
  // The frame that reaches full radius is still drawn before the task goes. Clearing the pointer
  // keeps Work from naming a freed node.
  if (ended == 1) {
    TaskFree(node);
    Work->revealTask = nullptr;
  }
}

// ---------------------------------------------------------------------------
// The light rig.

void Spell0353LightRigSetup(Spell0353LightRig* rig) {
  for (int i = 0; i < 3; ++i) {
    Host::SceneLightDirectionGet(i, &rig->savedDirections[i]);
    Host::SceneLightVectorGet(i, &rig->savedColours[i]);
  }
  // The fourth slot has a colour but no direction, hence the loops of three with this one handled
  // separately.
  Host::SceneLightVectorGet(3, &rig->savedColours[3]);
  for (int i = 0; i < 3; ++i) {
    const Vec4& d = rig->savedDirections[i];
    // Turns the direction into the angles the task later rotates the forward vector by. A
    // direction of (0, 0, 1) gives pitch 0 and a yaw of one full turn, which is no rotation;
    // straight down gives a pitch of a quarter turn.
    const float pitch = FAtan2(-d.y, FSqrt(d.x * d.x + d.z * d.z));
    const float yaw = WrapAngleOnce(4.712389f - FAtan2(-d.z, -d.x));
    const Vec4 angles = {pitch, yaw, 0.0f, 0.0f};
    // Start, target and current value are equal and no frames remain, so the light holds still
    // until a fade is set. The frame count is 1 because it is used as a divisor.
    rig->directions[i] = Spell0353LightFade{angles, angles, angles, 0, 1};
    rig->savedAngles[i] = angles;
  }
  for (int i = 0; i < 4; ++i)
    rig->colours[i] = Spell0353LightFade{rig->savedColours[i], rig->savedColours[i], rig->savedColours[i], 0, 1};
  // Started last, once the rig is filled; the task keeps the rig's address, so the rig must
  // outlive it.
  rig->task = TaskStart(&Spell0353LightRigTask, TaskWord(rig), 1);
}

// The share t falls from 1 to 0 as frames run out. The end angle is first moved to the turn
// nearest the start: from 0.1 to 6.2 it becomes about -0.083, so the light swings 0.18 back
// instead of 6.1 forward.
Vec4 Spell0353AngleFadeValue(const Spell0353LightFade& f) {
  const float t = static_cast<float>(f.remaining) / static_cast<float>(f.frames);
  const float from[2] = {f.from.x, f.from.y};
  const float to[2] = {f.to.x, f.to.y};
  float value[2];
  for (int k = 0; k < 2; ++k) {
    const float a = from[k];
    const float b = ShortWayEnd(a, to[k]);
    value[k] = WrapAngleOnce((1.0f - t) * b + t * a);
  }
  return Vec4{value[0], value[1], f.current.z, f.current.w};
}

namespace {

// Stopping at 0 keeps t at 0 after the fade, so the value rests on its target.
void Count(Spell0353LightFade& f) {
  if (f.remaining > 0) f.remaining -= 1;
}

// Counts before blending, so the first call already moves: from 1 to 0.5 over 4 frames it gives
// 0.875, and the fourth call lands on 0.5.
void ColourStep(Spell0353LightFade& f) {
  Count(f);
  const float t = static_cast<float>(f.remaining) / static_cast<float>(f.frames);
  f.current.x = f.to.x * (1.0f - t) + f.from.x * t;
  f.current.y = f.to.y * (1.0f - t) + f.from.y * t;
  f.current.z = f.to.z * (1.0f - t) + f.from.z * t;
  f.current.w = 1.0f;
}

}  // namespace

void Spell0353LightRigTask(TaskNode* node) {
  Spell0353LightRig* rig = TaskData<Spell0353LightRig>(node);
  for (int i = 0; i < 3; ++i) {
    Spell0353LightFade& d = rig->directions[i];
    Count(d);
    d.current = Spell0353AngleFadeValue(d);
    Mat4 m;
    Host::MatIdentity(&m);
    Host::MatRotateX(&m, &m, d.current.x);
    Host::MatRotateY(&m, &m, d.current.y);
    const Vec4 forward = {0.0f, 0.0f, 1.0f, 1.0f};
    Vec4 v;
    Host::VecTransform(&v, &m, &forward);
    Host::SceneLightVectorSetC(i, &v);
    ColourStep(rig->colours[i]);
    Host::SceneLightVectorSetB(i, &rig->colours[i].current);
  }
  ColourStep(rig->colours[3]);
  Host::SceneLightVectorSetB(3, &rig->colours[3].current);
}

// Writes back the saved vectors themselves, not ones rebuilt from angles, so no rounding creeps
// in. The null check allows a repeated call.
void Spell0353LightRigRestore(Spell0353LightRig* rig) {
  for (int i = 0; i < 3; ++i) {
    Host::SceneLightVectorSetC(i, &rig->savedDirections[i]);
    Host::SceneLightVectorSetB(i, &rig->savedColours[i]);
  }
  Host::SceneLightVectorSetB(3, &rig->savedColours[3]);
  if (rig->task != nullptr) {
    TaskFree(rig->task);
    rig->task = nullptr;
  }
}
