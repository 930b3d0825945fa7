#pragma once
#include "NSObject.h"

#include <map>
#include <string>
#include <vector>

/// What an editing session edits: values by key, where null means "no value".
class RVKeyValueCoding {
public:
    virtual ~RVKeyValueCoding() = default;
    virtual NSObjectPtr valueForKey(const std::string& key) const = 0;
    virtual void setValueForKey(NSObjectPtr value, const std::string& key) = 0;
};

/// Lets an object go through any number of intermediate values and then either commits, so that the only
/// change made outside the session is one jump from each starting value to its final value (which the object
/// can register as a single undo step while `started()` is false), or cancels, putting the starting values
/// back. During a commit `shouldNotifyValueChangeForKey` answers false for the session's keys, so observers see
/// neither the jump back nor the jump forward.
///
/// Values are compared as the Foundation value classes define equality (numbers, strings, data and times by
/// value), other objects by identity.
class RVEditingSession {
public:
    RVEditingSession() = default;
    ~RVEditingSession();
    RVEditingSession(const RVEditingSession&) = delete;
    RVEditingSession& operator=(const RVEditingSession&) = delete;

    /// Snapshots the object's current value for each key (keys without a value are left out). The object is
    /// not owned and must outlive the session's use of it.
    void startEditingObject(RVKeyValueCoding* object, const std::vector<std::string>& keys);
    void commitEditing();
    void cancelEditing();
    bool shouldNotifyValueChangeForKey(const std::string& key) const;

    const std::map<std::string, NSObjectPtr>& values() const { return values_; }
    void setValues(std::map<std::string, NSObjectPtr> values) { values_ = std::move(values); }
    const std::vector<std::string>& keys() const { return keys_; }
    void setKeys(std::vector<std::string> keys) { keys_ = std::move(keys); }
    RVKeyValueCoding* object() const { return object_; }
    void setObject(RVKeyValueCoding* object) { object_ = object; }
    bool started() const { return started_; }
    void setStarted(bool started) { started_ = started; }
    bool commiting() const { return commiting_; }
    void setCommiting(bool commiting) { commiting_ = commiting; }

private:
    NSObjectPtr startingValue(const std::string& key) const;

    std::map<std::string, NSObjectPtr> values_;
    std::vector<std::string> keys_;
    RVKeyValueCoding* object_ = nullptr;
    bool started_ = false;
    bool commiting_ = false;
};

/// Equality of two values as the session uses it: both null, the same object, or equal Foundation values.
bool RVEditingSessionValuesEqual(const NSObjectPtr& a, const NSObjectPtr& b);
