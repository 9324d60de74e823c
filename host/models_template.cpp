// The host object of the data-only effect.
#include "host/test_host.h"

namespace host {

void InstallTemplateModels(TestHost& h) { (void)h; }

}  // namespace host
