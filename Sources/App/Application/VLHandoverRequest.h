#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

/// The conversation in which a second start of the program hands the documents it was asked to open to the one
/// already running for the user, which opens them instead (an empty list: it only comes forward):
///
/// 1. The second start sends the request: the header line "velora-open 1", then each document's absolute path
///    followed by a NUL byte (no path holds one), then one more NUL byte.
/// 2. The running program, holding the whole request, answers `VLHandoverAcknowledgement`.
/// 3. The second start confirms with `VLHandoverCommit` and ends; only then does the running program open the
///    documents. A second start that gives up waiting (its user cancelled) withdraws instead: it closes the
///    connection without confirming, and the running program, reading the request later, opens nothing. So whatever
///    the timing, a document is opened once, by the running program, or by the second start only when no program
///    runs any more.
std::string VLEncodeHandoverRequest(const std::vector<std::filesystem::path>& documents);

inline constexpr std::string_view VLHandoverAcknowledgement = "ok\n";
inline constexpr std::string_view VLHandoverCommit = "go\n";

/// At most this many bytes make a request, and at most this many documents.
inline constexpr size_t VLHandoverRequestMaximumSize = size_t(1) << 20;
inline constexpr size_t VLHandoverRequestMaximumDocuments = 1000;

/// The running program's side of one conversation, fed the bytes of the connection as they arrive; each byte is
/// read once. The bytes are untrusted: any program of the user may connect and send anything.
class VLHandoverReceiver {
public:
    enum class State {
        /// A request begun: more bytes are to come.
        readingRequest,
        /// A whole request: answer `VLHandoverAcknowledgement`, then wait for the commit. A connection that ends
        /// now was withdrawn, and nothing is opened.
        awaitingCommit,
        /// Confirmed: open `documents()`.
        committed,
        /// Not this conversation: another header, a relative or overlong path, too many of them, more bytes than
        /// any request takes, or anything but the commit after the request. The connection is dropped and nothing
        /// is opened.
        refused,
    };

    /// Reads the next bytes of the connection; answers the state after them.
    State take(std::string_view bytes);
    State state() const { return state_; }
    /// The request's paths, once it is whole.
    const std::vector<std::filesystem::path>& documents() const { return documents_; }

private:
    State refuse();
    /// Reads what belongs to the request; answers the bytes after its end.
    std::string_view takeRequest(std::string_view bytes);

    State state_ = State::readingRequest;
    size_t received_ = 0;      ///< bytes of the request read so far, the path being read excepted
    size_t headerMatched_ = 0; ///< bytes of the header matched so far
    std::string path_;         ///< the path being read
    std::string commit_;       ///< the bytes read after the request
    std::vector<std::filesystem::path> documents_;
};
