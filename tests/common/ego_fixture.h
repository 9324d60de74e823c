// In-process tests of the Ego runtime: the runtime and the frame are linked
// into the test program and bound to a test host, so the tests build node
// trees directly and read what the host recorded. A program that takes it
// names FIXTURES ego (ego_fixture.cpp, the frame's overlay table).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ego/ego.h"
#include "frame/frame.h"
#include "host/host.h"
#include "tests/common/play.h"

namespace egotest {

// A playthrough of an Ego test plug-in, with the frame of its main
// program's first call (its first actor query).
struct EgoRun : fxtest::Played {
  int load_frame = -1;
  std::vector<int> FramesOf(const char* routine) const { return host->FramesOf(routine); }
};

inline EgoRun PlayEgoProbe(const char* name, bool dll, host::World world, int extra_frames) {
  EgoRun run;
  static_cast<fxtest::Played&>(run) =
      fxtest::PlayPlugin({.plugin = name, .dll = dll, .world = std::move(world), .extra_frames = extra_frames});
  if (run.host == nullptr) return run;
  auto first = run.host->CallsTo("CharacterGetActor");
  if (!first.empty()) run.load_frame = first[0]->frame;
  return run;
}

class EgoTest : public ::testing::Test {
 protected:
  void SetUp() override { Bind(host::World{}); }

  // A fresh host with the given world, bound as the plug-in's table.
  void Bind(host::World world) {
    host_.reset();
    host_ = std::make_unique<host::HostCore>(std::move(world));
    InitMagicPRX(host_->Table());
    EgoFrameStamp = 0;
    EgoPauseFlag = 0;
    EgoLoadCount = 0;
  }

  host::HostCore& host() { return *host_; }

  // One evaluation pass of a node with a new stamp.
  uint8_t NextStamp() { return ++EgoFrameStamp; }
  void Pass(void* node) {
    EgoEvalContext c = {node, 0, NextStamp(), {0, 0}};
    EgoCallSlot(node, 1, &c);
  }

  std::unique_ptr<host::HostCore> host_;
};

// A scene: both roots, EgoRootMatrix and the globals the set-up keeps; one
// Frame() is one host frame of the one-list frame routine's evaluation.
class EgoSceneTest : public EgoTest {
 protected:
  void SetUp() override {
    EgoTest::SetUp();
    Scene();
  }
  void Scene() {
    EgoRootInit(&SceneRoot, 1);
    EgoRootInit(&ScreenRoot, 0);
    EgoRootMatrixInit();
    EgoCasterId = host().world().battle.caster;
    EgoEffectHandle = host().world().effect.handle;
    ParticleCursorBase = ParticleCursor = cursor_buffer_;
  }
  void Frame() {
    host().SetFrame(host().frame() + 1);
    ParticleCursor = ParticleCursorBase;
    Host::CameraGetViewMatrix(&EgoViewCopy);
    Host::MatCopy(&EgoViewCopy2, &EgoViewCopy);
    ++EgoFrameStamp;
    EgoEvalContext c = {&EgoRootMatrix, 0, EgoFrameStamp, {0, 0}};
    EgoStdMatEvaluate(&c);
    EgoRootEvaluate(&SceneRoot);
    EgoRootEvaluate(&ScreenRoot);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  std::vector<int> FramesOf(const char* routine) { return host().FramesOf(routine); }
  alignas(16) uint8_t cursor_buffer_[0x4000] = {};
};

inline Mat4 Identity() { return Mat4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }

inline void ExpectNear(const Mat4& a, const Mat4& b, float eps, const std::string& what) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], eps) << what << " element " << i;
}

}  // namespace egotest
