#pragma once
// What the archive targets and the seed writer register: every archivable class below the document model.
#include "PMArchivedClasses.h"
#include "YKChannelsArchivedClasses.h"

inline void registerEngineArchivedClasses() {
    YKChannelsRegisterArchivedClasses();
    PMRegisterArchivedClasses();
}
