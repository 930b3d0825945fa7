/*
 * Ties class names to C++ types in NSClassRegistry. The strings are the lookup names, so renaming
 * a C++ type should leave its string alone or archives using the old name no longer match.
 */
#include "YKBaseArchivedClasses.h"

#include "NSObject.h"
#include "YKFileAlias.h"
#include "YKResource.h"
#include "YKTime.h"
#include "YKTimeRange.h"
#include "YKTimebase.h"
#include "YKTimedBoolean.h"

void YKBaseRegisterArchivedClasses() {
    NSClassRegistry::registerClass<YKTime>("YKTime");
    NSClassRegistry::registerClass<YKTimeRange>("YKTimeRange");
    NSClassRegistry::registerClass<YKTimebase>("YKTimebase");
    NSClassRegistry::registerClass<YKTimedBoolean>("YKTimedBoolean");
    NSClassRegistry::registerClass<YKResource>("YKResource");
    NSClassRegistry::registerClass<YKFileAlias>("YKFileAlias");
}
