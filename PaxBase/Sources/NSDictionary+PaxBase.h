#pragma once
#include "NSDictionary.h"
#include "CGGeometry.h"
#include "NSSet.h"

#include <cstdint>
#include <memory>
#include <string>

// Typed access to dictionaries of property-list values, and the dictionary form of sizes, points and
// rectangles: {"w", "h"}, {"x", "y"} and {"x", "y", "w", "h"}, each value a number holding a double.

std::shared_ptr<NSDictionary> yk_dictionaryWithCGSize(const CGSize& size);
std::shared_ptr<NSDictionary> yk_dictionaryWithCGPoint(const CGPoint& point);
std::shared_ptr<NSDictionary> yk_dictionaryWithCGRect(const CGRect& rect);
/// The geometry back from such a dictionary. Raises NSInvalidArgumentException when a key is missing or is
/// not a number (the reason quotes the failed test).
CGSize yk_CGSize(const NSDictionary& dictionary);
CGPoint yk_CGPoint(const NSDictionary& dictionary);
CGRect yk_CGRect(const NSDictionary& dictionary);

/// The value under `key` read as a boolean, integer or double: a number, or a text as the platform reads
/// one ("YES", "true", "42", "0.5"). false or 0 when the key is absent.
bool yk_boolForKey(const NSDictionary& dictionary, const std::string& key);
std::int64_t yk_integerForKey(const NSDictionary& dictionary, const std::string& key);
double yk_doubleForKey(const NSDictionary& dictionary, const std::string& key);
/// The geometry dictionary under `key`; zero when the key is absent. A present but incomplete one raises
/// as yk_CGSize does.
CGSize yk_sizeForKey(const NSDictionary& dictionary, const std::string& key);
CGPoint yk_pointForKey(const NSDictionary& dictionary, const std::string& key);
CGRect yk_rectForKey(const NSDictionary& dictionary, const std::string& key);
/// The rectangle stored as text ("{{x, y}, {w, h}}") or as a boxed value under `key`; zero when absent or
/// unreadable.
CGRect yk_rectFromStringForKey(const NSDictionary& dictionary, const std::string& key);
CGRect yk_rectFromValueForKey(const NSDictionary& dictionary, const std::string& key);
/// The keys as a set.
std::shared_ptr<NSSet> yk_allKeysSet(const NSDictionary& dictionary);

void yk_setBool(NSDictionary& dictionary, bool value, const std::string& key);
void yk_setInteger(NSDictionary& dictionary, std::int64_t value, const std::string& key);
void yk_setDouble(NSDictionary& dictionary, double value, const std::string& key);
void yk_setSize(NSDictionary& dictionary, const CGSize& size, const std::string& key);
void yk_setPoint(NSDictionary& dictionary, const CGPoint& point, const std::string& key);
void yk_setRect(NSDictionary& dictionary, const CGRect& rect, const std::string& key);
void yk_setRectAsString(NSDictionary& dictionary, const CGRect& rect, const std::string& key);
void yk_setRectAsValue(NSDictionary& dictionary, const CGRect& rect, const std::string& key);
