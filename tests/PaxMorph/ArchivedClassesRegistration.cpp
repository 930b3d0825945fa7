// Test programs read archives without the program's start-up: register the archivable classes as it does.
#include "PMArchivedClasses.h"

static const bool registered = (PMRegisterArchivedClasses(), true);
