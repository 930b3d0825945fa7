#pragma once
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>

/// Extra values carried by a notification, by key.
using NSNotificationUserInfo = std::map<std::string, std::any>;

/// A posted notification: its name, the object that posted it (an address used only for identity, may be null)
/// and its user info.
struct NSNotification {
    std::string name;
    const void* object = nullptr;
    NSNotificationUserInfo userInfo;
};

/// Keeps an observer registered for as long as it lives; destroying or resetting it unregisters the observer.
/// A token may outlive its centre (it then does nothing).
class NSNotificationObserverToken {
public:
    NSNotificationObserverToken() = default;
    NSNotificationObserverToken(NSNotificationObserverToken&&) noexcept = default;
    NSNotificationObserverToken& operator=(NSNotificationObserverToken&& other) noexcept;
    NSNotificationObserverToken(const NSNotificationObserverToken&) = delete;
    NSNotificationObserverToken& operator=(const NSNotificationObserverToken&) = delete;
    ~NSNotificationObserverToken() { reset(); }

    /// Unregisters the observer now; it receives nothing afterwards, even from a post already under way.
    void reset();
    /// Whether the token still holds a registration.
    explicit operator bool() const { return registration_ != nullptr; }

private:
    friend class NSNotificationCenter;
    struct Registration;
    explicit NSNotificationObserverToken(std::shared_ptr<Registration> registration)
        : registration_(std::move(registration)) {}
    std::shared_ptr<Registration> registration_;
};

/// Delivers posted notifications to the observers registered for their name and object, synchronously on the
/// posting thread, in order of registration. The default centre serves the whole program; a document keeps a
/// private centre of its own. Registration and posting may happen from any thread.
class NSNotificationCenter {
public:
    using Block = std::function<void(const NSNotification&)>;

    NSNotificationCenter();
    ~NSNotificationCenter();
    NSNotificationCenter(const NSNotificationCenter&) = delete;
    NSNotificationCenter& operator=(const NSNotificationCenter&) = delete;

    /// The program-wide centre.
    static NSNotificationCenter& defaultCenter();

    /// Registers `block` for notifications named `name` (empty: any name) posted by `object` (null: any
    /// object). The observer stays registered while the returned token lives: discard the token and the
    /// registration goes with it.
    [[nodiscard]] NSNotificationObserverToken addObserverForName(const std::string& name, const void* object,
                                                                 Block block);

    void postNotification(const NSNotification& notification);
    void postNotificationName(const std::string& name, const void* object = nullptr,
                              NSNotificationUserInfo userInfo = {});

private:
    friend class NSNotificationObserverToken;
    struct Observers;
    std::shared_ptr<Observers> observers_;
};
