/*
 * Samples key curves, moves camera points along them and finds reference points on battle actors.
 * A path follower counts a frame off its channel, advances t, optionally eases it into key units,
 * and samples three interleaved values per key. Paths use these values as a position, while orbits
 * turn them into an arm around a centre. The channel holds all progress between frames, so each
 * follower call must stand for exactly one frame.
 */
#include "fxlib/curves.h"

#include "frame/fmath.h"
#include "frame/host_table.h"
#include "fxlib/battle_context.h"

namespace {
constexpr float kHalf = 0.5f;
constexpr float kPullDivisor = 1.51f;
// Slightly under a half, so d - kPullEnd stays above zero at d = 0.5 and the division by it
// remains finite.
constexpr float kPullEnd = 0.49999899f;
constexpr float kBelowCount = 0.000001f;

// The keys of one curve, with indexes outside the keys taken as the nearest.
struct Keys {
  const float* keys;
  int count;
  int stride;
  float operator()(int k) const {
    // With at least one key, which both samplers check first, the two clamps always leave a valid
    // index.
    if (k < 0) k = 0;
    if (k > count - 1) k = count - 1;
    return keys[k * stride];
  }
};

// x moved by whole turns to within pi of y.
float Unwrap(float x, float y) {
  // At most one turn is added or removed, so the two angles may start no more than three pi apart.
  if (y > x) {
    if (y - x > kPi) x = x + kTwoPi;
  } else if (x - y > kPi) {
    x = x - kTwoPi;
  }
  return x;
}

// The segment of t: key index i (t truncated toward 0, kept on the keys) and
// the fraction d = t - i.
struct Segment {
  int i;
  float d;
};
Segment SegmentOf(float t, int count) {
  // With 4 keys, t = 2.75 gives key 2 and d 0.75. Past the last key the index is held and d grows
  // beyond 1: t = 4.5 gives key 3 and d 1.5.
  int i = static_cast<int>(t);
  if (i > count - 1) i = count - 1;
  if (i < 0) i = 0;
  return {i, t - static_cast<float>(i)};
}

// The pulled ends blended by d.
float Blend(float a, float b, float d) {
  // Returning early keeps 1 / d from dividing by zero; otherwise this is a + (b - a) * d.
  if (d == 0.0f) return a;
  return a + (b - a) / (1.0f / d);
}

}  // namespace

float CurveSample(const float* keys, int count, float t, int stride) {
  if (keys == nullptr || count <= 0) return 0.0f;
  const Keys k{keys, count, stride};
  const Segment s = SegmentOf(t, count);
  const int i = s.i;
  const float d = s.d;
  float a = k(i);
  float b = i == count - 1 ? a : k(i + 1);
  if (d < kHalf) {
    // The pull means inner keys are approached, not hit: for keys 0, 3, 0 at t = 1, the 3 moves
    // toward 0 by 0.5 / 1.51 and gives about 2.01. The first key has no earlier neighbour and is
    // not pulled.
    if (i > 0) a = a + ((k(i - 1) + b) * kHalf - a) / (kPullDivisor / (kHalf - d));
  } else {
    // In the last full segment the end key serves as its own neighbour and is still pulled toward
    // a. Keys 0 and 4 approach about 3.34 near t = 1, which is why the followers write the last
    // key directly.
    const int j = i < count - 2 ? i + 2 : count - 1;
    b = b + ((k(j) + a) * kHalf - b) / (kPullDivisor / (d - kPullEnd));
  }
  return Blend(a, b, d);
}

float CurveSampleAngle(const float* keys, int count, float t, int stride) {
  if (keys == nullptr || count <= 0) return 0.0f;
  const Keys k{keys, count, stride};
  const Segment s = SegmentOf(t, count);
  const int i = s.i;
  const float d = s.d;
  // Adding pi shifts keys from -pi..pi to 0..2 pi, so whole turns can be removed by truncation at
  // the end. For keys 3.0 and -2.8 at t = 0.5, the ends become 6.142 and 6.625, the blend 6.383,
  // and the result about -3.042, not the plain average 0.1.
  float a = k(i) + kPi;
  float b = i == count - 1 ? a : Unwrap(k(i + 1) + kPi, a);
  if (d < kHalf) {
    if (i > 0) {
      const float p = Unwrap(k(i - 1) + kPi, a);
      a = a + ((p + b) * kHalf - a) / (kPullDivisor / (kHalf - d));
    }
  } else {
    const int j = i < count - 2 ? i + 2 : count - 1;
    const float n = Unwrap(k(j) + kPi, b);
    b = b + ((n + a) * kHalf - b) / (kPullDivisor / (d - kPullEnd));
  }
  float r = Blend(a, b, d);
  const int m = static_cast<int>(r / kTwoPi);
  if (m >= 1) r = r - static_cast<float>(m) * kTwoPi;
  // Subtracts the pi added above; a negative value gains a full turn as well, hence + pi.
  return r < 0.0f ? r + kPi : r - kPi;
}

float PathEase(const float* w, float t) {
  // At t = 0 only w[0] remains and at t = 1 only w[4], so these two are the key parameters where
  // the motion starts and ends.
  const float e = 1.0f - t;
  const float e2 = e * e, t2 = t * t;
  return w[0] * e2 * e2 + 4.0f * w[1] * e2 * e * t + 4.0f * w[2] * e2 * t2 + 4.0f * w[3] * e * t2 * t +
         w[4] * t2 * t2;
}

namespace {

// Counts a frame off the channel: true when the frames have run out (the
// last key is due and the channel goes idle).
bool LastFrame(CameraChannel* ch) {
  // Counting down first means a channel of n frames samples n - 1 times and spends the last frame
  // on the final key.
  ch->frames -= 1;
  if (ch->frames > 0) return false;
  ch->mode = kChannelIdle;
  return true;
}

// A key count of 0 falls back to the first key, so `keys` must point to at least one triple.
const float* LastKey(const CameraChannel* ch) { return ch->keys + 3 * (ch->keyCount > 0 ? ch->keyCount - 1 : 0); }

void FollowPath(CameraChannel* ch, Vec4* out, bool eased, PathFollowForm form) {
  if (LastFrame(ch)) {
    const float* last = LastKey(ch);
    out->x = last[0];
    out->y = last[1];
    out->z = last[2];
    return;
  }
  // t moves before it is used, so the starting t itself is never sampled.
  ch->t += ch->step;
  float u = eased ? PathEase(ch->weights, ch->t) : ch->t;
  if (eased && form == kPathFormController) u = ClampBelowCount(u, ch->keyCount);
  out->x = CurveSample(ch->keys + 0, ch->keyCount, u, 3);
  out->y = CurveSample(ch->keys + 1, ch->keyCount, u, 3);
  out->z = CurveSample(ch->keys + 2, ch->keyCount, u, 3);
}

void FollowOrbit(CameraChannel* ch, Vec4* out, bool eased, PathFollowForm form) {
  float ax, ay, dist;
  if (LastFrame(ch)) {
    const float* last = LastKey(ch);
    ax = last[0];
    ay = last[1];
    dist = last[2];
  } else {
    ch->t += ch->step;
    const float u = eased ? PathEase(ch->weights, ch->t) : ch->t;
    // Angles go through the angle sampler to take the short way round; the distance needs only the
    // plain one.
    ax = CurveSampleAngle(ch->keys + 0, ch->keyCount, u, 3);
    ay = CurveSampleAngle(ch->keys + 1, ch->keyCount, u, 3);
    dist = CurveSample(ch->keys + 2, ch->keyCount, u, 3);
  }
  Mat4 r;
  Host::MatIdentity(&r);
  Host::MatRotateZ(&r, &r, 0.0f);
  Host::MatRotateX(&r, &r, ax);
  Host::MatRotateY(&r, &r, ay);
  // The arm lies along z before turning, so with both angles 0 the point sits at the centre plus
  // `dist` in z.
  Vec4 arm = {0.0f, 0.0f, dist, 1.0f};
  Vec4 v;
  Host::VecTransform(&v, &r, &arm);
  // An orbit without a centre turns about the origin.
  const Vec4 centre = ch->reference != nullptr ? *ch->reference : Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  out->x = centre.x + v.x;
  out->y = centre.y + v.y;
  out->z = centre.z + v.z;
  if (form == kPathFormTrack) out->w = centre.w;
}

}  // namespace

// The form passed here has no effect, because FollowPath looks at it only when easing.
void PathFollowLinear(CameraChannel* ch, Vec4* out) { FollowPath(ch, out, false, kPathFormTrack); }
void PathFollowEased(CameraChannel* ch, Vec4* out, PathFollowForm form) { FollowPath(ch, out, true, form); }
void PathFollowOrbit(CameraChannel* ch, Vec4* out, PathFollowForm form) { FollowOrbit(ch, out, false, form); }
void PathFollowOrbitEased(CameraChannel* ch, Vec4* out, PathFollowForm form) { FollowOrbit(ch, out, true, form); }

float ClampBelowCount(float s, int32_t count) {
  const float n = static_cast<float>(count);
  return s >= n ? n - kBelowCount : s;
}

void VecRotateAdd(const float angles[2], Vec4* base, Vec4* offset) {
  Mat4 r;
  Host::MatIdentity(&r);
  Host::MatRotateX(&r, &r, angles[0]);
  Host::MatRotateY(&r, &r, angles[1]);
  // The caller's offset is modified here, so its w does not survive the call.
  offset->w = 1.0f;
  Vec4 v;
  Host::VecTransform(&v, &r, offset);
  Host::VecAdd(base, base, &v);
  base->w = 1.0f;
}

namespace {
void PointOf(void* actor, int point, Vec4* out) { Host::ActorGetPointPosition(actor, point, out); }
}  // namespace

void ActorReferencePoint(int targetPosition, Vec4* out, int mode) {
  void* a = BattleContextActorObject(targetPosition);
  // The position is fetched first because the modes that replace only y keep its x and z.
  Host::ActorGetPosition(a, &out->x, &out->y, &out->z);
  Vec4 p;
  switch (mode) {
    case kPointMiddle:
      PointOf(a, 6, &p);
      out->y = p.y;
      break;
    case kPointBelowMiddle:
      PointOf(a, 6, &p);
      // With point 6 at y 10, a base height of 4 and a y scale of 1.5, this gives 10 - 3 = 7.
      out->y = p.y - 0.5f * ActorScaledHeight(targetPosition);
      break;
    case kPointHeight:
      out->y = Host::ActorGetHeightY(a);
      break;
    case kPoint16:
      PointOf(a, 16, out);
      break;
    case kPoint17:
      PointOf(a, 17, out);
      break;
    case kPoint16AtHeight:
      PointOf(a, 16, out);
      out->y = Host::ActorGetHeightY(a);
      break;
    case kPoint17AtHeight:
      PointOf(a, 17, out);
      out->y = Host::ActorGetHeightY(a);
      break;
    default:
      break;
  }
  // Set after the switch, since the point calls are handed the whole vector.
  out->w = 1.0f;
}

float ActorScaledHeight(int targetPosition) {
  void* a = BattleContextActorObject(targetPosition);
  const float base = Host::ActorGetBaseHeight(a);
  return base * Host::ActorGetScaleY(a);
}

void ActorPartPosition(int targetPosition, int bone, const void* third, Vec4* out) {
  // A slot without an actor (no target) has its parts at the origin.
  void* actor = BattleContextActorObject(targetPosition);
  if (actor != nullptr)
    Host::ActorGetBonePosition(actor, bone, third, out);
  else
    *out = Vec4{0.0f, 0.0f, 0.0f, 1.0f};
  out->w = 1.0f;
}
