// The views a model reads its pointer arguments through: each of exactly the
// extent its row's reach names (fixed, counted, a record's size), read-only
// or writable as the reach says, empty for a null nullable argument; and an
// access past a view, which is the host's own fault, ends the program.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "frame/prim_formats.h"
#include "host/host.h"

namespace argument_views_test {

using R = host::Routine;

template <class Fn>
Fn Word(host::HostCore& h, uint32_t offset) {
  return reinterpret_cast<Fn>(static_cast<uintptr_t>(h.Table()->words[offset / 4]));
}

struct Seen {
  bool called = false, present = false, writable = false;
  size_t size = 0;
  uint32_t address = 0;
};
template <class V>
Seen Of(const V& v) {
  return {true, static_cast<bool>(v), v.writable(), v.size(), v.address()};
}

// Counted extents follow the call's count words; a record's is its size.
TEST(ArgumentViews, EachIsOfTheExtentItsReachNames) {
  alignas(16) uint8_t buffer[4096] = {};
  const uint32_t at = host::Addr(buffer);
  struct Case {
    const char* what;
    int32_t count;
    size_t size;
  };
  for (const Case& c : {Case{"no point", 0, 0}, Case{"one point", 1, 16}, Case{"five points", 5, 80}}) {
    host::HostCore h;
    Seen points;
    h.Override<R::MatrixTableSetup>([&](const host::args::MatrixTableSetup& a) { points = Of(a.points); });
    Word<void (*)(float*, const void*, int32_t)>(h, hostdef::MatrixTableSetup)(nullptr, buffer, c.count);
    ASSERT_TRUE(points.called) << c.what;
    EXPECT_EQ(points.size, c.size) << c.what;
    EXPECT_EQ(points.address, at) << c.what;
    EXPECT_FALSE(points.writable) << c.what;  // r16*count: read-only
  }
  for (const Case& c : {Case{"empty list", 0, 8}, Case{"three words", 3, 56}}) {
    host::HostCore h;
    Seen cursor;
    h.Override<R::PrimitiveListDraw>([&](const host::args::PrimitiveListDraw& a) { cursor = Of(a.cursor); });
    Word<void (*)(void*, int32_t, int32_t, int32_t)>(h, hostdef::PrimitiveListDraw)(buffer, c.count, 0, 0);
    EXPECT_EQ(cursor.size, c.size) << c.what;  // r16*count+8
  }
  host::HostCore h;
  Seen record, placement;
  h.Override<R::DrawRecordSubmit>([&](const host::args::DrawRecordSubmit& a) {
    record = Of(a.record);
    return host::Result::Address(0);
  });
  h.Override<R::ActorGetPlacement>([&](const host::args::ActorGetPlacement& a) { placement = Of(a.y); });
  Word<void* (*)(void*, void*, void*, void*, void*)>(h, hostdef::DrawRecordSubmit)(nullptr, buffer, nullptr, nullptr,
                                                                                   nullptr);
  Word<void (*)(uint32_t, void*, void*, void*)>(h, hostdef::ActorGetPlacement)(0, nullptr, buffer, nullptr);
  EXPECT_EQ(record.size, sizeof(ModelReplayRecord));  // r@ModelReplayRecord
  EXPECT_TRUE(placement.writable);                    // w4
  EXPECT_EQ(placement.size, 4u);
}

// A null argument the reach allows is an empty view that says so; a null
// text is no text.
TEST(ArgumentViews, ANullNullableArgumentIsAnEmptyView) {
  host::HostCore h;
  Seen x, y, z;
  bool coefficients = true, points = true;
  h.Override<R::ActorGetPlacement>([&](const host::args::ActorGetPlacement& a) {
    x = Of(a.x);
    y = Of(a.y);
    z = Of(a.z);
  });
  h.Override<R::MatrixTableSetup>([&](const host::args::MatrixTableSetup& a) {
    coefficients = static_cast<bool>(a.coefficients);
    points = static_cast<bool>(a.points);
  });
  std::optional<std::optional<std::string>> format;
  h.Override<R::DebugVPrint>([&](const host::args::DebugVPrint& a) {
    format = a.format ? std::optional<std::string>(a.format->str()) : std::nullopt;
  });
  int32_t word = 0;
  Word<void (*)(uint32_t, void*, void*, void*)>(h, hostdef::ActorGetPlacement)(0, &word, nullptr, &word);
  Word<void (*)(float*, const void*, int32_t)>(h, hostdef::MatrixTableSetup)(nullptr, nullptr, 3);
  Word<void (*)(const char*, void*)>(h, hostdef::DebugVPrint)(nullptr, nullptr);
  EXPECT_TRUE(x.present && z.present);
  EXPECT_FALSE(y.present);
  EXPECT_EQ(y.size, 0u);
  EXPECT_FALSE(coefficients);
  EXPECT_FALSE(points);
  ASSERT_TRUE(format.has_value());
  EXPECT_FALSE(format->has_value());
  Word<void (*)(const char*, void*)>(h, hostdef::DebugVPrint)("text %d", nullptr);
  EXPECT_EQ(*format, std::optional<std::string>("text %d"));
}

// Reading or writing past what the check let through, writing a read-only
// view, or reaching into an empty one is the host's fault: it ends the
// program rather than reading on.
TEST(ArgumentViewsDeathTest, AnAccessPastTheViewEndsTheProgram) {
  alignas(16) uint8_t buffer[256] = {};
  struct Case {
    const char* what;
    std::function<void(const host::args::MatrixTableSetup&)> access;
    const char* says;
  };
  const Case cases[] = {
      {"a read past a counted extent", [](const auto& a) { (void)a.points.U32(a.points.size()); },
       "a read of 4 bytes at offset 32 of 32 checked bytes"},
      {"a write to a read argument", [](const auto& a) { a.points.Put32(0, 1); },
       "a write to read-only bytes of 4 bytes at offset 0"},
      {"a float past a matrix",
       [](const auto& a) {
         volatile size_t i = 16;
         (void)a.coefficients[i];
       },
       "float 16 of 16 checked floats"},
  };
  for (const Case& c : cases) {
    EXPECT_DEATH(
        {
          host::HostCore h;
          h.Override<R::MatrixTableSetup>(c.access);
          Word<void (*)(void*, const void*, int32_t)>(h, hostdef::MatrixTableSetup)(buffer, buffer + 64, 2);
        },
        c.says)
        << c.what;
  }
  EXPECT_DEATH(
      {
        host::HostCore h;
        h.Override<R::MatrixTableSetup>([](const auto& a) { (void)a.coefficients[0]; });
        Word<void (*)(void*, const void*, int32_t)>(h, hostdef::MatrixTableSetup)(nullptr, buffer, 2);
      },
      "float 0 of the empty view of a null argument");
  // Memory the host never made is no record of its own to view.
  EXPECT_DEATH(
      {
        host::HostCore h;
        (void)h.guest().HostBytes(buffer, sizeof buffer);
      },
      "taken for memory the host handed over");
}

}  // namespace argument_views_test
