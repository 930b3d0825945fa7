#pragma once
#include "NSBundle.h"

#include <memory>
#include <string>

/// The prefix of the identifiers of our resource bundles ("org.velora.YKBaseResources").
inline constexpr const char* YKBundleIdentifierPrefix = "org.velora";

/// The resource bundle `name` ("YKBaseResources"): the folder "<name>.bundle" in the main bundle's
/// resources, else an opened bundle whose identifier is the prefix, a dot and the name. Found bundles are
/// cached for the life of the process (the same object on every call); a name that finds nothing gives
/// nullptr and is looked up again next time. Safe from any thread.
std::shared_ptr<NSBundle> yk_bundleNamed(const std::string& name);

/// The bundle's CFBundleShortVersionString ("1.0"), empty when it has none.
std::string yk_marketingVersion(const NSBundle& bundle);
/// The bundle's CFBundleVersion ("1.0.0"), empty when it has none.
std::string yk_buildVersion(const NSBundle& bundle);
/// The same for the main bundle.
std::string yk_marketingVersion();
std::string yk_buildVersion();
/// The main bundle's CFBundleName.
std::string yk_name();
