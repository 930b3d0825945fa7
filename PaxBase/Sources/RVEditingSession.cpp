/*
 * Records an object's values for a set of keys, then on commit replays the whole edit as one
 * change, or on cancel puts the old values back. startEditingObject fills values_, which
 * commitEditing and cancelEditing read through startingValue. Both then drop the keys and the
 * object, so the next session needs a new start. The flags started_ and commiting_ tell the edited
 * object which phase is running.
 */
#include "RVEditingSession.h"

#include "NSData.h"
#include "NSNumber.h"
#include "NSString.h"
#include "YKTime.h"

#include <algorithm>

bool RVEditingSessionValuesEqual(const NSObjectPtr& a, const NSObjectPtr& b) {
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    if (auto x = std::dynamic_pointer_cast<NSNumber>(a), y = std::dynamic_pointer_cast<NSNumber>(b); x && y)
        return x->isEqualToNumber(*y);
    if (auto x = std::dynamic_pointer_cast<NSString>(a), y = std::dynamic_pointer_cast<NSString>(b); x && y)
        return x->value() == y->value();
    if (auto x = std::dynamic_pointer_cast<NSData>(a), y = std::dynamic_pointer_cast<NSData>(b); x && y)
        return x->bytes() == y->bytes();
    if (auto x = std::dynamic_pointer_cast<YKTime>(a))
        return x->isEqual(b.get());
    return false;
}

RVEditingSession::~RVEditingSession() {
    values_.clear();
    keys_.clear();
    object_ = nullptr;
}

NSObjectPtr RVEditingSession::startingValue(const std::string& key) const {
    auto found = values_.find(key);
    return found == values_.end() ? nullptr : found->second;
}

void RVEditingSession::startEditingObject(RVKeyValueCoding* object, const std::vector<std::string>& keys) {
    keys_ = keys;
    started_ = true;
    object_ = object;
    values_.clear();
    if (!object_)
        return;
    for (const std::string& key : keys_)
        if (NSObjectPtr value = object_->valueForKey(key))
            values_[key] = value;
}

// With a starting value of 1 and edits ending at 5, the first loop saves 5 and writes 1, and the
// second writes 5, so the last change is the single jump from 1 to 5.
void RVEditingSession::commitEditing() {
    commiting_ = true;
    std::map<std::string, NSObjectPtr> edited;
    if (object_) {
        for (const std::string& key : keys_) {
            if (NSObjectPtr value = object_->valueForKey(key))
                edited[key] = value;
            object_->setValueForKey(startingValue(key), key);
        }
    }
    // Cleared between the loops, so that started() is still true during the jump back and false
    // during the jump forward.
    started_ = false;
    if (object_) {
        for (const std::string& key : keys_) {
            auto found = edited.find(key);
            NSObjectPtr value = found == edited.end() ? nullptr : found->second;
            if (!RVEditingSessionValuesEqual(value, object_->valueForKey(key)))
                object_->setValueForKey(value, key);
        }
    }
    keys_.clear();
    commiting_ = false;
    object_ = nullptr;
}

void RVEditingSession::cancelEditing() {
    // Every key goes back to where it started, also one that had no value then and has one now.
    if (object_) {
        for (const std::string& key : keys_) {
            NSObjectPtr start = startingValue(key);
            if (!RVEditingSessionValuesEqual(start, object_->valueForKey(key)))
                object_->setValueForKey(start, key);
        }
    }
    // Cleared after the loop, so the object still sees started() as true while its values are put
    // back.
    started_ = false;
    keys_.clear();
    object_ = nullptr;
}

bool RVEditingSession::shouldNotifyValueChangeForKey(const std::string& key) const {
    return !(commiting_ && std::find(keys_.begin(), keys_.end(), key) != keys_.end());
}
