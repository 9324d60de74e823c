// The test host's own models where the plug-ins rely on exact results.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/fmath.h"
#include "host/host.h"

namespace {

template <class Fn>
Fn Word(host::HostCore& h, uint32_t offset) {
  return reinterpret_cast<Fn>(static_cast<uintptr_t>(h.Table()->words[offset / 4]));
}

TEST(HostMath, RotationsApplyAfterTheInputMatrixOnRowVectors) {
  host::HostCore h;
  using Rot = void (*)(float*, const float*, float);
  using Xform = void (*)(float*, const float*, const float*);
  const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float quarter = kHalfPi;
  struct Case {
    uint32_t rotate;
    float in[4], out[4];
  };
  const Case cases[] = {
      {.rotate = hostdef::MatRotateZ, .in = {1, 0, 0, 1}, .out = {0, 1, 0, 1}},
      {.rotate = hostdef::MatRotateX, .in = {0, 1, 0, 1}, .out = {0, 0, 1, 1}},
      {.rotate = hostdef::MatRotateY, .in = {0, 0, 1, 1}, .out = {1, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    float m[16], p[4];
    Word<Rot>(h, c.rotate)(m, id, quarter);
    Word<Xform>(h, hostdef::VecTransform)(p, m, c.in);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(p[i], c.out[i], 1e-6) << c.rotate << " " << i;
  }
  // Z then X: the point turns about Z first.
  float m[16], p[4];
  const float x[4] = {1, 0, 0, 1};
  Word<Rot>(h, hostdef::MatRotateZ)(m, id, quarter);
  Word<Rot>(h, hostdef::MatRotateX)(m, m, quarter);
  Word<Xform>(h, hostdef::VecTransform)(p, m, x);
  EXPECT_NEAR(p[0], 0, 1e-6);
  EXPECT_NEAR(p[1], 0, 1e-6);
  EXPECT_NEAR(p[2], 1, 1e-6);
}

// MatRotateAngles(out, in, angles) turns by the angle vector about z, then
// x, then y, after what `in` does (out = in Rz Rx Ry), against matrices
// worked out by hand with quarter turns: Rz(q) rows (0 1 0) (-1 0 0)
// (0 0 1), Rx(q) rows (1 0 0) (0 0 1) (0 -1 0), Ry(q) rows (0 0 -1)
// (0 1 0) (1 0 0).
TEST(HostMath, RotateAnglesTurnsZThenXThenYAfterTheInputMatrix) {
  host::HostCore h;
  using Angles = void (*)(float*, const float*, const float*);
  const float q = kHalfPi;
  const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // diag(2, 3, 4) with the translation (5, 6, 7).
  const float scaled[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1};
  struct Case {
    const char* what;
    const float* in;
    float angles[4];
    float out[16];
  };
  const Case cases[] = {
      {"about y alone", id, {0, q, 0, 0}, {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
      // Rz Rx: not Rx Rz, which would give rows (0 1 0) (0 0 1) (1 0 0).
      {"z then x", id, {q, 0, q, 0}, {0, 0, 1, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 1}},
      // Rz Rx Ry: x stays, y goes to z, z to -y.
      {"z then x then y", id, {q, q, q, 0}, {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}},
      // in Ry: every row of `in`, the translation too, turned about y.
      {"after the input", scaled, {0, q, 0, 0}, {0, 0, -2, 0, 0, 3, 0, 0, 4, 0, 0, 0, 7, 6, -5, 1}},
      {"the w of the angles is not read", id, {0, q, 0, 9}, {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    float m[16];
    Word<Angles>(h, hostdef::MatRotateAngles)(m, c.in, c.angles);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], c.out[i], 1e-6) << c.what << " " << i;
    // In place, the same.
    float inout[16];
    std::memcpy(inout, c.in, sizeof inout);
    Word<Angles>(h, hostdef::MatRotateAngles)(inout, inout, c.angles);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(inout[i], m[i]) << c.what << " in place " << i;
  }
  // Any angles: the bits of MatRotateZ, MatRotateX and MatRotateY in turn.
  using Rot = void (*)(float*, const float*, float);
  const float angles[4] = {0.3f, -1.2f, 2.5f, 1.0f};
  float a[16], b[16];
  Word<Angles>(h, hostdef::MatRotateAngles)(a, scaled, angles);
  Word<Rot>(h, hostdef::MatRotateZ)(b, scaled, angles[2]);
  Word<Rot>(h, hostdef::MatRotateX)(b, b, angles[0]);
  Word<Rot>(h, hostdef::MatRotateY)(b, b, angles[1]);
  EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
}

TEST(HostMath, LerpFavoursTheFirstInputAtOne) {
  host::HostCore h;
  using Lerp = void (*)(float*, const float*, const float*, float);
  const float a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
  float out[4];
  Word<Lerp>(h, hostdef::VecLerp)(out, a, b, 1.0f);
  EXPECT_EQ(out[0], 1.0f);
  Word<Lerp>(h, hostdef::VecLerp)(out, a, b, 0.25f);
  EXPECT_EQ(out[3], 4 * 0.25f + 8 * 0.75f);
}

TEST(HostCrt, RandFollowsTheWindowsRuntimeSequence) {
  host::CrtSeed(1);
  // x = x * 214013 + 2531011, result (x >> 16) & 0x7fff, from seed 1.
  EXPECT_EQ(host::CrtRand(), 41);
  EXPECT_EQ(host::CrtRand(), 18467);
  EXPECT_EQ(host::CrtRand(), 6334);
}

TEST(HostRecording, TracesNameValuesNotAddresses) {
  host::HostCore h;
  using Alloc = void* (*)(int, int);
  using Scale = void (*)(float*, const float*, float);
  void* area = Word<Alloc>(h, hostdef::WorkAreaAlloc)(64, 16);
  float* v = static_cast<float*>(area);
  v[0] = 1.5f;
  v[1] = -2.0f;
  v[2] = 0.1f;
  v[3] = 1.0f;
  Word<Scale>(h, hostdef::VecScale)(v + 4, v, 2.0f);
  std::ostringstream out;
  h.WriteTrace(out);
  EXPECT_EQ(out.str(),
            "{\"f\":0,\"call\":\"WorkAreaAlloc\",\"off\":\"0xc8c\",\"args\":[64,16],\"ret\":\"work:0\"}\n"
            "{\"f\":0,\"call\":\"VecScale\",\"off\":\"0x3a4\",\"args\":[[3,-4,0.200000003,2],[1.5,-2,0.100000001,1],2],"
            "\"ret\":null}\n");
}

// The longest argument list (DrawQuadEx: a key of two words and fifteen
// more) reaches the host whole: its last word is the plug-in's, not what lies
// past the entry's arguments.
TEST(HostRecording, TheLongestArgumentListIsReadWhole) {
  static_assert(host::kMaxArgWords == 17);
  static_assert(host::SigWords(host::Info(host::Routine::DrawQuadEx).sig) == host::kMaxArgWords);
  host::HostCore h;
  using Quad = void (*)(uint64_t, void*, void*, void*, void*, int32_t, int32_t, int32_t, int32_t, float, float, int32_t,
                        int32_t, int32_t, int32_t, int32_t);
  Word<Quad>(h, hostdef::DrawQuadEx)(0x1122334455667788ull, nullptr, nullptr, nullptr, nullptr, 5, 6, 7, 8, 9.0f, 10.0f,
                                     11, 12, 13, 14, -17);
  const auto calls = h.CallsTo(host::Routine::DrawQuadEx);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]->Key(0), 0x1122334455667788ull);
  EXPECT_EQ(calls[0]->Int("shade"), 14);
  EXPECT_EQ(calls[0]->Int("part"), -17);
}

// A host record's handle is its address; the trace writes it by the record's
// name wherever it appears as a number, so that traces do not depend on where
// the host's memory lies.
TEST(HostRecording, TracesRecordHandlesByName) {
  host::HostCore h;
  using FromAddress = int32_t (*)(void*);
  using Resolve = void* (*)(int32_t);
  void* record = h.Record(32, "probe-record");
  const int32_t handle = Word<FromAddress>(h, hostdef::HandleFromAddress)(record);
  EXPECT_EQ(handle, static_cast<int32_t>(reinterpret_cast<uintptr_t>(record)));
  EXPECT_EQ(Word<Resolve>(h, hostdef::HandleResolve)(handle), record);
  std::ostringstream out;
  h.WriteTrace(out);
  EXPECT_EQ(out.str(),
            "{\"f\":0,\"call\":\"HandleFromAddress\",\"off\":\"0xeb8\",\"args\":[\"probe-record\"],"
            "\"ret\":\"probe-record\"}\n"
            "{\"f\":0,\"call\":\"HandleResolve\",\"off\":\"0xeb4\",\"args\":[\"probe-record\"],"
            "\"ret\":\"probe-record\"}\n");
}

// A name made from parts and numbers reads as its text in traces; a record
// named again reads as its new name from then on, and as its first name in
// the calls made before.
TEST(HostRecording, NamesMadeLaterReadAsTheirTextAndKeepEarlierCalls) {
  host::HostCore h;
  using FromAddress = int32_t (*)(void*);
  struct Case {
    host::LaterName name;
    const char* text;
  };
  const Case cases[] = {
      {host::LaterName("item:", 4, ".", 7), "item:4.7"},
      {host::LaterName("item:8.", 65534, "/program:", 0), "item:8.65534/program:0"},
      {host::LaterName("set:", 3, "/list"), "set:3/list"},
      {host::LaterName("palette:3.", 12), "palette:3.12"},
  };
  void* record = h.Record(32, cases[0].name);
  std::string want;
  for (const Case& c : cases) {
    if (&c != &cases[0]) h.NameObject(record, c.name);
    Word<FromAddress>(h, hostdef::HandleFromAddress)(record);
    want += std::string("{\"f\":0,\"call\":\"HandleFromAddress\",\"off\":\"0xeb8\",\"args\":[\"") + c.text +
            "\"],\"ret\":\"" + c.text + "\"}\n";
  }
  std::ostringstream out;
  h.WriteTrace(out);
  EXPECT_EQ(out.str(), want);
}

// Calls of a vector routine in frames 1 to `frames`, `per_frame` in each:
// each scales (k, -k, 0.5, 1) by 2 for the k-th call, from 0.
void ScaleCalls(host::HostCore& h, int frames, int per_frame) {
  using Scale = void (*)(float*, const float*, float);
  float v[4], out[4];
  int k = 0;
  for (int f = 1; f <= frames; ++f) {
    h.SetFrame(f);
    h.RecordOverlay(3);
    for (int i = 0; i < per_frame; ++i, ++k) {
      v[0] = static_cast<float>(k), v[1] = static_cast<float>(-k), v[2] = 0.5f, v[3] = 1.0f;
      Word<Scale>(h, hostdef::VecScale)(out, v, 2.0f);
    }
  }
}

// Calls are kept a chunk at a time: what was recorded stays where it was and
// as it was while many more calls follow (more than a chunk of events and of
// words), and each routine's calls are listed in order.
TEST(HostRecording, RecordedCallsStayWhereTheyWereAsTheRecordGrows) {
  host::HostCore h;
  ScaleCalls(h, 1, 1);
  const host::Event* first = &h.Events()[1];
  const uint32_t* first_words = first->Words().data();
  ScaleCalls(h, 40, 100);
  EXPECT_EQ(&h.Events()[1], first);
  EXPECT_EQ(h.Events()[1].Words().data(), first_words);
  EXPECT_EQ(h.Events().size(), 1u + 1u + 40u * 101u);
  const auto calls = h.CallsTo(host::Routine::VecScale);
  ASSERT_EQ(calls.size(), 1u + 4000u);
  EXPECT_EQ(h.CountCalls(host::Routine::VecScale), 4001);
  EXPECT_EQ(calls[0], first);
  for (size_t k = 1; k < calls.size(); ++k) {
    const float i = static_cast<float>(k - 1);
    ASSERT_EQ(calls[k]->Floats("v"), (std::vector<float>{i, -i, 0.5f, 1.0f})) << k;
    ASSERT_EQ(calls[k]->Floats("out"), (std::vector<float>{2 * i, -2 * i, 1.0f, 2.0f})) << k;
    ASSERT_EQ(calls[k]->frame, 1 + static_cast<int>(k - 1) / 100) << k;
  }
  // The current frame's events: its overlay call and its hundred calls.
  EXPECT_EQ(h.FrameEvents().size(), 101u);
  EXPECT_TRUE(h.FrameEvents().front().kind == host::Event::Overlay);
  EXPECT_EQ(h.FrameEvents().back().frame, 40);
}

// A host that keeps the summary counts every routine's calls and keeps the
// current frame's events, writes and compares the trace as it plays just as
// a host that keeps every call records it, and refuses to list what it did
// not keep.
TEST(HostRecording, TheSummaryKeepsCountsAndTheCurrentFrame) {
  std::string every;
  {
    host::HostCore h;
    ScaleCalls(h, 30, 50);
    std::ostringstream out;
    h.WriteTrace(out);
    every = out.str();
  }
  host::HostCore h;
  h.KeepCalls(host::CallRecord::kSummary);
  std::ostringstream streamed;
  host::TraceWriter writer(streamed);
  h.SetTraceWriter(&writer);
  ScaleCalls(h, 30, 50);
  h.SetTraceWriter(nullptr);
  ASSERT_TRUE(writer.Flush());
  EXPECT_EQ(streamed.str(), every);
  EXPECT_EQ(h.CountCalls(host::Routine::VecScale), 1500);
  ASSERT_EQ(h.FrameEvents().size(), 51u);
  EXPECT_EQ(h.FrameEvents()[1].frame, 30);
  EXPECT_EQ(h.FrameEvents().back().Floats("v"), (std::vector<float>{1499, -1499, 0.5f, 1}));
  EXPECT_THROW(h.Events(), std::logic_error);
  EXPECT_THROW(h.CallsTo(host::Routine::VecScale), std::logic_error);
  EXPECT_THROW(h.Tape(), std::logic_error);
  std::ostringstream out;
  EXPECT_THROW(h.WriteTrace(out), std::logic_error);
}

}  // namespace
