#include "NSData.h"

#include "NSCoder.h"

// A keyed archive stores data inline; these are the dictionary form that archives of mutable data use.
void NSData::encodeWithCoder(NSCoder& coder) const { coder.encodeBytes(bytes_, "NS.data"); }

void NSData::initWithCoder(NSCoder& coder) { bytes_ = coder.decodeBytes("NS.data"); }
