/*
 * Exercises helpers for arrays, sets, dictionaries, boxed rectangles and objects attached to other
 * objects. The dictionary tests write with one function and read with its counterpart, then try
 * absent keys and text values. The attachment tests watch object lifetimes through weak pointers,
 * since ownership is the main rule there: a strong attachment keeps its value alive, a weak one
 * does not. The last test shares one owner between threads.
 */
#include "NSArray+PaxBase.h"
#include "NSDictionary+PaxBase.h"
#include "NSException.h"
#include "NSNumber.h"
#include "NSObject+PaxBase.h"
#include "NSSet+PaxBase.h"
#include "NSString.h"
#include "NSValue+PaxBase.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

TEST(CollectionHelpers, interleavedArraysAreSortedBackIntoTwoHalves) {
    using V = std::vector<int>;
    // The result alternates between the first and second half of the input: 0, 1, 2 and 3, 4
    // become 0, 3, 1, 4, 2. With an odd count the first half holds the extra element.
    EXPECT_EQ(yk_arrayBySortingInterleavedArray(V{0, 1, 2, 3, 4}), (V{0, 3, 1, 4, 2}));
    EXPECT_EQ(yk_arrayBySortingInterleavedArray(V{0, 1, 2, 3}), (V{0, 2, 1, 3}));
    EXPECT_EQ(yk_arrayBySortingInterleavedArray(V{0, 1, 2}), (V{0, 2, 1}));
    EXPECT_EQ(yk_arrayBySortingInterleavedArray(V{0, 1}), (V{0, 1}));
    EXPECT_EQ(yk_arrayBySortingInterleavedArray(V{}), V{});
    EXPECT_EQ(yk_reversedArray(V{1, 2, 3}), (V{3, 2, 1}));
}

TEST(CollectionHelpers, applyingABlockKeepsOnlyPresentResults) {
    const std::vector<int> numbers = {1, 2, 3, 4};
    // The callback's return type decides the element type of the result. Odd numbers yield nullopt
    // and leave no gap; 2 and 4 become "1" and "2".
    const auto halves = yk_arrayByApplyingBlock(numbers, [](int n) -> std::optional<std::string> {
        return n % 2 == 0 ? std::optional(std::to_string(n / 2)) : std::nullopt;
    });
    EXPECT_EQ(halves, (std::vector<std::string>{"1", "2"}));
    // For a pointer result, null counts as absent.
    const auto none = yk_arrayByApplyingBlock(numbers, [](int) -> NSObjectPtr { return nullptr; });
    EXPECT_TRUE(none.empty());
}

TEST(CollectionHelpers, setDifferenceAndIntersectionGoByIdentity) {
    const auto a = NSString::make("a"), b = NSString::make("b"), c = NSString::make("c");
    const auto otherA = NSString::make("a"); // equal text, another object
    const NSSet left({a, b, c}), right({b, otherA});
    // The other "a" in the right-hand set neither removes a from the difference nor adds it to the
    // intersection, because pointers are compared, not texts.
    EXPECT_EQ(yk_setByRemovingObjectsFromSet(left, right)->allObjects(), (std::vector<NSObjectPtr>{a, c}));
    EXPECT_EQ(yk_setByIntersectingWithSet(left, right)->allObjects(), (std::vector<NSObjectPtr>{b}));
    const std::size_t indexes[] = {5, 1, 5, 3};
    // The second argument is the length of the C array. The repeated 5 is stored once, and a null
    // array is fine with length 0.
    EXPECT_EQ(yk_indexSetWithIndexes(indexes, 4), (std::set<std::size_t>{1, 3, 5}));
    EXPECT_TRUE(yk_indexSetWithIndexes(nullptr, 0).empty());
}

TEST(CollectionHelpers, geometryDictionariesRoundTripAndRejectMissingKeys) {
    // A fraction, a negative, a very large value and 0.1, which has no exact binary form, must all
    // survive boxing.
    const CGRect rect = CGRectMake(1.5, -2, 3e10, 0.1);
    EXPECT_EQ(yk_CGRect(*yk_dictionaryWithCGRect(rect)), rect);
    EXPECT_EQ(yk_CGSize(*yk_dictionaryWithCGSize({4, 5})), (CGSize{4, 5}));
    EXPECT_EQ(yk_CGPoint(*yk_dictionaryWithCGPoint({-1, 7})), (CGPoint{-1, 7}));

    // Has x, y and w but no h, so a rectangle is one key short while a point is complete.
    auto incomplete = NSDictionary::make();
    yk_setDouble(*incomplete, 1, "x");
    yk_setDouble(*incomplete, 2, "y");
    yk_setDouble(*incomplete, 3, "w");
    try {
        yk_CGRect(*incomplete);
        FAIL() << "a rectangle without height was read";
    } catch (const NSException& e) {
        EXPECT_EQ(e.name(), NSInvalidArgumentException);
        EXPECT_NE(e.reason().find("h != nullptr"), std::string::npos) << e.reason();
    }
    EXPECT_EQ(yk_CGPoint(*incomplete), (CGPoint{1, 2})); // enough for a point
    // The strict geometry reader refuses text, unlike the typed getters, which convert it.
    incomplete->setObject(NSString::make("4"), "h");
    EXPECT_THROW(yk_CGRect(*incomplete), NSException); // a text is not a number
}

TEST(CollectionHelpers, typedGettersReadNumbersAndTextsAndDefaultToZero) {
    auto dictionary = NSDictionary::make();
    yk_setBool(*dictionary, true, "flag");
    yk_setInteger(*dictionary, -42, "count");
    yk_setDouble(*dictionary, 2.75, "ratio");
    // Leading spaces are skipped before "yes" is read as true, and an integer is taken from the
    // digits at the start of the text, so "17 frames" gives 17.
    dictionary->setObject(NSString::make("  yes"), "textFlag");
    dictionary->setObject(NSString::make("0"), "textFalse");
    dictionary->setObject(NSString::make("17 frames"), "textCount");
    yk_setSize(*dictionary, {640, 480}, "size");
    yk_setPoint(*dictionary, {3, 4}, "point");
    // A rectangle can be stored in three forms, and each is read below with the getter made for
    // that form.
    yk_setRect(*dictionary, CGRectMake(1, 2, 3, 4), "rect");
    yk_setRectAsString(*dictionary, CGRectMake(0.5, 1, 2, 8), "rectText");
    yk_setRectAsValue(*dictionary, CGRectMake(9, 8, 7, 6), "rectValue");

    EXPECT_TRUE(yk_boolForKey(*dictionary, "flag"));
    EXPECT_TRUE(yk_boolForKey(*dictionary, "textFlag"));
    EXPECT_FALSE(yk_boolForKey(*dictionary, "textFalse"));
    EXPECT_EQ(yk_integerForKey(*dictionary, "count"), -42);
    // Reading a fraction as an integer cuts it off, 2.75 to 2, rather than rounding.
    EXPECT_EQ(yk_integerForKey(*dictionary, "ratio"), 2);
    EXPECT_EQ(yk_integerForKey(*dictionary, "textCount"), 17);
    EXPECT_DOUBLE_EQ(yk_doubleForKey(*dictionary, "ratio"), 2.75);
    EXPECT_EQ(yk_sizeForKey(*dictionary, "size"), (CGSize{640, 480}));
    EXPECT_EQ(yk_pointForKey(*dictionary, "point"), (CGPoint{3, 4}));
    EXPECT_EQ(yk_rectForKey(*dictionary, "rect"), CGRectMake(1, 2, 3, 4));
    EXPECT_EQ(yk_rectFromStringForKey(*dictionary, "rectText"), CGRectMake(0.5, 1, 2, 8));
    EXPECT_EQ(yk_rectFromValueForKey(*dictionary, "rectValue"), CGRectMake(9, 8, 7, 6));

    // An absent key gives false, zero or an empty rectangle instead of throwing, so a caller
    // cannot tell it from a stored zero.
    EXPECT_FALSE(yk_boolForKey(*dictionary, "absent"));
    EXPECT_EQ(yk_integerForKey(*dictionary, "absent"), 0);
    EXPECT_EQ(yk_doubleForKey(*dictionary, "absent"), 0);
    EXPECT_EQ(yk_rectForKey(*dictionary, "absent"), CGRect{});
    EXPECT_EQ(yk_rectFromStringForKey(*dictionary, "absent"), CGRect{});
    EXPECT_EQ(yk_rectFromValueForKey(*dictionary, "absent"), CGRect{});
    EXPECT_EQ(yk_allKeysSet(*dictionary)->count(), dictionary->count());
}

TEST(CollectionHelpers, boxedRectanglesAndTheNullValue) {
    const auto value = yk_valueWithCGRect(CGRectMake(1, 2, 3, 4));
    EXPECT_EQ(value->rectValue(), NSMakeRect(1, 2, 3, 4)); // readable by the platform accessor
    EXPECT_EQ(yk_CGRectValue(value), CGRectMake(1, 2, 3, 4));
    EXPECT_EQ(yk_CGRectValue(nullptr), CGRect{});
}

TEST(AssociatedObjects, equalKeyTextsReachTheSameAttachment) {
    const auto owner = std::make_shared<NSObject>();
    const auto value = NSString::make("attached");
    std::string key = "curve";
    yk_setStrongAssociatedObject(owner, value, key);
    const std::string otherKey(key.begin(), key.end()); // another string object, same text
    EXPECT_EQ(yk_associatedObjectForKey(owner, otherKey), value);
    // Attachments belong to one owner; another object finds nothing under the same key.
    EXPECT_EQ(yk_associatedObjectForKey(std::make_shared<NSObject>(), key), nullptr);
    EXPECT_EQ(yk_associatedObjectForKey(owner, "never used"), nullptr);

    yk_unsetAssociatedObjectForKey(owner, key);
    EXPECT_EQ(yk_associatedObjectForKey(owner, key), nullptr);

    setYk_xib_id(owner, "button-7");
    EXPECT_EQ(yk_xib_id(owner), "button-7");
    // Setting nullopt removes the identifier, so the getter reports no value rather than an empty
    // text.
    setYk_xib_id(owner, std::nullopt);
    EXPECT_FALSE(yk_xib_id(owner).has_value());
}

TEST(AssociatedObjects, strongAttachmentsKeepObjectsAliveAndWeakOnesDoNot) {
    const auto owner = std::make_shared<NSObject>();
    // Weak pointers show whether the values still exist without keeping them alive themselves.
    std::weak_ptr<NSObject> strongProbe, weakProbe;
    {
        // Both local references end with this scope. Afterwards the attachment alone can hold the
        // first text, and nothing holds the second.
        auto kept = NSString::make("kept");
        auto notKept = NSString::make("not kept");
        strongProbe = kept;
        weakProbe = notKept;
        yk_setStrongAssociatedObject(owner, kept, "strong");
        yk_setWeakAssociatedObject(owner, notKept, "weak");
        EXPECT_EQ(yk_associatedObjectForKey(owner, "weak"), notKept);
    }
    EXPECT_FALSE(strongProbe.expired());
    EXPECT_TRUE(weakProbe.expired());
    EXPECT_EQ(yk_associatedObjectForKey(owner, "weak"), nullptr); // never a dangling object
}

TEST(AssociatedObjects, attachmentsOfDeadOwnersAreNotFoundAndAreReleased) {
    std::weak_ptr<NSObject> probe;
    {
        auto owner = std::make_shared<NSObject>();
        auto value = NSString::make("value");
        probe = value;
        // The owner dies at the end of this scope, but its entry may stay in the table until a
        // later tidy-up.
        yk_setStrongAssociatedObject(owner, value, "k");
    }
    // Attaching to many other owners makes the table tidy up, releasing the dead owner's value.
    std::vector<std::shared_ptr<NSObject>> owners;
    // The loop ends as soon as the value is released, and 200 attachments are the upper limit for
    // that to happen. Keeping the new owners in a vector leaves their own entries live meanwhile.
    for (int i = 0; i < 200 && !probe.expired(); ++i) {
        owners.push_back(std::make_shared<NSObject>());
        yk_setStrongAssociatedObject(owners.back(), NSString::make("x"), "k");
    }
    EXPECT_TRUE(probe.expired());
}

TEST(AssociatedObjects, concurrentUseFromSeveralThreads) {
    const auto owner = std::make_shared<NSObject>();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([owner, t] {
            for (int i = 0; i < 500; ++i) {
                // Each thread has its own key, so it must read back exactly what it just wrote
                // while the others change entries of the same owner.
                const std::string key = "key" + std::to_string(t);
                yk_setStrongAssociatedObject(owner, NSString::make(std::to_string(i)), key);
                const auto text = std::dynamic_pointer_cast<NSString>(yk_associatedObjectForKey(owner, key));
                // A fatal assertion returns from this thread's lambda alone; the other threads run
                // on and are still joined.
                ASSERT_TRUE(text);
                ASSERT_EQ(text->value(), std::to_string(i));
            }
        });
    // Destroying a std::thread that is still joinable ends the program, so all are joined before
    // the vector goes away.
    for (auto& thread : threads)
        thread.join();
}
