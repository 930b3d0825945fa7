#pragma once
#include "NSObject.h"

#include <memory>
#include <optional>
#include <string>

// Objects attached to any shared object under a text key, kept in a process-wide side table. Equal key texts
// reach the same attachment. Safe from any thread.
//
// The table holds its owners weakly: an owner's attachments are not found any more once the owner is gone,
// and are released the next time the table tidies up (on a later attach).

/// Attaches `object` to `owner` under `key`, keeping it alive; null removes the attachment.
void yk_setStrongAssociatedObject(const std::shared_ptr<const void>& owner, NSObjectPtr object,
                                  const std::string& key);
/// Attaches without keeping alive: the attachment reads as null once the object is gone.
void yk_setWeakAssociatedObject(const std::shared_ptr<const void>& owner, const NSObjectPtr& object,
                                const std::string& key);
void yk_unsetAssociatedObjectForKey(const std::shared_ptr<const void>& owner, const std::string& key);
/// The attached object, null when nothing (or a weakly attached object that is gone) is there.
NSObjectPtr yk_associatedObjectForKey(const std::shared_ptr<const void>& owner, const std::string& key);

/// The identifier an interface file gave the object, kept as the attachment "yk_xib_id".
std::optional<std::string> yk_xib_id(const std::shared_ptr<const void>& owner);
void setYk_xib_id(const std::shared_ptr<const void>& owner, const std::optional<std::string>& identifier);
