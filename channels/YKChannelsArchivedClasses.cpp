/*
 * Fills the class registry with the channel classes under their archive names, after the base
 * library has registered its own.
 */
#include "YKChannelsArchivedClasses.h"

#include "NSObject.h"
#include "YKAlgebricChannel.h"
#include "YKAlgebricInterpreter.h"
#include "YKBaseArchivedClasses.h"
#include "YKChannelArray.h"
#include "YKChannelGroup.h"
#include "YKConstantChannel.h"
#include "YKKeyFramedChannel.h"

void YKChannelsRegisterArchivedClasses() {
    YKBaseRegisterArchivedClasses();
    // The number is the class version for sequential archives; the four classes registered below
    // without one take the default of registerClass.
    NSClassRegistry::registerClass<YKChannel>("YKChannel", 2);
    NSClassRegistry::registerClass<YKKeyFramedChannel>("YKKeyFramedChannel", 1);
    NSClassRegistry::registerClass<YKChannelArray>("YKChannelArray", 1);
    NSClassRegistry::registerClass<YKChannelGroup>("YKChannelGroup");
    NSClassRegistry::registerClass<YKConstantChannel>("YKConstantChannel");
    NSClassRegistry::registerClass<YKAlgebricChannel>("YKAlgebricChannel");
    NSClassRegistry::registerClass<YKAlgebricInterpreter>("YKAlgebricInterpreter");
}
