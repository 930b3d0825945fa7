#include "YKDebug.h"

void YKDebugInitialize(int /*argc*/, char** /*argv*/) {}
