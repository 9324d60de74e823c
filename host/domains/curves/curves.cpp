#include "host/domains/curves/curves.h"

#include <cstring>

namespace host {
namespace {

using R = Routine;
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

int Curves::UpdatesToArrive(const Curve& curve) const {
  const CurvesWorld& w = host().world().curves;
  const size_t i = static_cast<size_t>(curve.index);
  return i < w.thread_updates.size() ? w.thread_updates[i] : w.throw_updates;
}

void Curves::Update(const args::ThCstUpdate& a) {
  HostCore& h = host();
  const auto* u = static_cast<const uint32_t*>(a.update);
  if (u == nullptr) return;
  Curve* curve = CurveOf("ThCstUpdate", u[0]);
  if (curve == nullptr) return;
  ++curve->updates;
  std::vector<std::array<float, 3>> points;
  uintptr_t point = u[1];
  for (int i = 0; point != 0 && i < kMaxChain; ++i) {
    const std::optional<GuestBytes> p = h.guest().Bytes(point, 32, [&] {
      return "ThCstUpdate: point " + std::to_string(i) + " of the chain at " + AddressText(point);
    });
    if (!p) break;
    points.push_back({p->F32(0), p->F32(4), p->F32(8)});
    point = reinterpret_cast<uintptr_t>(h.Resolve(p->U32(28)));
  }
  std::vector<std::array<float, 3>> ordered(points.rbegin(), points.rend());
  curve->points = ordered;
  uint8_t* table = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(curve->key_table));
  const std::optional<GuestBytes> origin =
      u[4] == 0 ? std::nullopt
                : h.guest().Bytes(u[4], 12, [&] { return "ThCstUpdate: the origin at " + AddressText(u[4]); });
  std::vector<std::array<float, 3>> keys;
  keys.push_back(origin ? std::array<float, 3>{origin->F32(0), origin->F32(4), origin->F32(8)}
                        : std::array<float, 3>{0.0f, 0.0f, 0.0f});
  keys.insert(keys.end(), ordered.begin(), ordered.end());
  const int wanted = h.world().curves.keys;
  if (wanted > 0) {
    const size_t n = static_cast<size_t>(wanted < kMaxKeys ? wanted : kMaxKeys) + 1;
    while (keys.size() < n) keys.push_back(keys.back());
    keys.resize(n);
  }
  const float count = static_cast<float>(keys.size() - 1);
  std::memcpy(table + 0x18, &count, 4);
  for (size_t i = 0; i < keys.size(); ++i) std::memcpy(table + 0x40 + 48 * i, keys[i].data(), 12);
  if (++curve->updates_since_aim == UpdatesToArrive(*curve)) {
    const GuestBytes flags = GuestMemory::CheckedWritable(table + kFlagWord, 2);
    flags.Put16(0, static_cast<uint16_t>(flags.U16(0) | kArrived));
    table[kReachedKey] = static_cast<uint8_t>(keys.size() - 1);
    curve->arrived_frame = h.frame();
  }
}

void Curves::Install() {
  HostCore& h = host();
  Own<R::ThCstSetup>([this, &h](const args::ThCstSetup& a) {
    if (a.record == nullptr || a.size < 0 || a.size > 0x10000) {
      h.Finding("ThCstSetup of " + std::to_string(a.size) + " bytes at " + h.Describe(Addr(a.record)) + At());
      return;
    }
    std::memset(a.record, 0, static_cast<size_t>(a.size));
  });
  Own<R::ThCstReset>([this, &h](const args::ThCstReset& a) {
    auto* record = static_cast<uint32_t*>(a.curve);
    if (record == nullptr) {
      h.Finding("ThCstReset of a null curve record" + At());
      return;
    }
    Curve& curve = curves[Addr(record)];
    if (curve.key_table == 0) {
      curve.record = Addr(record);
      curve.index = made_;
      curve.key_table = Addr(h.Record(kKeyTableSize, "curve:" + std::to_string(made_++)));
    }
    std::memset(reinterpret_cast<void*>(static_cast<uintptr_t>(curve.key_table)), 0, kKeyTableSize);
    ++curve.resets;
    std::memset(record, 0, 16);
    record[0] = h.Handle(reinterpret_cast<void*>(static_cast<uintptr_t>(curve.key_table)));
  });
  Own<R::ThCstSetPoints>([this](const args::ThCstSetPoints& a) {
    if (Curve* curve = CurveOf("ThCstSetPoints", Addr(a.curve))) {
      ++curve->set_points;
      curve->updates_since_aim = 0;
      curve->arrived_frame = -1;
      uint8_t* table = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(curve->key_table));
      const GuestBytes flags = GuestMemory::CheckedWritable(table + kFlagWord, 2);
      flags.Put16(0, static_cast<uint16_t>(flags.U16(0) & ~kArrived));
      table[kReachedKey] = 0;
    }
  });
  Own<R::ThCstUpdate>([this](const args::ThCstUpdate& a) { Update(a); });
  // The point of a key entry: x, y, z of the entry, w 1.0.
  Own<R::ThCstSetTotal>([&h](const args::ThCstSetTotal& a) -> void* {
    auto* out = const_cast<float*>(a.position);
    const auto* entry = static_cast<const uint8_t*>(a.keyEntry);
    if (out == nullptr || entry == nullptr) {
      h.Finding("ThCstSetTotal with a null position or key entry (frame " + std::to_string(h.frame()) + ")");
      return out;
    }
    std::memcpy(out, entry, 12);
    out[3] = 1.0f;
    return out;
  });
  Own<R::ThCstDraw>([this, &h](const args::ThCstDraw& a) {
    if (Curve* curve = CurveOf("ThCstDraw", Addr(a.curve))) {
      ++curve->draws;
      curve->last_draw_frame = h.frame();
    }
    if (a.cursorAddress == nullptr) h.Finding("ThCstDraw without the work cursor's address" + At());
  });
}

}  // namespace host
