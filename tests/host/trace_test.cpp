// The trace's two forms: JSON text written straight from the recorded
// events (numbers as "%.9g" and decimal integers write them, names escaped),
// the binary form that two runs are compared in, and the report of where
// two runs part.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>

#include "host/host.h"
#include "tests/common/play.h"

namespace {

uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

std::string Printf9(float f) {
  char b[64];
  std::snprintf(b, sizeof b, "%.9g", static_cast<double>(f));
  return b;
}

TEST(TraceFloats, WrittenAsNineSignificantDigits) {
  // Rounding at the ninth digit and to the next power of ten, both
  // notations and where they change over, the extremes of the format.
  const float cases[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.1f, 0.6f, 1e-5f, 1e-4f, 0.00012345678f, 123456789.0f,
                         999999999.0f, 1e9f, 1e10f, 4294967296.0f, 1.0e20f, 3.4028235e38f, -3.4028235e38f,
                         1.17549435e-38f, 1.4e-45f, 7.0e-45f, 16777216.0f, 16777217.0f, 0.995037198f,
                         8.61999989f, -0.0597022325f, 2.5f, 0.5f};
  for (float f : cases) {
    std::string s;
    host::AppendFloat(s, f);
    EXPECT_EQ(s, Printf9(f)) << std::hex << Bits(f);
  }
  // A spread of bit patterns over the whole range.
  uint32_t x = 12345;
  for (int i = 0; i < 200000; ++i) {
    x = x * 1664525u + 1013904223u;
    float f;
    std::memcpy(&f, &x, 4);
    if (!std::isfinite(f)) continue;
    std::string s;
    host::AppendFloat(s, f);
    ASSERT_EQ(s, Printf9(f)) << std::hex << x;
  }
}

TEST(TraceFloats, NotNumbersAsStrings) {
  for (auto [f, text] : {std::pair{std::numeric_limits<float>::quiet_NaN(), "\"nan\""},
                         std::pair{-std::numeric_limits<float>::quiet_NaN(), "\"nan\""},
                         std::pair{std::numeric_limits<float>::infinity(), "\"inf\""},
                         std::pair{-std::numeric_limits<float>::infinity(), "\"-inf\""}}) {
    std::string s;
    host::AppendFloat(s, f);
    EXPECT_EQ(s, text);
  }
}

// An overlay call and a call of a one-argument routine, from their words.
host::TraceTape SampleTape(int32_t argument) {
  host::TraceWords w;
  host::TraceTape tape;
  w.Overlay(0, 1);
  tape.Add(w.Span());
  w.Clear();
  w.Call(12, static_cast<uint32_t>(host::Routine::ExtraResourceIsLoading));
  w.Num(argument);
  w.Num(0);
  tape.Add(w.Span());
  return tape;
}

TEST(TraceText, LinesFromWords) {
  const host::TraceTape tape = SampleTape(-7);
  ASSERT_EQ(tape.size(), 2u);
  EXPECT_EQ(tape.Line(0), "{\"f\":0,\"overlay\":1}\n");
  EXPECT_EQ(tape.Line(1), "{\"f\":12,\"call\":\"ExtraResourceIsLoading\",\"off\":\"0x014\",\"args\":[-7],\"ret\":0}\n");
}

TEST(TraceText, EveryKindOfValue) {
  host::TraceWords w;
  w.Num(-2147483647 - 1);
  w.U64(0x123456789abcdefull);
  w.U64(~0ull);
  w.Float(Bits(0.1f));
  const uint32_t v[4] = {Bits(1.0f), 0, Bits(-2.5f), Bits(1e-7f)};
  w.Floats(v, 4);
  w.Name({host::tv::kAlloc, host::Intern("work"), 2, 16});
  w.Name({host::tv::kAlloc, host::Intern("work"), 3, 0});
  w.Name({host::tv::kData, host::Intern("FrameStep"), 0});
  w.Name({host::tv::kName, host::Intern("actor:\"1\"")});
  w.Name({host::tv::kNum});
  w.Tag(host::tv::kImage);
  w.Tag(host::tv::kOutside);
  w.Text("say \"hi\"\n\\");
  w.Tag(host::tv::kNull);
  std::string all;
  for (const uint32_t* p = w.data(); p < w.data() + w.size();) {
    all += host::ValueText(p) + " ";
    host::TraceText t;
    p = t.Value(p);
  }
  EXPECT_EQ(all,
            "-2147483648 81985529216486895 18446744073709551615 0.100000001 [1,0,-2.5,1.00000001e-07] "
            "\"work:2+16\" \"work:3\" \"host:FrameStep\" \"actor:\\\"1\\\"\" 0 \"img\" \"stk\" "
            "\"say \\\"hi\\\"\\u000a\\\\\" null ");
}

TEST(TraceCompare, FindsWhereTwoRunsPartAndShowsTheLinesAround) {
  const host::TraceTape a = SampleTape(1), b = SampleTape(2), shorter = SampleTape(1);
  EXPECT_EQ(host::FirstDifference(a, a), -1);
  ASSERT_EQ(host::FirstDifference(a, b), 1);
  const std::string report = host::DifferenceReport(a, b, 1);
  EXPECT_THAT(report, ::testing::HasSubstr("the traces part at line 2"));
  EXPECT_THAT(report, ::testing::HasSubstr("> so:  2 {\"f\":12,\"call\":\"ExtraResourceIsLoading\""));
  EXPECT_THAT(report, ::testing::HasSubstr("> dll: 2 {\"f\":12,\"call\":\"ExtraResourceIsLoading\""));
  EXPECT_THAT(report, ::testing::HasSubstr("\"args\":[2]"));
  EXPECT_THAT(report, ::testing::HasSubstr("1 {\"f\":0,\"overlay\":1}"));  // the line before, once

  // A run that ends early parts where it ends.
  host::TraceTape one;
  one.Add(a.Event(0));
  EXPECT_EQ(host::FirstDifference(a, one), 1);
  EXPECT_THAT(host::DifferenceReport(a, one, 1), ::testing::HasSubstr("(end)"));
  EXPECT_EQ(host::FirstDifference(a, shorter), -1);
}

TEST(TraceCompare, WordsThatSayTheSameAreTheSame) {
  // Two NaNs of other bits are both written "nan".
  host::TraceWords x, y;
  x.Call(1, 0);
  y.Call(1, 0);
  x.Float(0x7fc00000u);
  y.Float(0xffc00001u);
  EXPECT_TRUE(host::SameEvent(x.Span(), y.Span()));
  y.Clear();
  y.Call(1, 0);
  y.Float(Bits(1.0f));
  EXPECT_FALSE(host::SameEvent(x.Span(), y.Span()));
}

TEST(TraceCompare, TheComparerKeepsOnlyWhereTheRunsPart) {
  const host::TraceTape a = SampleTape(1), b = SampleTape(3);
  host::TraceComparer same(a), other(a), longer(a);
  for (size_t i = 0; i < a.size(); ++i) {
    same.Put(a.Event(i));
    other.Put(b.Event(i));
    longer.Put(a.Event(i));
  }
  longer.Put(a.Event(0));
  EXPECT_EQ(same.FirstDifference(), -1);
  EXPECT_EQ(other.FirstDifference(), 1);
  EXPECT_THAT(other.Report("a", "b"), ::testing::HasSubstr("> b: 2 {\"f\":12,\"call\":\"ExtraResourceIsLoading\""));
  EXPECT_THAT(other.Report("a", "b"), ::testing::HasSubstr("\"args\":[3]"));
  EXPECT_EQ(longer.FirstDifference(), 2);

  host::TraceComparer early(a);
  early.Put(a.Event(0));
  EXPECT_EQ(early.FirstDifference(), 1);
}

// A trace written while the plug-in plays is the trace of its recorded
// events, calls made from inside a host routine (a particle callback)
// included in the order they were made.
TEST(TraceText, WrittenWhileItPlaysAsRecorded) {
  for (bool dll : {false, true}) {
    std::ostringstream streamed;
    host::TraceWriter writer(streamed);
    fxtest::PlayRequest rq{.plugin = "spell_0246", .dll = dll, .world = fxtest::WorldWithTargets(1)};
    rq.setup = [&writer](host::HostCore& h) { h.SetTraceWriter(&writer); };
    fxtest::Played p = fxtest::PlayPlugin(rq);
    ASSERT_EQ(p.result.status, host::kEnded) << p.result.message;
    p.H().SetTraceWriter(nullptr);
    ASSERT_TRUE(writer.Flush());
    const std::string text = p.Trace();
    EXPECT_GT(p.H().CountCalls(host::Routine::PppRunParticleCallbacks), 0);
    EXPECT_EQ(streamed.str(), text);
    std::ostringstream written;
    p.H().WriteTrace(written);
    EXPECT_EQ(written.str(), text);
    // A play that keeps only the summary of its calls writes the same.
    const int callbacks = p.H().CountCalls(host::Routine::PppRunParticleCallbacks);
    p = fxtest::Played{};  // the plug-in loads afresh, its data as in its file
    std::ostringstream summary_streamed;
    host::TraceWriter summary_writer(summary_streamed);
    rq.setup = [&summary_writer](host::HostCore& h) { h.SetTraceWriter(&summary_writer); };
    rq.calls = host::CallRecord::kSummary;
    fxtest::Played s = fxtest::PlayPlugin(rq);
    ASSERT_EQ(s.result.status, host::kEnded) << s.result.message;
    s.H().SetTraceWriter(nullptr);
    ASSERT_TRUE(summary_writer.Flush());
    EXPECT_EQ(summary_streamed.str(), text);
    EXPECT_EQ(s.H().CountCalls(host::Routine::PppRunParticleCallbacks), callbacks);
  }
}

}  // namespace
