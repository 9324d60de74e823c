// The data-only effect's host object (models_template.cpp): what the driver
// asks of it. Once a plug-in has had the host create its template object,
// the object decides when the effect is over; the plug-in never reports it.
#pragma once

#include <string>
#include <vector>

#include "host/test_host.h"

namespace host {

// True once TemplateObjectCreate has been called.
bool TemplateObjectCreated(TestHost& h);
// True once every element of the template program is done and the object's
// closing operations have run.
bool TemplateEffectOver(TestHost& h);
// The object's own work after the frame's overlay calls: the third pass
// through the overlay table the plug-in handed it (`table` is the table the
// plug-in exports, to check it against the one it handed over).
void TemplateFrameEnd(TestHost& h, const void* table);
// End check: one line per thing the object was left holding.
std::vector<std::string> TemplateEndCheck(TestHost& h);

// What the object saw, for tests.
struct TemplateStats {
  int phases[3] = {};        // TemplateObjectRunPhase calls by phase
  int draws = 0, prepares = 0, packet_errors = 0, attaches = 0, detaches = 0;
  int elements = 0, elements_done = 0, elements_refused = 0, elements_replaced = 0, elements_killed = 0;
  int finale_ops = 0;
  int clear_result = -1;     // what word 22 returned
  int over_frame = -1;
};
const TemplateStats& TemplateObjectStats(TestHost& h);
// The element records the object passes to the plug-in, in plan order.
std::vector<void*> TemplateElements(TestHost& h);
// The package the object was created with.
const void* TemplateObjectPackage(TestHost& h);

}  // namespace host
