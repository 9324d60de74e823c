/*
 * Defines two fixed tables of host forwarders, constant-initialised so that they are filled before
 * any code runs.
 */
#include "frame/service_arrays.h"

#include "frame/forwarders.h"

extern "C" {
// The leading nulls keep each forwarder at the index in its name: HostFwd_ServiceArrayAEntry2 sits
// at index 2.
constinit OverlayRoutine ServiceArrayA[14] = {
    nullptr,
    nullptr,
    &HostFwd_ServiceArrayAEntry2,
    &HostFwd_ServiceArrayAEntry3,
    &HostFwd_ServiceArrayAEntry4,
    &HostFwd_ServiceArrayAEntry5,
    &HostFwd_ServiceArrayAEntry6,
    &HostFwd_ServiceArrayAEntry7,
    &HostFwd_ServiceArrayAEntry8,
    &HostFwd_ServiceArrayAEntry9,
    &HostFwd_ServiceArrayAEntry10,
    &HostFwd_ServiceArrayAEntry11,
    &HostFwd_ServiceArrayAEntry12,
    &HostFwd_ServiceArrayAEntry13,
};
constinit OverlayRoutine ServiceArrayB[3] = {
    nullptr,
    &HostFwd_ServiceArrayBEntry1,
    &HostFwd_ServiceArrayBEntry2,
};
}
