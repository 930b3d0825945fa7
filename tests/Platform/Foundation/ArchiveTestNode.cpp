/*
 * Puts the test node class in the registry under its archived name.
 */
#include "ArchiveTestNode.h"

void registerArchiveTestNode() { NSClassRegistry::registerClass<ArchiveTestNode>("ArchiveTestNode"); }
