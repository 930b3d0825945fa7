#pragma once
#include <stdexcept>
#include <string>

/// The one exception type of the program. `name()` says what went wrong ("Landmark mismatch",
/// NSInvalidArgumentException...), `reason()` the details (often empty for model and engine errors).
/// `what()` is the name, followed by ": reason" when there is one.
class NSException : public std::runtime_error {
public:
    NSException(std::string name, std::string reason = {});

    const std::string& name() const noexcept { return name_; }
    const std::string& reason() const noexcept { return reason_; }

    /// Throws an NSException; the form used by preconditions and by the engine alike.
    [[noreturn]] static void raise(const std::string& name, const std::string& reason = {});

private:
    std::string name_;
    std::string reason_;
};

/// Names of the exceptions raised by failed preconditions of the base library.
inline constexpr const char* NSInvalidArgumentException = "NSInvalidArgumentException";
inline constexpr const char* NSInternalInconsistencyException = "NSInternalInconsistencyException";
inline constexpr const char* NSRangeException = "NSRangeException";
inline constexpr const char* NSGenericException = "NSGenericException";

/// Raises NSInternalInconsistencyException with the text of the failed test as its reason.
#define YK_ASSERT(condition)                                                                                     \
    do {                                                                                                           \
        if (!(condition))                                                                                          \
            NSException::raise(NSInternalInconsistencyException, #condition);                                     \
    } while (0)

/// Raises NSInvalidArgumentException with the text of the failed test as its reason.
#define YK_PARAMETER_ASSERT(condition)                                                                           \
    do {                                                                                                           \
        if (!(condition))                                                                                          \
            NSException::raise(NSInvalidArgumentException, #condition);                                           \
    } while (0)
