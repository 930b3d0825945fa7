#pragma once
#include <memory>

/// `object` as a shared_ptr that keeps it alive, for undo actions: an action waiting on the undo stack holds
/// the object it edits, as the undo manager's closures must. An object not held by a shared_ptr (a test's stack
/// object, say) gets a handle that does not own it.
template <class T> std::shared_ptr<T> VLRetained(T* object) {
    if (auto strong = object->weak_from_this().lock())
        return std::static_pointer_cast<T>(strong);
    return std::shared_ptr<T>(object, [](T*) {});
}
