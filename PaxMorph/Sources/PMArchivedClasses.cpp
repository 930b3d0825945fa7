/*
 * Registers the morph engine's three archivable classes by name, after the base library's own
 * registration, which this calls first.
 */
#include "PMArchivedClasses.h"

#include "NSObject.h"
#include "PMMorpher.h"
#include "PMMovieTexture.h"
#include "PMTexture.h"
#include "YKBaseArchivedClasses.h"

void PMRegisterArchivedClasses() {
    YKBaseRegisterArchivedClasses();
    NSClassRegistry::registerClass<PMTexture>("PMTexture");
    NSClassRegistry::registerClass<PMMorpher>("PMMorpher");
    NSClassRegistry::registerClass<PMMovieTexture>("PMMovieTexture");
}
