// The host's task service that step-chain effects run on.
#include "host/test_host.h"

namespace host {

void InstallTaskModels(TestHost& h) { (void)h; }

}  // namespace host
