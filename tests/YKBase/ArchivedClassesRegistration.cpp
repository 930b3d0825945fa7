// Test programs read archives without the program's start-up: register the archivable classes as it does.
#include "YKBaseArchivedClasses.h"

static const bool registered = (YKBaseRegisterArchivedClasses(), true);
