#include "fxlib/fades.h"

#include "frame/host_table.h"
#include "fxlib/standard_frame.h"

void ColorScaleSet(Vec4* v) {
  float* const c[4] = {&v->x, &v->y, &v->z, &v->w};
  for (float* f : c)
    if (!(*f > 0.0f)) *f = 0.01f;
  Host::ScreenSetColorScale(v->x, v->y, v->z, v->w);
  Host::ScreenSetLevel(v->x * SavedRenderState.screenLevel);
}
