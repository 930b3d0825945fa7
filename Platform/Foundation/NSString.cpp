#include "NSString.h"

#include "NSCoder.h"

// A keyed archive stores strings inline; these are the dictionary form that archives of mutable strings use.
void NSString::encodeWithCoder(NSCoder& coder) const { coder.encodeString(value_, "NS.string"); }

void NSString::initWithCoder(NSCoder& coder) { value_ = coder.decodeString("NS.string"); }
