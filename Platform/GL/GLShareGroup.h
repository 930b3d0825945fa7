#pragma once
#include <mutex>
#include <vector>

class GLContext;

/// The set of contexts that share textures, buffers and programs. Objects stay valid while any member lives, so a
/// texture made in one context survives that context when another member still exists. The group does not own its
/// members; each context enters at construction and leaves in its destructor.
class GLShareGroup {
public:
    GLShareGroup() = default;
    GLShareGroup(const GLShareGroup&) = delete;
    GLShareGroup& operator=(const GLShareGroup&) = delete;

    /// A living member to share with when a new context joins; nullptr when every member is gone.
    GLContext* anyMember() const;
    std::size_t memberCount() const;

private:
    friend class GLContext;
    void add(GLContext* context);
    void remove(GLContext* context);

    mutable std::mutex mutex_;
    std::vector<GLContext*> members_;
};
