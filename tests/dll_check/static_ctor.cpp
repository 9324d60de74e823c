#include "common.h"
int Compute();
int computed = Compute();  // needs a static constructor
int Compute() { return computed + 1; }
