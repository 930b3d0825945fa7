/*
 * Builds the what() text once, through the base class, which is initialised before the members
 * take the two strings by move.
 */
#include "NSException.h"

namespace {
std::string describe(const std::string& name, const std::string& reason) {
    return reason.empty() ? name : name + ": " + reason;
}
} // namespace

NSException::NSException(std::string name, std::string reason)
    : std::runtime_error(describe(name, reason)), name_(std::move(name)), reason_(std::move(reason)) {}

void NSException::raise(const std::string& name, const std::string& reason) { throw NSException(name, reason); }
