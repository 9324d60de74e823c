// Task records of the Ego singles that keep their tasks in slots of their
// own records: a record begins with its EgoTask item and its step word, is
// linked at the head of the task list at step 0, and marks itself free
// (EgoProgramSlotFree) when it unlinks. Many of them carry a small frame: a
// point and a scale under SceneRoot and the matrix over them.
#pragma once

#include <stdint.h>

#include "ego/ego.h"

namespace ego_slots {

template <class Task>
void Spawn(Task* t, EgoTaskProgram program) {
  EgoTaskInsert(&EgoFirstTaskList, &t->item, program, t);
  t->step = 0;
}

template <class Task>
void Finish(Task* t) {
  EgoTaskUnlink(&t->item);
  t->step = EgoProgramSlotFree;
}

struct Frame {
  EgoVec point;
  EgoVec scale;
  EgoStdMat matrix;
};

// Links the point with the value written into it, the scale (1, 1, 1, w) and
// the matrix under `parent` with the rotation input, all under SceneRoot.
inline void FrameInit(Frame* f, EgoMat* parent, EgoIVec* rotation, float w) {
  EgoVecInit(&f->point, &SceneRoot);
  EgoScaleCreate(&f->scale, w);
  EgoStdMatCreate(&f->matrix, &SceneRoot, parent, &f->point, rotation, &f->scale);
}

inline void FrameDetach(Frame* f) {
  EgoNodeDetach(&f->matrix);
  EgoNodeDetach(&f->point);
  EgoNodeDetach(&f->scale);
}

}  // namespace ego_slots
