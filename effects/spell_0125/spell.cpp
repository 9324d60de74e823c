// Effect 0125: a data-only effect, played by the host's template object from the program item of
// its package. Its work area is 6 MiB and cleared; its start takes the alternative package from the host's mode
// record; overlay word 25 is its own part-address routine.
#include "effects/families/data_only/data_only.h"
#include "frame/wrappers.h"

namespace {

constexpr auto kPrograms =
    MakePppTable(ppp::pppAccele, ppp::pppAngAccele, ppp::pppSclAccele, ppp::pppColAccele, ppp::pppKeGrvEff,
                 ppp::pppMove, ppp::pppSclMove, ppp::pppColMove, ppp::pppPoint, ppp::pppAngle, ppp::pppScale,
                 ppp::pppColor, ppp::pppRandFV, ppp::pppRandIV, ppp::pppSRandFV, ppp::pppSRandDownFV, ppp::pppSMatrix,
                 ppp::pppMatrixXYZ, ppp::pppMatrixScl, ppp::pppParMatrix, ppp::pppDrawMatrix, ppp::pppDrawMatrixFront,
                 ppp::pppKeZCrctShp, ppp::pppDrawMdl, ppp::pppDrawMdlTs, ppp::pppDrawMdlTs3, ppp::pppDrawShape,
                 ppp::pppKeMdlDtt, ppp::pppKeShpTail2, ppp::pppKeShpTail2X, ppp::pppKeShpDtt, ppp::pppVertexAp,
                 ppp::pppVertexApLc, ppp::pppKeBornRnd2, ppp::pppKeBornRnd5, ppp::pppKeBornRnd6, ppp::pppKeLnsFls);

constexpr InfoBlockDesc kInfo{.number = {'0', '1', '2', '5'},
                              .count_a = 7,
                              .count_b = 2,
                              .count_c = 5,
                              .count_d = 7,
                              .count_e = 9,
                              .stream_length = 96,
                              .area4_size = 228,
                              .area6_size = 656,
                              .closing_size = 428,
                              .marker = 0xffffffff};
EFFECT_INFO_BLOCK(InfoBlock, kInfo);

constexpr PackageComposition kItems = PackageCounts({{1, 1}, {2, 1}, {3, 1}, {6, 4}});
constexpr DataOnlyVariant kVariant{
    .work_size = 0x600000, .clear_work = true, .alt_package_test = AltPackageTest::ModeRecord};

// Part-address records: a key, an object index and 13 offsets; 0 skips an
// offset (0xffff does not). The walk stops at the record whose key is 0xffff.
struct PartOffsetRecord {
  uint16_t key;
  uint16_t index;
  uint16_t offset[13];
  uint16_t pad;
};
static_assert(sizeof(PartOffsetRecord) == 32);
constexpr uint16_t kEndKey = 0xffff;
constexpr PartOffsetRecord PartRecord(uint16_t index) {
  return {0, index, {0x40, 0xffff, 0xffff, 0x50, 0xffff, 0xffff, 0x60, 0xffff, 0xffff, 0x70, 0xffff, 0xffff, 0x78}, 0};
}
constinit const PartOffsetRecord PartOffsetTable[] = {
    PartRecord(5),
    PartRecord(4),
    PartRecord(3),
    {kEndKey, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
};

using PartCallback = uint32_t (*)(uint32_t base, const PartOffsetRecord* record);
constexpr int kPartCallbacks = 10;
constinit PartCallback PartCallbackTable[kPartCallbacks] = {};

// Writes the part addresses of one record into the host's part-address
// record: word 2 + k = base + 0xa0 + offset k, for every offset that is not 0.
uint32_t PartAddressCallback(uint32_t base, const PartOffsetRecord* record) {
  uint32_t* words = reinterpret_cast<uint32_t*>(PartAddressRecord);
  uint32_t last = 0;
  for (int k = 0; k < 13; ++k) {
    if (record->offset[k] == 0) {
      last = 0;
      continue;
    }
    last = base + 0xa0 + record->offset[k];
    words[2 + k] = last;
  }
  return last;
}

// Overlay word 25: arms the part-address callback for one object of the
// host's template and has the host run the particle callbacks.
uint32_t op_part_a_set(TemplateElement* element, uint32_t base, uint32_t key, int32_t index) {
  DebugPrint("Entering function op_part_a_set in spell 0124. obj=%d \n", index);
  for (PartCallback& c : PartCallbackTable) c = nullptr;
  const PartOffsetRecord* record = PartOffsetTable;
  for (; record->key != kEndKey; ++record) {
    if (record->key != key || record->index != index) continue;
    // The object index comes from the host; the table has ten entries.
    if (index >= 0 && index < kPartCallbacks) PartCallbackTable[index] = &PartAddressCallback;
    DebugPrint("Found callback in op_part_a_set() spell 0124.\n");
    break;
  }
  element->partAddress = HostTableRef->words[hostdef::PartAddressRecord / 4];
  *reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(element->partAddress)) = base;
  Host::PppRunParticleCallbacks(reinterpret_cast<void*>(static_cast<uintptr_t>(base)), PartCallbackTable, record);
  return element->partAddress;
}

}  // namespace

DATA_ONLY_EFFECT(kVariant, kItems, MakeDataOnlyOverlayTable(OverlayGroup::G2, &InfoBlock, &op_part_a_set), nullptr,
                 kPrograms);
