// The characters as the step chains query them.
//
// The base of a character is its world position, or the translation of the
// effect matrix it is held on (CharacterSetMatrix until
// CharacterMatrixRelease); CharacterPlaceAt moves its world position. Point
// k lies at the base plus the world's points or the default offset
// (0, -(4 + k % 12), 0), point 0 at the base; CharacterGetPointPosition,
// CharacterGetPointPosition2 and CharacterGetAimPoint answer it (w 1),
// CharacterGetPointFrame adds the local offset unturned. CharacterGetMatrix
// is the yaw turn about y (rows 0 to 2) with the base as row 3;
// CharacterGetFacingVector its row 2; CharacterGetTurnAngle the yaw. Query
// results lie in one host allocation and stay valid for 64 further queries.
// CharacterGetPartMatrix is the yaw angles.y about y, holding the character
// the world's hold height above whatever it is multiplied onto;
// WorldBaseMatrixGet is the identity.
// The end checks report a character still held on an effect matrix, a tint
// begun and not ended, and a CharacterEffectEnter without its leave.
#include <cmath>
#include <cstring>

#include "host/domains/characters/characters.h"
#include "host/domains/maths/maths.h"

namespace host {
namespace {
using R = Routine;
}  // namespace

Place Characters::Base(int ch) const {
  if (auto it = held_.find(ch); it != held_.end()) return {it->second[12], it->second[13], it->second[14]};
  return host().world().characters.PositionOf(ch);
}

Place Characters::Point(int ch, int k) const {
  Place b = Base(ch);
  const auto& pts = host().world().characters.points;
  if (auto it = pts.find({ch, k}); it != pts.end()) return {b.x + it->second.x, b.y + it->second.y, b.z + it->second.z};
  if (k != 0) b.y -= static_cast<float>(4 + ((k % 12) + 12) % 12);
  return b;
}

GuestBytes Characters::QueryRecord() {
  const GuestBytes r = host().guest().HostBytes(query_ring_ + 16 * next_query_, 64);
  next_query_ = (next_query_ + 1) % 64;
  r.Fill(0, 64, 0);
  return r;
}

void Characters::InstallChainPoints() {
  HostCore& h = host();
  auto point = [this](int ch, int k) {
    const Place p = Point(ch, k);
    const GuestBytes r = QueryRecord();
    r.WritableFloats<4>(0).Store({p.x, p.y, p.z, 1.0f});
    return r;
  };
  Own<R::CharacterGetPointPosition>([point](const args::CharacterGetPointPosition& a) {
    return Result::Address(point(a.character, a.point).address());
  });
  Own<R::CharacterGetPointPosition2>([point](const args::CharacterGetPointPosition2& a) {
    return Result::Address(point(a.character, a.point).address());
  });
  Own<R::CharacterGetAimPoint>(
      [point](const args::CharacterGetAimPoint& a) { return Result::Address(point(a.character, a.point).address()); });
  Own<R::CharacterGetPointFrame>([point](const args::CharacterGetPointFrame& a) {
    const GuestBytes r = point(a.character, a.point);
    if (a.offset)
      for (size_t i = 0; i < 3; ++i) r.PutF32(4 * i, r.F32(4 * i) + a.offset[i]);
    return Result::Address(r.address());
  });
  Own<R::CharacterGetBasePosition>([this](const args::CharacterGetBasePosition& a) {
    const Place b = Base(a.character);
    StoreVec4(a.out, b.x, b.y, b.z, 1.0f);
  });
  Own<R::CharacterPlaceAt>([&h](const args::CharacterPlaceAt& a) {
    if (a.position) h.world().characters.positions[a.character] = Place{a.position[0], a.position[1], a.position[2]};
  });
  Own<R::CharacterGetTurnAngle>([this](const args::CharacterGetTurnAngle& a) { return Yaw(a.character); });
  Own<R::CharacterGetExtentX>([&h](const args::CharacterGetExtentX&) { return h.world().characters.extent_x; });
  Own<R::CharacterGetExtentY>([&h](const args::CharacterGetExtentY&) { return h.world().characters.extent_y; });
  Own<R::CharacterGetSizeClass>([&h](const args::CharacterGetSizeClass& a) {
    const auto& m = h.world().characters.size_class;
    auto it = m.find(a.character);
    return it != m.end() ? it->second : 0;
  });
  Own<R::CharacterCheckSpecial>([&h](const args::CharacterCheckSpecial& a) {
    for (int ch : h.world().characters.special)
      if (ch == a.character) return 1;
    return 0;
  });
}

void Characters::InstallChainMatrices() {
  HostCore& h = host();
  Own<R::CharacterGetMatrix>([this](const args::CharacterGetMatrix& a) {
    const GuestBytes r = QueryRecord();
    float m[16];
    MatRotation(m, 1, Yaw(a.character));
    const Place b = Base(a.character);
    m[12] = b.x, m[13] = b.y, m[14] = b.z;
    r.CopyIn(0, m, sizeof m);
    return Result::Address(r.address());
  });
  Own<R::CharacterGetFacingVector>([this](const args::CharacterGetFacingVector& a) {
    const GuestBytes r = QueryRecord();
    const float yaw = Yaw(a.character);
    r.PutF32(0, std::sin(yaw));
    r.PutF32(8, std::cos(yaw));
    return Result::Address(r.address());
  });
  Own<R::WorldBaseMatrixGet>([this](const args::WorldBaseMatrixGet&) {
    const GuestBytes r = QueryRecord();
    r.CopyIn(0, kIdentityMatrix.data(), 64);
    return Result::Address(r.address());
  });
  // A part handle is a small host allocation per character and part.
  Own<R::CharacterGetPartHandle>([this, &h](const args::CharacterGetPartHandle& a) {
    auto key = std::make_pair(a.character, a.part);
    auto it = parts_.find(key);
    if (it == parts_.end()) it = parts_.emplace(key, h.Allocate("part", 16, 16)).first;
    return it->second;
  });
  Own<R::CharacterGetPartMatrix>([&h](const args::CharacterGetPartMatrix& a) {
    if (!a.out) return;
    float m[16];
    MatRotation(m, 1, a.angles ? a.angles[1] : 0.0f);
    m[13] = -h.world().characters.hold_height;
    a.out.Store(m);
  });
  Own<R::CharacterSetMatrix>([this](const args::CharacterSetMatrix& a) {
    if (a.matrix) held_[a.character] = a.matrix.Load();
  });
  Own<R::CharacterMatrixRelease>([this, &h](const args::CharacterMatrixRelease& a) {
    if (held_.erase(a.character) == 0)
      h.Finding("CharacterMatrixRelease of character " + std::to_string(a.character) +
                ", which holds no effect matrix");
  });
}

// Pairs the end checks balance.
void Characters::InstallChainPairs() {
  HostCore& h = host();
  Own<R::CharacterTintBegin>([this](const args::CharacterTintBegin& a) { ++tints_[a.character]; });
  Own<R::CharacterTintSet>([this, &h](const args::CharacterTintSet& a) {
    if (tints_[a.character] <= 0)
      h.Finding("CharacterTintSet on character " + std::to_string(a.character) + " without CharacterTintBegin");
  });
  Own<R::CharacterTintEnd>([this, &h](const args::CharacterTintEnd& a) {
    if (--tints_[a.character] < 0) h.Finding("CharacterTintEnd without CharacterTintBegin");
  });
  Own<R::CharacterEffectEnter>([this](const args::CharacterEffectEnter& a) { ++entered_[a.character]; });
  Own<R::CharacterEffectLeave>([this, &h](const args::CharacterEffectLeave& a) {
    if (--entered_[a.character] < 0) h.Finding("CharacterEffectLeave without CharacterEffectEnter");
  });
}

void Characters::ChainEndChecks() {
  HostCore& h = host();
  for (const auto& [ch, m] : held_) h.Finding("character " + std::to_string(ch) + " is still held on an effect matrix");
  for (const auto& [ch, n] : tints_)
    if (n > 0) h.Finding("the tint of character " + std::to_string(ch) + " was begun and never ended");
  for (const auto& [ch, n] : entered_)
    if (n > 0) h.Finding("character " + std::to_string(ch) + " entered the effect state and never left it");
}

}  // namespace host
