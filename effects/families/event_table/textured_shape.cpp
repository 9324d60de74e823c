// The textured shape draw, in an object of its own so that an effect that
// draws only the shape carries nothing else of the event-table frame.
#include "effects/families/event_table/event_table.h"
#include "frame/frame.h"
#include "frame/host_table.h"
#include "fxlib/effect.h"

namespace {

// The page record the host fills for the textured shape.
alignas(16) constinit uint8_t PageRecord[256] = {};
constinit float ShapeColor[4] = {};

}  // namespace

TexturePage TexturePageOf(uint32_t low, uint32_t high) {
  const uint64_t d = static_cast<uint64_t>(low) | (static_cast<uint64_t>(high) << 32);
  TexturePage p;
  p.id = static_cast<int32_t>(d & 0x3fff);
  p.page = static_cast<int32_t>((d >> 20) & 0x3f);
  p.width = static_cast<uint16_t>(1u << ((d >> 26) & 15));
  p.height = static_cast<uint16_t>(1u << ((d >> 30) & 15));
  return p;
}

float TextureOffset(int32_t scroll, int32_t size) {
  const int64_t rem = static_cast<int64_t>(scroll) % (static_cast<int64_t>(size) * 65536);
  const int64_t texels = (rem >> 4) / size;
  return static_cast<float>(texels) * (1.0f / 4096.0f);
}

void TexturedShapeDraw(int32_t item, const TexturedShape& shape) {
  const uint32_t* d = static_cast<const uint32_t*>(Host::ResourceGetItem(ThisEffect.package, 2, item));
  if (d == nullptr) return;
  const TexturePage p = TexturePageOf(d[0], d[1]);
  int32_t ok;
  {
    HostLock lock;
    ok = Host::TexturePageResolve(p.id, p.page, 0, 0, p.width, p.height, PageRecord);
  }
  if (ok == 0) return;
  const float u = TextureOffset(shape.scrollU, p.width);
  const float v = TextureOffset(shape.scrollV, p.height);
  ShapeColor[0] = shape.red;
  ShapeColor[1] = shape.green;
  ShapeColor[2] = shape.blue;
  ShapeColor[3] = static_cast<float>(shape.alphaByte) / 128.0f;
  HostLock lock;
  Host::DrawTexturedShape(shape.object, PageRecord, u, v, ShapeColor, shape.k, shape.matrix,
                          static_cast<float>(p.width), static_cast<float>(p.height), 0);
}
