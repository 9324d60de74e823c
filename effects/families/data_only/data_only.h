// The data-only effect: plug-ins without effect code of their own. The start
// routine asks the host to create its template object from the package's
// program item and hands it the 32-word overlay table; from then on the host
// runs the object's phases through the calculation, draw and third-pass
// routines and calls the nine object routines of words 16 to 24 whenever its
// template program binds a program set or attaches, steps or releases an
// instance. The plug-in supplies its resources, its binding tables, one
// manager, 64 instance records and this glue.
//
// A plug-in of the family defines its tables, its info block and its item
// counts and then writes one DATA_ONLY_EFFECT line (see the end of this file).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "frame/frame.h"
#include "frame/info_block.h"
#include "frame/overlay.h"
#include "frame/ppp_table.h"
#include "frame/program_set.h"
#include "frame/resource_package.h"
#include "frame/service_arrays.h"
#include "frame/template_object.h"

// How a plug-in's start and end differ from the family's standard.
enum class AltPackageTest : uint8_t {
  SineTableWord,  // flag record mode and bit 0x10 of the SineTable word; package HostBlock word 5
  ModeRecord,     // flag record mode and bit 0x10 of the mode record; package at mode record 0xa8
};
enum class ExtraBlockAt : uint8_t { None, AfterPrepare, AfterItem };

struct DataOnlyVariant {
  uint32_t work_size = 1024000;
  bool clear_work = false;  // clear the work area after allocating it
  AltPackageTest alt_package_test = AltPackageTest::SineTableWord;
  ExtraBlockAt extra_block_at = ExtraBlockAt::None;
  bool attach = false;      // start enters TemplateObjectAttach, end TemplateObjectDetach
  int32_t bind_flag = 0;    // flag passed to ProgramSetBind
};

inline constexpr DataOnlyVariant kDataOnlyStandard{};

// What the family's routines need of the plug-in; every plug-in defines one.
struct DataOnlyPlugin {
  DataOnlyVariant variant;
  void* package;                   // the plug-in's own resource package
  PppEntry* const* table_list;     // one table per kind-8 item, in item order
  uint32_t table_count;
  const void* extra_block;         // handed to PackageSetExtraBlock where the variant says so
  const void* overlay_table;       // the plug-in's 32-word overlay table
};
extern "C" const DataOnlyPlugin DataOnlyThisPlugin;

// The family's routines.
int TemplateStart(EffectHandle arg);
int TemplateEnd();
int TemplateCalc();
int TemplateDraw();
int TemplateBindProgram(TemplateElement* element);
int TemplateAttachInstance(TemplateElement* element);
int TemplateStepInstance(TemplateElement* element);
void TemplateSaveReleaseAll();
void TemplateReleaseAll();
void TemplateReleaseIfDone(TemplateElement* element);
int TemplateClearProgramSlots(void* package);
void TemplateRestoreSaved();
void TemplateManagerInit(TemplateElement* element);
void TemplatePass3();

// Word 25: an object routine (element, base, key, index) -> value.
using TemplatePartRoutine = uint32_t (*)(TemplateElement*, uint32_t, uint32_t, int32_t);

// The empty stub under the type of word 25.
#if defined(_WIN32)
#define DATA_ONLY_STUB_SYMBOL "_StubEmpty"
#else
#define DATA_ONLY_STUB_SYMBOL "StubEmpty"
#endif
extern "C" uint32_t StubEmptyPartRoutine(TemplateElement*, uint32_t, uint32_t, int32_t) __asm__(
    DATA_ONLY_STUB_SYMBOL);

// The 32-word overlay table of the data-only effect: the standard 16 words,
// then the words the host object calls or reads.
struct DataOnlyOverlayTable {
  EffectOverlayTable head;                                      // 0x00 words 0 to 15
  int (*BindProgram)(TemplateElement*);              // 0x40 word 16
  int (*AttachInstance)(TemplateElement*);           // 0x44 word 17
  int (*StepInstance)(TemplateElement*);             // 0x48 word 18
  void (*SaveReleaseAll)();                                     // 0x4c word 19
  void (*ReleaseAll)();                                         // 0x50 word 20
  void (*ReleaseIfDone)(TemplateElement*);           // 0x54 word 21
  int (*ClearProgramSlots)(void*);                              // 0x58 word 22
  void (*RestoreSaved)();                                       // 0x5c word 23
  void (*ManagerInit)(TemplateElement*);             // 0x60 word 24
  TemplatePartRoutine PartRoutine;                              // 0x64 word 25
  uint32_t Reserved[3];                                         // 0x68 words 26 to 28, 0
  void (*Pass3)();                                              // 0x74 word 29
  OverlayRoutine* ServiceB;                                     // 0x78 word 30
  OverlayRoutine* ServiceA;                                     // 0x7c word 31
};
static_assert(sizeof(DataOnlyOverlayTable) == 128);
static_assert(__builtin_offsetof(DataOnlyOverlayTable, BindProgram) == 0x40);
static_assert(__builtin_offsetof(DataOnlyOverlayTable, ManagerInit) == 0x60);
static_assert(__builtin_offsetof(DataOnlyOverlayTable, PartRoutine) == 0x64);
static_assert(__builtin_offsetof(DataOnlyOverlayTable, Reserved) == 0x68);
static_assert(__builtin_offsetof(DataOnlyOverlayTable, Pass3) == 0x74);
static_assert(__builtin_offsetof(DataOnlyOverlayTable, ServiceB) == 0x78);
static_assert(__builtin_offsetof(DataOnlyOverlayTable, ServiceA) == 0x7c);

constexpr DataOnlyOverlayTable MakeDataOnlyOverlayTable(OverlayGroup group, const void* info_block,
                                                        TemplatePartRoutine part = &StubEmptyPartRoutine) {
  DataOnlyOverlayTable t{};
  t.head = MakeOverlayTable(group,
                            {.start = &TemplateStart, .end = &TemplateEnd, .calc = &TemplateCalc,
                             .draw = &TemplateDraw},
                            info_block);
  t.BindProgram = &TemplateBindProgram;
  t.AttachInstance = &TemplateAttachInstance;
  t.StepInstance = &TemplateStepInstance;
  t.SaveReleaseAll = &TemplateSaveReleaseAll;
  t.ReleaseAll = &TemplateReleaseAll;
  t.ReleaseIfDone = &TemplateReleaseIfDone;
  t.ClearProgramSlots = &TemplateClearProgramSlots;
  t.RestoreSaved = &TemplateRestoreSaved;
  t.ManagerInit = &TemplateManagerInit;
  t.PartRoutine = part;
  t.Pass3 = &TemplatePass3;
  t.ServiceB = ServiceArrayB;
  t.ServiceA = ServiceArrayA;
  return t;
}

// Programs per set in the description the package carries: between 4 and 8,
// fixed by the size of the set's table.
constexpr uint32_t DataOnlyProgramsOf(uint32_t names) { return 4 + names % 5; }

namespace data_only_detail {

// The table list sits directly before the package: the list's last word is
// followed by the package's first.
template <uint32_t Tables, uint32_t PackageBytes>
struct alignas(16) ListAndPackage {
  static_assert(Tables >= 1 && Tables <= 3);
  uint32_t pad[4 - Tables];
  PppEntry* list[Tables];
  ResourcePackageImage<PackageBytes> package;
};

template <size_t N0, size_t N1 = 0>
struct Tables {
  PppTableImage<N0> t0;
  PppTableImage<N1> t1;
};
template <size_t N0>
struct Tables<N0, 0> {
  PppTableImage<N0> t0;
};

}  // namespace data_only_detail

// Defines the plug-in's tables (writable copies of the constant tables
// given), its table list and package with the description of its program
// sets, its overlay table and the record the family reads:
//   DATA_ONLY_EFFECT(variant, items, overlay table, extra block, table)
//   DATA_ONLY_EFFECT2(variant, items, overlay table, extra block, table 0, table 1)
// `items` are the package's counts of every kind but 8 (one kind-8 item per
// table); `variant` is a named DataOnlyVariant.
#define DATA_ONLY_COUNT(a) (sizeof(a.entry) / sizeof(PppEntry))
#define DATA_ONLY_PLAN(a) program_set::PlanOf(a, DataOnlyProgramsOf(DATA_ONLY_COUNT(a)))
#define DATA_ONLY_LIST_1 {DataOnlyTables.t0.entry}
#define DATA_ONLY_LIST_2 {DataOnlyTables.t0.entry, DataOnlyTables.t1.entry}

#define DATA_ONLY_RESOURCES(variant, items, overlay, extra, count, LIST)                                   \
  namespace {                                                                                            \
  constexpr PackageComposition kDataOnlyItems = program_set::WithProgramSets(items, kDataOnlyPlans, count); \
  constinit data_only_detail::ListAndPackage<count, PackageSize(kDataOnlyItems)> DataOnlyResources = {     \
      {}, LIST, program_set::BuildPackage<PackageSize(kDataOnlyItems)>(kDataOnlyItems, kDataOnlyPlans, count)}; \
  }                                                                                                      \
  extern "C" {                                                                                           \
  constinit DataOnlyOverlayTable EffectOverlay = (overlay);                                              \
  constinit const DataOnlyPlugin DataOnlyThisPlugin = {                                                  \
      variant, &DataOnlyResources.package, DataOnlyResources.list, count, extra, &EffectOverlay};        \
  }

#define DATA_ONLY_EFFECT(variant, items, overlay, extra, table)                              \
  namespace {                                                                              \
  constinit data_only_detail::Tables<DATA_ONLY_COUNT(table)> DataOnlyTables = {table};     \
  constexpr program_set::Plan kDataOnlyPlans[] = {DATA_ONLY_PLAN(table)};                  \
  }                                                                                        \
  DATA_ONLY_RESOURCES(variant, items, overlay, extra, 1, DATA_ONLY_LIST_1)

#define DATA_ONLY_EFFECT2(variant, items, overlay, extra, table0, table1)                                   \
  namespace {                                                                                             \
  constinit data_only_detail::Tables<DATA_ONLY_COUNT(table0), DATA_ONLY_COUNT(table1)> DataOnlyTables = {   \
      table0, table1};                                                                                    \
  constexpr program_set::Plan kDataOnlyPlans[] = {DATA_ONLY_PLAN(table0), DATA_ONLY_PLAN(table1)};        \
  }                                                                                                       \
  DATA_ONLY_RESOURCES(variant, items, overlay, extra, 2, DATA_ONLY_LIST_2)
