// Effect 0009: something is drawn out of the first target and carried back
// to the caster. A program flashes at the target and hits it on the first
// frame; a 19-frame flight runs on a shallow arc from the target toward the
// caster while four sprites orbit its head, each trailing a ribbon of fading
// beads; a program flashes at the caster on arrival and hits the caster's
// own character. The trails then shrink away.
//
// Frames counted from the set-up: the target's hit on 1, the flight on 1 to
// 19, the caster's hit on 19, the trails halving on 20 to 26 (gone by 27).
#include "effects/families/on_loaded/on_loaded.h"
#include "frame/fmath.h"
#include "fxlib/sprites.h"
#include "fxlib/trail_ribbon.h"

namespace {

constexpr OnLoadedForms kForms = {.member = 9, .start = OnLoadedStart::A, .loadFlag = 1};

constexpr auto kPrograms = MakePppTable(ppp::pppMove, ppp::pppAngMove, ppp::pppScale, ppp::pppColor,
                                        ppp::pppMatrixXYZ, ppp::pppDrawMatrix, ppp::pppDrawMdl);
constexpr uint16_t kLifetimes[] = {30, 30};
ON_LOADED_RESOURCES(kPrograms, 2, kLifetimes, PackageCounts({{2, 1}, {3, 2}, {6, 1}, {9, 2}}));

constexpr int32_t kScratchSize = 0x20000;
constexpr int32_t kSatellites = 4;
constexpr int32_t kFlightFrames = 20;
constexpr int32_t kBeads = 70;
constexpr int32_t kLaunchPoint = 17;
constexpr float kArcHeight = 30.0f;
constexpr float kPhaseStep = 0.157079637f;  // a twentieth of a half turn per frame

constexpr SoundCueItem kFlightCues[] = {{kCuePlayTracked, 0, 0, 256}, {kCueEnd, 0, 0, 0}};

struct FlightSatellite {
  SpriteAnimState sprite;
  Vec4 position;
  uint8_t color[4];
  float spriteScale;
  TrailRibbon trail;
  float phase;  // radians about the head's axis
};

struct Spell0009FlightRecord {
  Mat4 orientation;  // the flight's frame
  Vec4 localStart;
  Vec4 localEnd;     // (0, 0, length)
  Vec4 origin;       // the target end in the world
  FlightSatellite satellites[kSatellites];
  int32_t framesLeft;
};

constinit OnLoadedWork<kPppWorkSize> Work = {};
alignas(16) constinit uint8_t Scratch[kScratchSize] = {};
constinit Spell0009FlightRecord Flight = {};
constinit PppInstance TargetFlash = {};
constinit PppInstance CasterFlash = {};
constinit SoundCueRecord FlightCues = {};
constinit Mat4 SpriteMatrix = {};

int32_t Item(int32_t index) {
  return static_cast<int32_t>(reinterpret_cast<uintptr_t>(Host::ResourceGetItem(&Package, 9, index)));
}

// Identity turned about x by `pitch`, then about y by `yaw`.
void Turn(Mat4* m, float pitch, float yaw) {
  Host::MatIdentity(m);
  Host::MatRotateX(m, m, pitch);
  Host::MatRotateY(m, m, yaw);
}

// The same, turned about z by `roll` first.
void TurnWithRoll(Mat4* m, float roll, float pitch, float yaw) {
  Host::MatIdentity(m);
  Host::MatRotateZ(m, m, roll);
  Host::MatRotateX(m, m, pitch);
  Host::MatRotateY(m, m, yaw);
}

// `at` moved `along` units down the z axis of `m`, w 1.
Vec4 Along(const Mat4& m, const Vec4& at, float along) {
  const Vec4 z = {0.0f, 0.0f, along, 1.0f};
  Vec4 v;
  Host::VecTransform(&v, &m, &z);
  Vec4 out;
  Host::VecAdd(&out, &at, &v);
  out.w = 1.0f;
  return out;
}

void Spell0009FlightSetup(const float start[4], const float end[4], const float angles[3]) {
  const Vec4 s = {start[0], start[1], start[2], start[3]};
  static constexpr float kPhases[kSatellites] = {0.0f, kHalfPi, kPi, -kHalfPi};
  for (int k = 0; k < kSatellites; ++k) {
    FlightSatellite& f = Flight.satellites[k];
    f.sprite = SpriteAnimState{Item(0), 1, -1, kSpriteTimerStep};
    f.position = s;
    for (uint8_t& c : f.color) c = 128;
    f.spriteScale = 0.2f;
    TrailRibbonInit(&f.trail, Item(1), &s);
    const uint8_t head[4] = {150, 120, 80, 48}, tail[4] = {120, 60, 100, 8};
    for (int c = 0; c < 4; ++c) {
      f.trail.colorHead[c] = head[c];
      f.trail.colorTail[c] = tail[c];
    }
    f.trail.spacing = 0.55f;
    f.trail.spriteCount = kBeads;
    f.phase = kPhases[k];
  }
  TurnWithRoll(&Flight.orientation, angles[2], angles[0], angles[1]);
  const float dx = start[0] - end[0], dy = start[1] - end[1], dz = start[2] - end[2];
  Flight.localStart = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  Flight.localEnd = Vec4{0.0f, 0.0f, FSqrt(dx * dx + dy * dy + dz * dz), 1.0f};
  Flight.origin = s;
  Flight.framesLeft = kFlightFrames;
}

// The head's point in the flight's frame at u (1 at the target end).
Vec4 HeadAt(float u) {
  Vec4 p;
  Host::VecLerp(&p, &Flight.localStart, &Flight.localEnd, u);
  p.y -= (1.0f - u) * u * 2.0f * kArcHeight;
  return p;
}

void Spell0009FlightTask(TaskNode* node) {
  if (Flight.framesLeft > 0) Flight.framesLeft -= 1;
  const int32_t n = Flight.framesLeft;
  const float u = static_cast<float>(n) / static_cast<float>(kFlightFrames);
  const Vec4 p = HeadAt(u);
  const Vec4 q = HeadAt(static_cast<float>(n + 1) / static_cast<float>(kFlightFrames));
  const float ex = p.x - q.x, ey = p.y - q.y, ez = p.z - q.z;
  Mat4 h;
  TurnWithRoll(&h, 0.0f, FAtan2(ey, FSqrt(ez * ez + ex * ex)), DirectionFacing(ex, ez));
  // The orbit opens out after the target and closes in on the caster.
  const float v = 1.0f - u;
  const float r = v * u * v * v * 4.0f * 3.0f + u * u * v * v * 4.0f * 8.0f + u * u * v * u * 4.0f * 25.0f;
  const Vec4 radius = {0.0f, r, 0.0f, 1.0f};
  Mat4 projection, view;
  Host::CameraGetProjectionMatrix(&projection);
  Host::CameraGetViewMatrix(&view);
  const Mat4 beads = TrailScaleMatrix(0.05f);
  SpriteDrawParams& params = EffectSpriteParams;

  if (n == 0) {
    if (Flight.satellites[0].trail.spriteCount <= 0) {
      TaskFree(node);
      return;
    }
    for (FlightSatellite& f : Flight.satellites) {
      f.trail.spriteCount /= 2;
      TrailRibbonDraw(&f.trail, &beads, &f.position);
    }
    return;
  }
  for (int k = 0; k < kSatellites; ++k) {
    FlightSatellite& f = Flight.satellites[k];
    params.matrix = &SpriteMatrix;
    params.depthMatrix = nullptr;
    f.phase = WrapAngleOnce(f.phase + kPhaseStep);
    Mat4 turn;
    Host::MatIdentity(&turn);
    Host::MatRotateZ(&turn, &turn, f.phase);
    Host::MatMultiply(&turn, &h, &turn);
    Vec4 at;
    Host::VecTransform(&at, &turn, &radius);
    at.x += p.x, at.y += p.y, at.z += p.z;
    Vec4 world;
    Host::VecTransform(&world, &Flight.orientation, &at);
    f.position = Vec4{world.x + Flight.origin.x, world.y + Flight.origin.y, world.z + Flight.origin.z, Flight.origin.w};
    for (int c = 0; c < 4; ++c) params.color[c] = f.color[c];
    Mat4 s = TrailScaleMatrix(f.spriteScale);
    Host::VecTransform(reinterpret_cast<Vec4*>(&s.m[12]), &view, &f.position);
    Host::MatMultiply(&SpriteMatrix, &projection, &s);
    SpriteDraw(&f.sprite, SpriteAnimStep(&f.sprite), &params, k);
    TrailRibbonDraw(&f.trail, &beads, &f.position);
  }
  FlightCues.position = Flight.satellites[kSatellites - 1].position;
  SoundCueListStep(&FlightCues);
}

void Spell0009EndWatchTask(TaskNode* node) {
  if (PppUpdateAll() != 1) return;
  OnLoadedCountdown(node);
  for (int k = 0; k < kSatellites; ++k) {
    FlightSatellite& f = Flight.satellites[k];
    SpritePrimRelease(Host::HandleResolve(f.sprite.handle), k);
    TrailRibbonRelease(&f.trail, kBeads);
  }
}

void Spell0009OnLoaded() {
  EffectSpriteWorkBuffer = Scratch;
  OnLoadedBindPrograms(Work);
  // Without a target the flight starts at the caster.
  void* target = BattleContextActorObject(0);
  Vec4 t, c;
  ActorPoint(Battle.casterObject, kLaunchPoint, &c);
  c.y -= 3.0f;
  if (target != nullptr) {
    ActorPoint(target, kLaunchPoint, &t);
    t.y -= 3.0f;
  } else {
    t = c;
  }
  const float dx = t.x - c.x, dy = t.y - c.y, dz = t.z - c.z;
  const float pitch = FAtan2(dy, FSqrt(dx * dx + dz * dz));
  const float yaw = DirectionFacing(dx, dz);
  Mat4 m;
  Turn(&m, pitch, yaw);
  const Vec4 from = Along(m, t, 6.0f);

  StrikeCreate(&TargetFlash, 0.07f, 1, 0, 0, &HitEventTarget);
  InstancePlace(&TargetFlash, from, WrapAngleOnce(yaw + kPi));
  TargetFlash.userWord = BattleContextActorIndex(0);
  StrikeCreate(&CasterFlash, 0.06f, 0, 18, 0, &HitEventTarget);
  InstancePlace(&CasterFlash, c, yaw);
  CasterFlash.userWord = Battle.caster;
  SoundCueListInit(&FlightCues, kFlightCues);

  Turn(&m, pitch, yaw);
  const Vec4 to = Along(m, c, 3.0f);
  const float start[4] = {from.x, from.y, from.z, from.w}, end[4] = {to.x, to.y, to.z, to.w};
  const float angles[3] = {pitch, yaw, 0.0f};
  Spell0009FlightSetup(start, end, angles);

  SpriteDrawParamsResetStart();
  TaskStart(&Spell0009FlightTask, 0, 0);
  TaskStart(&Spell0009EndWatchTask, 0, 2);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0009OnLoaded);
