/*
 * Packs document paths into one byte string and, on the other side, checks such bytes piece by
 * piece as a small state machine. Bytes pass through the request parser until the closing NUL, and
 * what follows in the same call goes straight to the commit check. Chunks may therefore be split
 * or joined anywhere. Any mismatch ends in the refused state, which no later bytes leave.
 */
#include "VLHandoverRequest.h"

#include <algorithm>
#include <climits>

namespace {

constexpr std::string_view header = "velora-open 1\n";
/// The longest path the system opens.
constexpr size_t maximumPathLength = PATH_MAX;

} // namespace

std::string VLEncodeHandoverRequest(const std::vector<std::filesystem::path>& documents) {
    std::string bytes(header);
    for (const auto& document : documents) {
        // An empty path would add a lone NUL, which the receiver reads as the end of the request.
        bytes += document.string();
        bytes += '\0';
    }
    bytes += '\0';
    return bytes;
}

VLHandoverReceiver::State VLHandoverReceiver::refuse() {
    state_ = State::refused;
    // Paths already read are dropped too, so a request that goes wrong late leaves none behind.
    documents_.clear();
    path_.clear();
    return state_;
}

VLHandoverReceiver::State VLHandoverReceiver::take(std::string_view bytes) {
    if (state_ == State::readingRequest)
        bytes = takeRequest(bytes);
    if (bytes.empty())
        return state_;
    switch (state_) {
    case State::awaitingCommit:
        // Checked before appending, so `commit_` never outgrows the commit: after "go", one more
        // byte fits and two are refused.
        if (bytes.size() > VLHandoverCommit.size() - commit_.size())
            return refuse();
        commit_.append(bytes);
        if (!VLHandoverCommit.starts_with(commit_))
            return refuse();
        if (commit_.size() == VLHandoverCommit.size())
            state_ = State::committed;
        break;
    case State::committed:
        // The documents are on their way; a second commit, or anything else, is no part of the conversation.
        return refuse();
    case State::readingRequest:
    case State::refused:
        break;
    }
    return state_;
}

std::string_view VLHandoverReceiver::takeRequest(std::string_view bytes) {
    while (!bytes.empty()) {
        if (headerMatched_ < header.size()) {
            const size_t length = std::min(header.size() - headerMatched_, bytes.size());
            if (bytes.substr(0, length) != header.substr(headerMatched_, length)) {
                refuse();
                return {};
            }
            headerMatched_ += length;
            received_ += length;
            bytes.remove_prefix(length);
            continue;
        }
        // Without a NUL, `end` is npos and `piece` is all that is left; it waits in `path_` for
        // the next call.
        const size_t end = bytes.find('\0');
        const std::string_view piece = bytes.substr(0, end);
        // Seen at its first byte and at every byte that lengthens it, not only once its end arrived.
        if ((path_.empty() && !piece.empty() && piece.front() != '/') ||
            piece.size() > maximumPathLength - path_.size() ||
            path_.size() + piece.size() + 1 > VLHandoverRequestMaximumSize - received_) {
            refuse();
            return {};
        }
        path_.append(piece);
        if (end == std::string_view::npos)
            return {};
        // Counted only once the NUL arrived: "/a" adds 3, however it was split.
        received_ += path_.size() + 1;
        bytes.remove_prefix(end + 1);
        if (path_.empty()) {
            state_ = State::awaitingCommit;
            return bytes;
        }
        if (documents_.size() == VLHandoverRequestMaximumDocuments) {
            refuse();
            return {};
        }
        documents_.emplace_back(std::move(path_));
        // A moved-from string has no guaranteed content, and the next path must start empty.
        path_.clear();
    }
    return {};
}
