// Program sets, their binding, managers and particle-program instances.
#include "host/test_host.h"

namespace host {

void InstallPppModels(TestHost& h) { (void)h; }

}  // namespace host
