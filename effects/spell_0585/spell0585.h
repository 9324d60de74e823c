// Effect 0585's records: the main task's record, which holds the nodes of
// the main program and the records of its sub-tasks, each an item of the
// one task list whose data is its record.
#pragma once

#include <stdint.h>

#include "ego/ego.h"

struct Spell0585Option {
  EgoTask item;
  int32_t step;
  int32_t countdown;  // - 1 at the end of every call
  int32_t row;        // of the option table
};

struct Spell0585Sound {
  EgoTask item;
  int32_t step;
  int32_t countdown;
  EgoSe sound;  // sound 1
};

struct Spell0585Overlay {
  EgoTask item;
  int32_t step;
  int32_t countdown;
  int32_t speedU, speedV;  // subtracted from the scroll offsets every call
  int32_t accelU, accelV;  // added to the speeds every call
  EgoChr* caster;
  EgoChrOvrShape node;
};

struct Spell0585Light {
  Vec4 saved[4];  // colours of lights 3, 2, 1 and 0 at the spawn
  Vec4 delta[4];  // toward their targets
  Vec4 savedDirection;   // light 2's, normalised
  Vec4 targetDirection;  // normalised
  float f1;              // light 3's share of its delta
  float f2;              // the other lights' share, and the direction's blend
  EgoTask item;
  int32_t step;
  int32_t countdown;
  int32_t repeat;  // pulses of light 3 still to come after the running one
};

struct Spell0585Sprite {
  Vec4 position;      // w 1.0
  float velocity[3];  // y gains 0.03 every call
  float size;
  uint16_t angle;     // EgoAngle of its turn about the view axis
  uint16_t frame[2];  // frame-sequence record: frame index, sub-frame counter
};

struct Spell0585Spark {
  static constexpr int32_t kSprites = 96;
  Vec4 previous;  // the emit point of the last call
  Spell0585Sprite sprites[kSprites];
  const void* cue;  // kind-9 item 0: the sprites' frames
  EgoTask item;
  int32_t step;
  int32_t countdown;
  int32_t count;  // sprites emitted
  EgoChr* caster;
};

struct Spell0585Main {
  static constexpr int32_t kOptionTasks = 8;
  EgoTask item;       // its own data block
  int32_t step;
  int32_t frames;     // + 1 at the end of every call
  int32_t countdown;  // - 1 at the end of every call
  EgoChr caster;
  EgoVec casterPoint;
  EgoIVec casterTurn;
  EgoVec casterScale;
  EgoStdMat casterMatrix;
  EgoVec effectPoint;  // (0, -30, 5) in the caster's frame
  EgoIVec effectTurn;
  EgoVec effectScale;  // (1, 1, 1) x 8
  EgoStdMat effectMatrix;
  EgoSe sound0;
  EgoSe sound2;  // sound 1 is the sound task's
  EgoNdPart particle;  // program 0 on the effect matrix
  Spell0585Option options[kOptionTasks];
  Spell0585Sound sound;
  Spell0585Overlay overlay;
  Spell0585Light light;
  Spell0585Spark spark;
};

extern Spell0585Main Spell0585Record;

// Rewrites the keys of every 0x3700 step of the loaded particle programs
// (the program set the start bound): bytes 0 to 2 of each key to 0 and
// byte 4 to 0x44.
void Spell0585ProgramSetEdit();
