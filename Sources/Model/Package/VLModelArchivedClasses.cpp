/*
 * Ties archive names to the C++ types made for them, running the channels' and PM registrations
 * before the model's own.
 */
#include "VLModelArchivedClasses.h"

#include "NSObject.h"
#include "PMArchivedClasses.h"
#include "VLCurve.h"
#include "VLLayer.h"
#include "VLMorphTarget.h"
#include "VLMorphTransition.h"
#include "VLPoint.h"
#include "VLPointStack.h"
#include "VLSmartPoint.h"
#include "VLStack.h"
#include "YKChannelsArchivedClasses.h"

void VLModelRegisterArchivedClasses() {
    YKChannelsRegisterArchivedClasses();
    PMRegisterArchivedClasses();
    // The strings are separate from the C++ identifiers: a renamed type must keep its string for
    // documents already saved.
    NSClassRegistry::registerClass<VLCurve>("VLCurve", 4);
    // Built by a factory, since its constructor takes the `ForDecoding` tag.
    NSClassRegistry::registerClass("VLLayer", [] { return std::make_shared<VLLayer>(VLLayer::ForDecoding{}); });
    NSClassRegistry::registerClass<VLMorphTarget>("VLMorphTarget", 1);
    NSClassRegistry::registerClass<VLMorphTransition>("VLMorphTransition");
    NSClassRegistry::registerClass<VLPoint>("VLPoint");
    NSClassRegistry::registerClass<VLPointStack>("VLPointStack");
    NSClassRegistry::registerClass<VLSmartPoint>("VLSmartPoint");
    NSClassRegistry::registerClass<VLStack>("VLStack");
}
