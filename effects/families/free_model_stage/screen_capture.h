// The screen capture: a second filming of the scene through a capture
// camera into two 512 x 416 capture slots. The camera's eye and aim are two
// points on a pivot frame that turns about its y axis while the aim drifts
// along its x axis; the task runs 40 frames, asks for the second fade, runs
// 40 more and draws the capture in its 81st call.
//
// The record is an EgoTask item whose user data is the record itself; the
// task belongs to the draw routine's list and reads the nodes as the frame's
// first evaluation left them.
#pragma once

#include <stdint.h>

#include "ego/ego.h"

struct ScreenCaptureRecord {
  EgoTask item;
  int32_t countdown;     // frames left in the current phase
  int32_t step;          // 0, 1, 10000, 10001
  void* CaptureCamera;   // CaptureCreate(1, 1, 7)
  EgoRtPos2* eye;        // CaptureEyeNode
  EgoRtPos2* aim;        // CaptureAimNode
  EgoVec CapturePosNode;
  EgoVec CaptureScaleNode;
  EgoIVec CaptureAngleNode;
  EgoStdMat CaptureMatNode;
  EgoRtPos2 CaptureEyeNode;
  EgoRtPos2 CaptureAimNode;
};

// Frames of each phase and the pivot's turn per frame.
inline constexpr int32_t kScreenCapturePhase = 40;
inline constexpr int32_t kScreenCaptureTurn = 144;

// Spawns the task into the second task list, makes the capture camera, sets
// the capture slots up and builds the pivot frame (in `hold`'s frame) and
// its two points as first children of `parent`.
void ScreenCaptureSetup(ScreenCaptureRecord* record, EgoNodeHeader* parent, EgoMat* hold);
void ScreenCaptureTask(EgoTaskContext* c);
