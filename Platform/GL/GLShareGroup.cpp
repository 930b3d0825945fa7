/*
 * Keeps a mutex-guarded list of context pointers in joining order, so the oldest remaining member
 * is the one offered for sharing.
 */
#include "GLShareGroup.h"
#include <algorithm>

GLContext* GLShareGroup::anyMember() const {
    std::lock_guard lock(mutex_);
    return members_.empty() ? nullptr : members_.front();
}

std::size_t GLShareGroup::memberCount() const {
    std::lock_guard lock(mutex_);
    return members_.size();
}

void GLShareGroup::add(GLContext* context) {
    std::lock_guard lock(mutex_);
    members_.push_back(context);
}

void GLShareGroup::remove(GLContext* context) {
    std::lock_guard lock(mutex_);
    // A pointer that is not in the list changes nothing.
    members_.erase(std::remove(members_.begin(), members_.end(), context), members_.end());
}
