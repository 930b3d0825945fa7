#pragma once
#include <functional>
#include <memory>
#include <vector>

/// A two-way connection of a view's property to a value its owner keeps: read the value, write a new one (may be
/// empty for a read-only value), and observe its changes. `observe` registers the callback and answers a handle
/// that keeps the observation alive: dropping it ends the observation.
template <class T> struct YKValueBinding {
    std::function<T()> read;
    std::function<void(const T&)> write;
    std::function<std::shared_ptr<void>(std::function<void()>)> observe;
};

/// A view's end of one binding: the binding and the observation that keeps it alive, so that a view with several
/// bound properties keeps one of these per property.
template <class T> class YKBoundValue {
public:
    YKBoundValue() = default;
    // The observation calls back into this object.
    YKBoundValue(const YKBoundValue&) = delete;
    YKBoundValue& operator=(const YKBoundValue&) = delete;

    /// Keeps `binding` (replacing any earlier one) and hands `apply` its value now and after every change it
    /// reports; a binding that cannot be read gives `unreadable`.
    void bind(YKValueBinding<T> binding, std::function<void(const T&)> apply, T unreadable = T()) {
        binding_ = std::move(binding);
        auto pull = [this, apply = std::move(apply), unreadable = std::move(unreadable)] {
            apply(binding_.read ? binding_.read() : unreadable);
        };
        observation_ = binding_.observe ? binding_.observe(pull) : nullptr;
        pull();
    }
    void unbind() {
        observation_.reset();
        binding_ = {};
    }
    bool isBound() const { return bool(binding_.read); }
    const YKValueBinding<T>& binding() const { return binding_; }

private:
    YKValueBinding<T> binding_;
    std::shared_ptr<void> observation_;
};

/// A value with observers, the simplest thing a view's binding can be made to.
template <class T> class YKObservableValue {
public:
    explicit YKObservableValue(T value = T()) : value_(std::move(value)) {}

    const T& value() const { return value_; }
    /// Stores the value and tells every observer, even for an equal value (the observers test equality).
    void setValue(const T& value) {
        value_ = value;
        auto observers = *observers_;
        for (const auto& weak : observers)
            if (auto observer = weak.lock())
                (*observer)();
    }

    /// How many observation entries the value keeps (live ones and any that ended since the last `observe`).
    size_t observationEntryCount() const { return observers_->size(); }

    YKValueBinding<T> binding() {
        return {[this] { return value_; }, [this](const T& value) { setValue(value); },
                [list = observers_](std::function<void()> callback) -> std::shared_ptr<void> {
                    // Ended observations leave expired entries; drop them here so that binding again and again
                    // keeps the list as long as the observations that are still alive.
                    std::erase_if(*list, [](const auto& weak) { return weak.expired(); });
                    auto holder = std::make_shared<std::function<void()>>(std::move(callback));
                    list->push_back(holder);
                    return holder;
                }};
    }

private:
    T value_;
    std::shared_ptr<std::vector<std::weak_ptr<std::function<void()>>>> observers_ =
        std::make_shared<std::vector<std::weak_ptr<std::function<void()>>>>();
};
