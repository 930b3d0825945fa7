/*
 * Keeps a shared list of registrations and calls the block of each one that matches a posted
 * notification. A token and the list share ownership of a registration, while the registration
 * points back to the list only weakly. Adding, removing and matching hold the list's mutex; blocks
 * run after it is released.
 */
#include "NSNotificationCenter.h"

#include "NSException.h"

#include <atomic>
#include <mutex>
#include <vector>

struct NSNotificationObserverToken::Registration {
    std::string name;
    const void* object;
    NSNotificationCenter::Block block;
    // Atomic because posting reads it after releasing the mutex, possibly while another thread
    // resets the token.
    std::atomic<bool> active{true};
    // Weak, since a strong pointer would form a cycle with the list and keep both alive after the
    // centre is gone.
    std::weak_ptr<NSNotificationCenter::Observers> observers;
};

struct NSNotificationCenter::Observers {
    std::mutex mutex;
    std::vector<std::shared_ptr<NSNotificationObserverToken::Registration>> registrations;

    void remove(const NSNotificationObserverToken::Registration* registration) {
        std::lock_guard lock(mutex);
        // Compares addresses, so two registrations with the same name and object are removed
        // independently.
        std::erase_if(registrations, [registration](const auto& entry) { return entry.get() == registration; });
    }
};

NSNotificationObserverToken& NSNotificationObserverToken::operator=(NSNotificationObserverToken&& other) noexcept {
    if (this != &other) {
        // Unregisters the observer held so far before taking over the other one. Without the
        // self-move check above, this would drop the very registration being moved.
        reset();
        registration_ = std::move(other.registration_);
    }
    return *this;
}

void NSNotificationObserverToken::reset() {
    if (!registration_)
        return;
    // Cleared before removal, because a post under way may already have this registration in its
    // snapshot, where removing it from the list has no effect.
    registration_->active = false;
    if (auto observers = registration_->observers.lock())
        observers->remove(registration_.get());
    // Released only after the list's mutex is free. Until then this reference keeps the block from
    // being destroyed under the lock, where a captured token's own reset would lock the same mutex
    // again.
    registration_.reset();
}

NSNotificationCenter::NSNotificationCenter() : observers_(std::make_shared<Observers>()) {}

NSNotificationCenter::~NSNotificationCenter() = default;

NSNotificationCenter& NSNotificationCenter::defaultCenter() {
    // Never destroyed, so tokens held by objects that die during exit still find it (or find it harmless).
    static auto* center = new NSNotificationCenter;
    return *center;
}

NSNotificationObserverToken NSNotificationCenter::addObserverForName(const std::string& name, const void* object,
                                                                     Block block) {
    YK_PARAMETER_ASSERT(block != nullptr);
    auto registration = std::make_shared<NSNotificationObserverToken::Registration>();
    registration->name = name;
    registration->object = object;
    registration->block = std::move(block);
    registration->observers = observers_;
    {
        std::lock_guard lock(observers_->mutex);
        observers_->registrations.push_back(registration);
    }
    return NSNotificationObserverToken(std::move(registration));
}

void NSNotificationCenter::postNotification(const NSNotification& notification) {
    // Deliver from a snapshot without holding the lock: an observer may post, register or unregister.
    std::vector<std::shared_ptr<NSNotificationObserverToken::Registration>> matching;
    {
        std::lock_guard lock(observers_->mutex);
        for (const auto& registration : observers_->registrations) {
            // An empty registered name passes every notification on to the object test.
            if (!registration->name.empty() && registration->name != notification.name)
                continue;
            // A notification posted with a null object reaches only observers registered with a
            // null object.
            if (registration->object != nullptr && registration->object != notification.object)
                continue;
            // The shared reference keeps the block alive while it runs, even if it resets its own
            // token.
            matching.push_back(registration);
        }
    }
    for (const auto& registration : matching) {
        // An observer removed by an earlier one during this post must not hear it any more.
        if (registration->active)
            registration->block(notification);
    }
}

void NSNotificationCenter::postNotificationName(const std::string& name, const void* object,
                                                NSNotificationUserInfo userInfo) {
    postNotification(NSNotification{name, object, std::move(userInfo)});
}
