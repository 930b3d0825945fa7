/*
 * Keeps objects attached to other objects in one table, indexed by owner and then by key text.
 * Setting and removing both go through attach, and lookups take the same lock. Each attachment is
 * either a strong or a weak pointer, and the variant's type tells the reader which. The yk_xib_id
 * pair is a strong text attachment under a fixed key.
 */
#include "NSObject+PaxBase.h"

#include "NSString.h"

#include <map>
#include <mutex>
#include <variant>

namespace {
using Attachment = std::variant<NSObjectPtr, std::weak_ptr<NSObject>>;
using Attachments = std::map<std::string, Attachment, std::less<>>;

// The lock guards both the map and the tidying threshold. The struct does not take it itself, so
// callers must hold it before they touch either or call tidy.
struct AssociationTable {
    std::mutex lock;
    // Owners are compared by their control block, so a dead owner's entry can never be mistaken for a new
    // object that happens to reuse its address.
    std::map<std::weak_ptr<const void>, Attachments, std::owner_less<std::weak_ptr<const void>>> owners;
    std::size_t tidyAt = 64;

    // Drops the entries of owners that are gone, once the table has doubled since the last time.
    void tidy() {
        if (owners.size() < tidyAt)
            return;
        std::erase_if(owners, [](const auto& entry) { return entry.first.expired(); });
        // After a sweep that leaves 100 owners the next one waits for 200, so its cost is spread
        // over many attaches. The floor of 64 keeps small tables from being swept again and again.
        tidyAt = std::max<std::size_t>(64, 2 * owners.size());
    }
};

AssociationTable& table() {
    // Built on first use, and the language makes that thread-safe, so attaching also works during
    // the start-up of other static objects.
    static AssociationTable shared;
    return shared;
}

// An empty attachment means removal. A null owner is ignored, as it has no identity to file
// anything under.
void attach(const std::shared_ptr<const void>& owner, const std::string& key, std::optional<Attachment> attachment) {
    if (!owner)
        return;
    auto& t = table();
    std::lock_guard guard(t.lock);
    if (!attachment) {
        // Uses find, since operator[] would create an entry for an owner that has none.
        const auto found = t.owners.find(owner);
        if (found != t.owners.end()) {
            found->second.erase(key);
            // An owner without attachments leaves the table at once and does not wait for a tidy.
            if (found->second.empty())
                t.owners.erase(found);
        }
        return;
    }
    t.tidy();
    // Replaces what the key held before, even when that changes it from strong to weak or back.
    t.owners[owner].insert_or_assign(key, std::move(*attachment));
}
} // namespace

void yk_setStrongAssociatedObject(const std::shared_ptr<const void>& owner, NSObjectPtr object,
                                  const std::string& key) {
    if (!object)
        attach(owner, key, std::nullopt);
    else
        attach(owner, key, Attachment(std::move(object)));
}

void yk_setWeakAssociatedObject(const std::shared_ptr<const void>& owner, const NSObjectPtr& object,
                                const std::string& key) {
    if (!object)
        attach(owner, key, std::nullopt);
    else
        attach(owner, key, Attachment(std::weak_ptr<NSObject>(object)));
}

void yk_unsetAssociatedObjectForKey(const std::shared_ptr<const void>& owner, const std::string& key) {
    attach(owner, key, std::nullopt);
}

NSObjectPtr yk_associatedObjectForKey(const std::shared_ptr<const void>& owner, const std::string& key) {
    if (!owner)
        return nullptr;
    auto& t = table();
    std::lock_guard guard(t.lock);
    // Matches by control block, so any shared pointer that shares ownership with the original
    // finds the same entry, whatever address it holds.
    const auto found = t.owners.find(owner);
    if (found == t.owners.end())
        return nullptr;
    const auto attachment = found->second.find(key);
    if (attachment == found->second.end())
        return nullptr;
    // The copy is made under the lock, so the caller's object stays alive even if another thread
    // removes the attachment straight afterwards.
    if (const auto* strong = std::get_if<NSObjectPtr>(&attachment->second))
        return *strong;
    return std::get<std::weak_ptr<NSObject>>(attachment->second).lock();
}

std::optional<std::string> yk_xib_id(const std::shared_ptr<const void>& owner) {
    // The cast makes an attachment of another class under this key read as absent.
    if (const auto text = std::dynamic_pointer_cast<NSString>(yk_associatedObjectForKey(owner, "yk_xib_id")))
        return text->value();
    return std::nullopt;
}

void setYk_xib_id(const std::shared_ptr<const void>& owner, const std::optional<std::string>& identifier) {
    // A missing identifier becomes a null object, which removes the attachment.
    yk_setStrongAssociatedObject(owner, identifier ? NSString::make(*identifier) : nullptr, "yk_xib_id");
}
