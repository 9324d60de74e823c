/*
 * Keeps a host-side key table for each curve record the plug-in passes in, and rebuilds its keys
 * from a linked chain of points on every update. ThCstReset must come first for a record: it
 * enters the record in the shared map, keyed by address, and hands the table to the plug-in
 * through the record's first word. ThCstSetPoints then restarts the arrival count, and ThCstUpdate
 * fills in keys and flags arrival once enough updates have passed. Setting points, updating or
 * drawing a record that was never reset yields a finding and changes nothing on the curve.
 */
#include "host/domains/curves/curves.h"

#include <cstring>

namespace host {
namespace {

using R = Routine;
// A 0x40-byte header and 66 entries of 48 bytes, 3232 bytes in all; raising kMaxKeys or kMaxChain
// means growing this too.
constexpr uint32_t kKeyTableSize = 0x40 + 48 * 66;
constexpr int kMaxChain = 64;
constexpr int kMaxKeys = 65;  // entries 0 to 65 of the key table
constexpr uint32_t kFlagWord = 0x3e;
constexpr uint16_t kArrived = 0x2800;
constexpr uint32_t kReachedKey = 0x36;  // byte: the key the throw has reached

}  // namespace

Curve* Curves::CurveOf(std::string_view routine, uint32_t record) {
  auto it = curves.find(record);
  if (it == curves.end()) {
    host().Finding(std::string(routine) + " on a curve record ThCstReset never reset" + At());
    return nullptr;
  }
  return &it->second;
}

// The curve's creation index picks its own count from thread_updates; curves past the end of that
// list share throw_updates.
int Curves::UpdatesToArrive(const Curve& curve) const {
  const CurvesWorld& w = host().world().curves;
  const size_t i = static_cast<size_t>(curve.index);
  return i < w.thread_updates.size() ? w.thread_updates[i] : w.throw_updates;
}

void Curves::Update(const args::ThCstUpdate& a) {
  HostCore& h = host();
  const GuestBytes& u = a.update;
  if (!u) return;
  Curve* curve = CurveOf("ThCstUpdate", u.U32(0));
  if (curve == nullptr) return;
  ++curve->updates;
  std::vector<std::array<float, 3>> points;
  uintptr_t point = u.U32(4);
  // The cap ends the walk even when a chain loops back on itself. An unreadable point also ends
  // it, and the points gathered so far are still used.
  for (int i = 0; point != 0 && i < kMaxChain; ++i) {
    const std::optional<GuestBytes> p = h.guest().Bytes(point, 32, [&] {
      return "ThCstUpdate: point " + std::to_string(i) + " of the chain at " + AddressText(point);
    });
    if (!p) break;
    points.push_back({p->F32(0), p->F32(4), p->F32(8)});
    point = Addr(h.Resolve(p->U32(28)));
  }
  // The chain is stored in reverse: A -> B -> C becomes the keys origin, C, B, A.
  std::vector<std::array<float, 3>> ordered(points.rbegin(), points.rend());
  curve->points = ordered;
  // The host's key table, as the plug-in may have changed it.
  const GuestBytes table = h.guest().HostBytes(curve->key_table, kKeyTableSize);
  const uint32_t origin_at = u.U32(16);
  const std::optional<GuestBytes> origin = origin_at == 0 ? std::nullopt : h.guest().Bytes(origin_at, 12, [&] {
    return "ThCstUpdate: the origin at " + AddressText(origin_at);
  });
  std::vector<std::array<float, 3>> keys;
  keys.push_back(origin ? std::array<float, 3>{origin->F32(0), origin->F32(4), origin->F32(8)}
                        : std::array<float, 3>{0.0f, 0.0f, 0.0f});
  keys.insert(keys.end(), ordered.begin(), ordered.end());
  const int wanted = h.world().curves.keys;
  // A positive wanted count fixes the number of keys after the origin. With wanted 4 and two chain
  // points, the last point is repeated twice to give 5 keys, and the count written is 4; with
  // wanted 1 only the origin and the first ordered point remain.
  if (wanted > 0) {
    const size_t n = static_cast<size_t>(wanted < kMaxKeys ? wanted : kMaxKeys) + 1;
    while (keys.size() < n) keys.push_back(keys.back());
    keys.resize(n);
  }
  const float count = static_cast<float>(keys.size() - 1);
  table.PutF32(0x18, count);
  for (size_t i = 0; i < keys.size(); ++i) table.CopyIn(0x40 + 48 * i, keys[i].data(), 12);
  // Equality makes arrival happen once per aim, so later updates leave arrived_frame and the
  // reached key alone until ThCstSetPoints zeroes the counter.
  if (++curve->updates_since_aim == UpdatesToArrive(*curve)) {
    table.Put16(kFlagWord, static_cast<uint16_t>(table.U16(kFlagWord) | kArrived));
    table.Put8(kReachedKey, static_cast<uint8_t>(keys.size() - 1));
    curve->arrived_frame = h.frame();
  }
}

void Curves::Install() {
  HostCore& h = host();
  Own<R::ThCstSetup>([this, &h](const args::ThCstSetup& a) {
    if (!a.record || a.size < 0 || a.size > 0x10000) {
      h.Finding("ThCstSetup of " + std::to_string(a.size) + " bytes at " + h.Describe(Addr(a.record)) + At());
      return;
    }
    a.record.Fill(0, static_cast<size_t>(a.size), 0);
  });
  Own<R::ThCstReset>([this, &h](const args::ThCstReset& a) {
    const GuestBytes& record = a.curve;
    if (!record) {
      h.Finding("ThCstReset of a null curve record" + At());
      return;
    }
    Curve& curve = curves[record.address()];
    // A zero key_table marks an entry the map has just made. A repeated reset keeps the same table
    // and index, and only clears the contents.
    if (curve.key_table == 0) {
      curve.record = record.address();
      curve.index = made_;
      curve.key_table = Addr(h.Record(kKeyTableSize, "curve:" + std::to_string(made_++)));
    }
    h.guest().HostBytes(curve.key_table, kKeyTableSize).Fill(0, kKeyTableSize, 0);
    ++curve.resets;
    record.Fill(0, 16, 0);
    record.Put32(0, h.Handle(uintptr_t{curve.key_table}));
  });
  Own<R::ThCstSetPoints>([this](const args::ThCstSetPoints& a) {
    if (Curve* curve = CurveOf("ThCstSetPoints", a.curve)) {
      ++curve->set_points;
      curve->updates_since_aim = 0;
      curve->arrived_frame = -1;
      // The host's key table, as the plug-in may have changed it.
      const GuestBytes table = host().guest().HostBytes(curve->key_table, kKeyTableSize);
      // Only the arrival bits are cleared; the rest of the flag word stays as the plug-in left it.
      table.Put16(kFlagWord, static_cast<uint16_t>(table.U16(kFlagWord) & ~kArrived));
      table.Put8(kReachedKey, 0);
    }
  });
  Own<R::ThCstUpdate>([this](const args::ThCstUpdate& a) { Update(a); });
  // The point of a key entry: x, y, z of the entry, w 1.0.
  Own<R::ThCstSetTotal>([&h](const args::ThCstSetTotal& a) {
    const auto& out = a.position;
    if (!out || !a.keyEntry) {
      h.Finding("ThCstSetTotal with a null position or key entry (frame " + std::to_string(h.frame()) + ")");
      return Result::Address(out.address());
    }
    float point[4];
    a.keyEntry.CopyOut(0, point, 12);
    point[3] = 1.0f;
    out.Store(point);
    return Result::Address(out.address());
  });
  Own<R::ThCstDraw>([this, &h](const args::ThCstDraw& a) {
    if (Curve* curve = CurveOf("ThCstDraw", a.curve)) {
      ++curve->draws;
      curve->last_draw_frame = h.frame();
    }
    if (a.cursorAddress == 0) h.Finding("ThCstDraw without the work cursor's address" + At());
  });
}

}  // namespace host
