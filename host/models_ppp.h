// The particle-program side of the test host (models_ppp.cpp): host records
// at stable addresses, handles, program sets, managers and instances. Other
// models and the tests reach the state through these routines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/test_host.h"

namespace host {

// Host memory that lies at the same addresses in every run of the same
// plug-in (handles and host addresses appear in traces as numbers), zeroed,
// 16-byte aligned, named for traces, kept as long as the host.
void* HostRecord(TestHost& h, size_t size, const std::string& name);
bool IsHostRecord(TestHost& h, uintptr_t address);

// Handles: HandleFromAddress's value for an address, and HandleResolve's
// address for a handle (null for 0 and for values that are no handle).
uint32_t HostHandle(TestHost& h, const void* address);
void* HostResolve(TestHost& h, uint32_t handle);

// Makes the host's program-set record for kind-8 item `index` of a package
// being prepared, from the description its host data carries or, without
// one, a set of World::ppp_programs programs that name nothing. A null
// package makes a set that belongs to no package. ResourcePackagePrepare
// calls it once per kind-8 slot.
void* PppMakeProgramSet(TestHost& h, const uint8_t* package, int index);

struct PppSetInfo {
  const void* record = nullptr;
  int item = -1;                                // kind-8 index in its package, -1 for none
  std::vector<std::string> names;               // particle programs the set uses
  std::vector<std::vector<std::string>> steps;  // per program, the names of its steps
  std::vector<int> lifetimes;                   // per program, steps until it ends (kPppNever)
  std::vector<const void*> programs;            // program addresses, in list order
  int binds = 0;
  int bind_flag = -1;
  const void* table = nullptr;                  // the table of the last bind
};
const PppSetInfo* PppFindSet(TestHost& h, const void* record);
const PppSetInfo* PppSetOfProgram(TestHost& h, const void* program, int* index = nullptr);

struct PppManagerInfo {
  const void* manager = nullptr;
  const void* set = nullptr;
  const void* buffer = nullptr;
  int32_t size = 0;
  int32_t mode = 0;
  int inits = 0;
};
const PppManagerInfo* PppFindManager(TestHost& h, const void* manager);

struct PppInstanceInfo {
  const void* record = nullptr;
  const void* program = nullptr;
  const void* manager = nullptr;
  int set_item = -1, program_index = -1;
  int mode = 0;
  int steps = 0, lifetime = 0;
  int start_frame = 0, release_frame = -1;
  bool live = true;
};
// Every instance started, in start order (a record started again has one entry per start).
const std::vector<PppInstanceInfo>& PppInstances(TestHost& h);
// The instance a record holds now, or null.
const PppInstanceInfo* PppLiveInstance(TestHost& h, const void* record);
// End check: one line per instance that was never released.
std::vector<std::string> PppEndCheck(TestHost& h);

// Where a forwarder of the plug-in jumps: its host-table offset, or -1 when
// the code at `address` is no forwarder.
int64_t ForwarderTarget(TestHost& h, const void* address);

}  // namespace host
