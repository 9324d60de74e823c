// Effect 0018: the caster plays motion 139; after a delay that depends on
// who casts, a volley leaves a bone of the caster toward the first target:
// up to three streaks along the line and up to 24 thrown pieces, their
// number and kinds the caster's hit amount split greedily into seven
// denominations. Each piece flies straight to a scattered point at the
// target, spinning; on arrival it leaves an impact and bounces on the floor,
// fading out over 20 frames. The first piece carries the flight sound, its
// impact the hit on all targets and the impact sound.
#include "effects/families/on_loaded/on_loaded.h"
#include "effects/families/tumble_bounce/tumble_bounce.h"
#include "frame/fmath.h"
#include "fxlib/trail_ribbon.h"

namespace {

// A play runs as two tasks started once the package is loaded. The burst task counts down the
// caster's delay, throws the volley once and then hands over to the command list's end watch. The
// bounce task runs alongside and ignores every record whose life is 0. Each thrown piece is moved
// by the trail code, which calls back into this code to spin it and, on arrival, to create its
// impact and fill its bounce record. From then on the bounce task owns the piece's motion, fade
// and release, all through the shared static arrays.
constexpr OnLoadedForms kForms = {.member = 18, .start = OnLoadedStart::A};

constexpr auto kPrograms = MakePppTable(ppp::pppSclAccele, ppp::pppColAccele, ppp::pppSclMove, ppp::pppColMove,
                                        ppp::pppPoint, ppp::pppAngle, ppp::pppScale, ppp::pppColor, ppp::pppRandIV,
                                        ppp::pppMatrixXYZ, ppp::pppMatrixScl, ppp::pppDrawMatrix,
                                        ppp::pppDrawMatrixFront, ppp::pppKeZCrctShp, ppp::pppDrawMdl,
                                        ppp::pppDrawShape, ppp::pppDrawShapeX);
// Programs 0 to 6 the pieces (they live until their bounce releases them),
// 7 the impact, 8 the streak.
constexpr uint16_t kLifetimes[] = {400, 400, 400, 400, 400, 400, 400, 30, 40};
ON_LOADED_RESOURCES(kPrograms, 9, kLifetimes, PackageCounts({{6, 2}}));

constexpr int kStreaks = 3;
constexpr int kPieces = 24;
constexpr int32_t kStepAreaSize = 0x100000;
constexpr int32_t kMotion = 139;
constexpr int32_t kImpactProgram = 7;
constexpr int32_t kStreakProgram = 8;
constexpr int32_t kLaunchPoint = 16;
constexpr int32_t kBounceLife = 20;
constexpr int16_t kOpaque = 4096;  // 4.12 fixed point
constexpr int kOpacityLevel = 3;   // the level word at 0x76
constexpr int32_t kMaxAmount = 9999;

// Burst delay (task runs) and launch bone by the caster's character index;
// an index outside the table takes row 0.
constexpr int kCasterRows = 7;
constexpr int32_t kBurstDelays[kCasterRows] = {28, 24, 29, 20, 26, 32, 25};
constexpr int32_t kLaunchBones[kCasterRows] = {43, 17, 81, 55, 77, 89, 47};

struct Denomination {
  int32_t amount;
  int32_t program;
  float impactScale;
};
// Must stay in descending order of amount, because the volley takes as many of each row as fit
// before going on to the next. The program numbers do not follow that order: 500 uses program 4,
// for example.
constexpr Denomination kDenominations[] = {{1000, 0, 0.00625f}, {500, 4, 0.005f}, {100, 1, 0.004f},
                                           {50, 5, 0.003f},     {10, 2, 0.00225f}, {5, 6, 0.0015f},
                                           {1, 3, 0.001f}};

constexpr CommandItem kCasterItems[] = {{kMotion, kCmdWaitMotion}, {kCmdNoMotion, kCmdEndState0}};
constexpr SoundCueItem kFlightCues[] = {{kCuePlayTracked, 0, 0, 256}, {kCueEnd, 0, 0, 0}};
constexpr SoundCueItem kImpactCues[] = {{kCuePlayTracked, 1, 0, 256}, {kCueEnd, 0, 0, 0}};

// The flight member has to stay first: the trail callbacks receive a TrailShot pointer and cast it
// back to the whole piece.
struct Spell0018Piece {
  TrailShot flight;
  PppInstance impact;
  float spin[3];
  float impactScale;
};

// Shares its index with Pieces. The instance pointer refers to the instance inside that piece's
// flight, so nothing here is separately owned. A life of 0 marks the record as idle.
struct Spell0018BounceRecord {
  Vec4 spin;
  Vec4 velocity;
  PppInstance* instance;
  TumbleBounce bounce;
};

constinit OnLoadedWork<kPppWorkSize, kStepAreaSize> Work = {};
constinit PppInstance Streaks[kStreaks] = {};
constinit Spell0018Piece Pieces[kPieces] = {};
constinit Spell0018BounceRecord Bounces[kPieces] = {};
constinit SoundCueRecord FlightCue = {};
constinit SoundCueRecord ImpactCue = {};

int CasterRow() { return Battle.caster >= 0 && Battle.caster < kCasterRows ? Battle.caster : 0; }

// Adds the step drawn once in Spell0018Throw, so each piece turns at its own steady rate.
void Spell0018PieceSpin(TrailShot* s) {
  const Spell0018Piece* piece = reinterpret_cast<const Spell0018Piece*>(s);
  Vec4& r = s->instance.angles;
  r.x = WrapAngleOnce(r.x + piece->spin[0]);
  r.y = WrapAngleOnce(r.y + piece->spin[1]);
  r.z = WrapAngleOnce(r.z + piece->spin[2]);
}

void Spell0018PieceImpact(TrailShot* s) {
  Spell0018Piece* piece = reinterpret_cast<Spell0018Piece*>(s);
  // The pointer difference gives the piece's index, which holds only for elements of Pieces; index
  // 0 carries the hit and the sounds.
  const int n = static_cast<int>(piece - Pieces);
  PppInstance* impact =
      PppInstanceCreateWithCallback(&piece->impact, piece->impactScale, kImpactProgram, 0, 0, n == 0 ? &HitEventAll : nullptr);
  Host::VecCopy(&impact->translation, &s->target);
  impact->angles.y = WrapAngleOnce(s->instance.angles.y + kPi);
  if (n == 0) InstanceCues(impact, &ImpactCue, kImpactCues);

  Spell0018BounceRecord& b = Bounces[n];
  b.spin = Vec4{Host::RandomFloatScaled(0.8f), Host::RandomFloatScaled(0.8f), Host::RandomFloatScaled(0.8f), 0.0f};
  // Horizontal speed between 0.5 and 2.0, turned below to a random heading about the vertical
  // axis.
  const float length = Host::RandomFloatUpTo(1.5f) + 0.5f;
  Mat4 turn;
  Host::MatIdentity(&turn);
  Host::MatRotateY(&turn, &turn, Host::RandomFloatScaled(kPi));
  const Vec4 ahead = {0.0f, 0.0f, length, 1.0f};
  Vec4 v;
  Host::VecTransform(&v, &turn, &ahead);
  // Y grows downward, so the negative value throws the piece upward and the positive gravity
  // brings it back.
  b.velocity = Vec4{v.x, -Host::RandomFloatUpTo(1.8f), v.z, 0.0f};
  b.instance = &s->instance;
  b.bounce.fall = 0.0f;
  b.bounce.gravity = 0.15f;
  b.bounce.floor = Host::ActorGetHeightY(BattleContextActorObject(0)) - 1.0f;
  b.bounce.drag = 0.95f;
  b.bounce.restitution = 0.6f;
  b.bounce.scatter = Host::RandomFloatUpTo(1.0f);
  b.bounce.landed = 0;
  // A nonzero life hands the piece to Spell0018BounceTask; the count stays at 20 for as long as
  // landed is 0.
  b.bounce.life = kBounceLife;
}

void Spell0018BounceTask(TaskNode*) {
  for (Spell0018BounceRecord& b : Bounces) {
    if (b.bounce.life == 0) continue;
    PppInstance* p = b.instance;
    if (b.bounce.landed != 0) {
      b.bounce.life -= 1;
      if (b.bounce.life == 0) {
        // An instance the host has ended already is no longer listed.
        PppInstanceDrop(&EffectPppManager, p);
        // Skips the opacity write and the bounce step, since the instance has just been dropped.
        continue;
      }
      // The first run after landing has life 19 and gives 19 * 4096 / 20 = 3891; the last visible
      // one has life 1 and gives 204.
      p->levels[kOpacityLevel] = static_cast<int16_t>((b.bounce.life * kOpaque) / kBounceLife);
    } else {
      p->levels[kOpacityLevel] = kOpaque;
    }
    // Also runs during the fade, so a landed piece keeps moving until it is dropped.
    TumbleBounceStep(&b.bounce, &p->angles.x, &b.spin, &p->translation, &b.velocity);
  }
}

void Spell0018Streaks(int count, const Vec4& launch, const Vec4& target, float pitch, float yaw, float distance) {
  Vec4 d, dir;
  Host::VecSub(&d, &target, &launch);
  Host::VecSetLength(&dir, &d, static_cast<float>(count) + 1.0f);
  // Both divisions truncate. With distance 100 and three streaks, 20 / 4 gives a step of 5, and
  // the streaks are created with 5, 10 and 15.
  const int32_t step = static_cast<int32_t>(distance / 5.0f) / (count + 1);
  Vec4 p = launch;
  for (int k = 1; k <= count; ++k) {
    PppInstance* s = PppInstanceCreateWithCallback(&Streaks[k - 1], 0.0075f, kStreakProgram, k * step, 0, nullptr);
    // Advancing before placing puts the first streak one step ahead of the launch point, not on
    // it.
    Host::VecAdd(&p, &p, &dir);
    s->translation = Vec4{p.x, p.y, p.z, 1.0f};
    s->angles.x = pitch;
    s->angles.y = yaw;
    s->angles.z = Host::RandomFloatScaled(kPi);
    s->levels[kOpacityLevel] = kOpaque / 2;
  }
}

void Spell0018Throw(int n, const Denomination& kind, const Vec4& launch, const Vec4& target, float yaw, float width,
                    float floor) {
  Spell0018Piece& piece = Pieces[n];
  TrailShot& s = piece.flight;
  PppInstanceCreateWithCallback(&s.instance, 0.01f, kind.program, 0, 0, nullptr);
  s.instance.translation = launch;
  Mat4 turn;
  Host::MatIdentity(&turn);
  Host::MatRotateX(&turn, &turn, 0.0f);
  Host::MatRotateY(&turn, &turn, yaw);
  // The scatter is drawn in a frame turned to the line of flight. Its depth is shifted by half the
  // target's width, so a width of 6 centres it on -3.
  const Vec4 scatter = {Host::RandomFloatScaled(5.0f), Host::RandomFloatScaled(5.0f),
                        Host::RandomFloatScaled(3.0f) - width / 2.0f, 1.0f};
  Vec4 off;
  Host::VecTransform(&off, &turn, &scatter);
  s.target = Vec4{target.x + off.x, target.y + off.y, target.z + off.z, 1.0f};
  // A larger y is lower, so this keeps a scattered point from lying beneath the floor.
  if (s.target.y > floor) s.target.y = floor;
  s.manager = &EffectPppManager;
  s.flightCallback = &Spell0018PieceSpin;
  s.arrivalCallback = &Spell0018PieceImpact;
  s.delay = -1;
  // The instance must outlive the flight, because the bounce record goes on using it after
  // arrival.
  s.shotFlags = kTrailShotKeepInstance;
  if (n == 0) InstanceCues(&s.instance, &FlightCue, kFlightCues);
  // The first piece gets a fixed value, which keeps the random variation away from the piece that
  // carries the hit.
  TrailRibbonTaskStart(&s, n == 0 ? 5.0f : 5.0f + Host::RandomFloatScaled(1.0f));
  for (float& a : piece.spin) a = Host::RandomFloatScaled(0.31415927f);
  piece.impactScale = kind.impactScale;
}

void Spell0018Volley() {
  int32_t amount = Host::CharacterGetHitAmount(Battle.caster);
  if (amount < 0) amount = 1;
  // The cap fits the piece array exactly: 9999 splits into 9, 1, 4, 1, 4, 1 and 4 pieces, 24 in
  // all.
  if (amount > kMaxAmount) amount = kMaxAmount;
  void* target_actor = BattleContextActorObject(0);
  // Without a target there is nothing to throw at.
  if (target_actor == nullptr) return;

  Vec4 launch, target;
  Host::ActorGetBonePosition(Battle.casterObject, kLaunchBones[CasterRow()], nullptr, &launch);
  launch.w = 1.0f;
  ActorPoint(target_actor, kLaunchPoint, &target);
  const float dx = target.x - launch.x, dy = target.y - launch.y, dz = target.z - launch.z;
  const float pitch = FAtan2(dy, FSqrt(dx * dx + dz * dz));
  const float yaw = DirectionFacing(dx, dz);
  const float distance = FSqrt(dx * dx + dy * dy + dz * dz);

  const int streaks = amount >= 6000 ? 3 : amount >= 3000 ? 2 : amount >= 1000 ? 1 : 0;
  if (streaks > 0) Spell0018Streaks(streaks, launch, target, pitch, yaw, distance);

  const int32_t first = BattleContextActorIndex(0);
  // A target in character form supplies its body width directly; any other uses its base width
  // times its z scale.
  const float width = BattleUsesCharacterForm(0) != 0
                          ? Host::CharacterGetBodyWidth(first)
                          : Host::ActorGetBaseWidth(target_actor) * Host::ActorGetScaleZ(target_actor);
  const float floor = Host::ActorGetHeightY(target_actor);
  int32_t remaining = amount;
  int n = 0;
  for (const Denomination& kind : kDenominations) {
    // An amount of 1234 gives one piece of 1000, two of 100, three of 10 and four of 1. Large
    // kinds come first, so piece 0 is of the largest kind used.
    while (remaining >= kind.amount && n < kPieces) {
      Spell0018Throw(n++, kind, launch, target, yaw, width, floor);
      remaining -= kind.amount;
    }
  }
}

void Spell0018BurstTask(TaskNode* node) {
  node->data -= 1;
  // The signed comparison also fires for a starting count of 0, which wraps to a huge unsigned
  // value. A delay of 28 fires on the 28th run.
  if (static_cast<int32_t>(node->data) > 0) return;
  Spell0018Volley();
  // Replacing the callback keeps the volley from being thrown twice, and also happens when there
  // was no target.
  node->owner->callback = &EndWatchCommandList;
}

void Spell0018OnLoaded() {
  OnLoadedBindPrograms(Work);
  // The records are static and may hold lives from an earlier play, so they are cleared before the
  // bounce task starts.
  for (Spell0018BounceRecord& b : Bounces) b.bounce.life = 0;
  CommandListBind(kCasterItems);
  CommandListStepGlobal();
  TaskStart(&Spell0018BounceTask, 0, 0);
  TaskStart(&Spell0018BurstTask, static_cast<uint32_t>(kBurstDelays[CasterRow()]), 2);
}

}  // namespace

ON_LOADED_EFFECT(kForms, Work, Spell0018OnLoaded);
