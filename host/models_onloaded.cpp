// The shape draw as the on-loaded-routine effects use it, and the host's
// drawing of shape programs whose step parameter names a plug-in hook.
#include "host/models_onloaded.h"
#include "host/bytes.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "host/models_ppp.h"

namespace host {
namespace {

// Leaves room for the last level word, which ends at 0x136 + 2 = 0x138.
constexpr size_t kDrawObjectSize = 0x140;
constexpr uint32_t kLevelWordA = 0x116;
constexpr uint32_t kLevelWordB = 0x136;
constexpr uint32_t kStepParamOffset = 0x108;
constexpr uint32_t kManagerModelWord = 0x20;

// Host records, made on first use.
struct OnLoadedState {
  TestHost* host = nullptr;
  uint8_t* draw_object = nullptr;
  uint8_t* shape_data = nullptr;

  // Made on first use because HostRecord throws until the particle-program models are installed.
  // Later calls return the same address.
  uint8_t* DrawObject() {
    if (draw_object == nullptr) draw_object = static_cast<uint8_t*>(HostRecord(*host, kDrawObjectSize, "draw-object"));
    return draw_object;
  }
  uint8_t* ShapeData() {
    if (shape_data == nullptr) {
      shape_data = static_cast<uint8_t*>(HostRecord(*host, kShapeDataSize, "shape-data"));
      // Entries are 0x20 bytes apart, 32 in all. The one at 0x40 gets mode 0x10 + 0x40 / 0x10 =
      // 0x14.
      for (uint32_t entry = 0; entry + 0x20 <= kShapeDataSize; entry += 0x20)
        shape_data[entry + 0x16] = ShapeEntryMode(entry);
    }
    return shape_data;
  }
};

// An unknown host gets an empty pointer, which the callers below take as not installed.
std::shared_ptr<OnLoadedState>& StateOf(TestHost* h) {
  static std::map<TestHost*, std::shared_ptr<OnLoadedState>> states;
  return states[h];
}


}  // namespace

void InstallOnLoadedModels(TestHost& h) {
  TestHost* host = &h;
  auto st = std::make_shared<OnLoadedState>();
  st->host = host;
  // Replaces an entry left by an earlier host at the same address, so the new host does not reuse
  // its records.
  StateOf(host) = st;

  h.SetModel("ShapeDraw", [host](Call& c) {
    if (c.W(0) == 0) host->Finding("ShapeDraw of a null object");
    if (c.W(1) == 0) host->Finding("ShapeDraw of a null shape entry");
    if (c.W(2) == 0) host->Finding("ShapeDraw without parameters");
    return Result::None();
  });
}

int DrawShapeHooks(TestHost& h, uint32_t hook_offset, uint16_t level_a, uint16_t level_b) {
  auto st = StateOf(&h);
  if (st == nullptr) return 0;
  uint8_t* object = st->DrawObject();
  std::memcpy(object + kLevelWordA, &level_a, 2);
  std::memcpy(object + kLevelWordB, &level_b, 2);
  int called = 0;
  // Walks a copy, because a hook may start instances and make the host's list reallocate.
  // Instances started meanwhile are not visited, and `live` is as it was when the walk began.
  for (const PppInstanceInfo& in : std::vector<PppInstanceInfo>(PppInstances(h))) {
    if (!in.live || in.manager == nullptr) continue;
    const uint8_t* rec = static_cast<const uint8_t*>(in.record);
    const uint32_t param = Get32(rec + kStepParamOffset);
    // The step parameter may be something other than a hook record, so both it and the routine
    // read through it must be addresses in the plug-in's image before they are followed or called.
    if (param == 0 || !h.InImage(param)) continue;
    const uint32_t routine = Get32(reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(param)) + hook_offset);
    if (routine == 0 || !h.InImage(routine)) continue;
    uint8_t* manager = static_cast<uint8_t*>(const_cast<void*>(in.manager));
    const uint32_t model = Get32(manager + kManagerModelWord);
    const uint32_t shapes = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(st->ShapeData()));
    // The manager's own model word was saved above. It and the current manager are put back
    // straight after the call, so the next instance, perhaps of the same manager, starts from its
    // own values.
    std::memcpy(manager + kManagerModelWord, &shapes, 4);
    void* const current = h.data().current_ppp_manager;
    h.data().current_ppp_manager = manager;
    reinterpret_cast<void (*)(void*)>(static_cast<uintptr_t>(routine))(object);
    h.data().current_ppp_manager = current;
    std::memcpy(manager + kManagerModelWord, &model, 4);
    ++called;
  }
  return called;
}

const void* ShapeDrawObject(TestHost& h) {
  auto st = StateOf(&h);
  return st != nullptr ? st->DrawObject() : nullptr;
}

const void* ShapeData(TestHost& h) {
  auto st = StateOf(&h);
  return st != nullptr ? st->ShapeData() : nullptr;
}

}  // namespace host
