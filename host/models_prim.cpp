// The primitive cache, draw handles and scratch buffers, and screen projection.
#include "host/test_host.h"

namespace host {

void InstallPrimModels(TestHost& h) { (void)h; }

}  // namespace host
