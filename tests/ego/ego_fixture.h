// In-process tests of the Ego runtime: the runtime and the frame are linked
// into the test program and bound to a test host, so the tests build node
// trees directly and read what the host recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ego/ego.h"
#include "frame/frame.h"
#include "host/test_host.h"

namespace egotest {

class EgoTest : public ::testing::Test {
 protected:
  void SetUp() override { Bind(host::World{}); }

  // A fresh host with the given world, bound as the plug-in's table.
  void Bind(host::World world) {
    host_.reset();
    host_ = std::make_unique<host::TestHost>(std::move(world));
    InitMagicPRX(host_->Table());
    EgoFrameStamp = 0;
    EgoPauseFlag = 0;
    EgoLoadCount = 0;
  }

  host::TestHost& host() { return *host_; }

  // One evaluation pass of a node with a new stamp.
  uint8_t NextStamp() { return ++EgoFrameStamp; }
  void Pass(void* node) {
    EgoEvalContext c = {node, 0, NextStamp(), {0, 0}};
    EgoCallSlot(node, 1, &c);
  }

  std::unique_ptr<host::TestHost> host_;
};

inline Mat4 Identity() { return Mat4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }

inline void ExpectNear(const Mat4& a, const Mat4& b, float eps, const std::string& what) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], eps) << what << " element " << i;
}

}  // namespace egotest
