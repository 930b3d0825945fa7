// Test programs read archives without the program's start-up: register the archivable classes as it does.
#include "VLModelArchivedClasses.h"

static const bool registered = (VLModelRegisterArchivedClasses(), true);
