#pragma once
// The saved list: default.xml in the working directory. Every rewrite reads the
// file afresh, so the file, never memory, is the record of what is saved.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "failure/failure.h"
#include "platform/file_check.h"

namespace vessik::list {

inline constexpr const char* kFileName = "default.xml";

// Texts are UTF-8.
struct Entry {
    std::string id;
    std::string file_path;
    bool operator==(const Entry& o) const { return id == o.id && file_path == o.file_path; }
};

// Every failure of the list file (failure/failure.h): a list that does not read
// (list_*: the file, where, what is wrong), one that cannot be read or changed, a
// path that cannot be saved.
struct Error : Failure {
    using Failure::Failure;
};

// The pieces a file is read in; any size reads the same.
inline constexpr size_t kReadChunk = 1 << 16;

// What a list may cost before it is refused as not a list. A list of 100,000 entries
// is 8 MiB; one twice as big as this would take seconds and a gigabyte to read.
inline constexpr unsigned long long kMaxListBytes = 64ull << 20;
// No system has longer paths: Windows allows 32,767 UTF-16 units, Linux 4,096 bytes.
// Counted in UTF-16 units, so a longer FilePath is no path of either.
inline constexpr size_t kMaxPathUnits = 32767;

// All OpenFile elements below the document element, in document order.
std::vector<Entry> read_entries(const std::string& file = kFileName, size_t chunk = kReadChunk);
std::vector<Entry> parse_entries(const char* data, size_t size, const std::string& file = kFileName);

// Which version of a list file is on disk: equal stamps, the same content. A file
// replaced by a rename or changed in place gets another stamp.
using Stamp = platform::FileStamp;

// The stamp of the file now; exists is false when there is none.
Stamp stamp_of(const std::string& file = kFileName);

// The FilePaths of a list, in order, back to back in one buffer (a long list costs
// its text and an offset per entry).
class PathList {
public:
    size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    std::string_view operator[](size_t i) const {
        const size_t begin = i ? ends_[i - 1] : 0;
        return std::string_view(text_).substr(begin, ends_[i] - begin);
    }
    void reserve(size_t bytes) { text_.reserve(bytes); }
    void push_back(std::string_view path) {
        text_.append(path);
        ends_.push_back(text_.size());
    }
    bool operator==(const PathList& o) const { return ends_ == o.ends_ && text_ == o.text_; }

private:
    std::string text_;
    std::vector<size_t> ends_;
};

// A list as read or as a rewrite left it, and the stamp of the file that holds it.
struct Snapshot {
    PathList paths;
    Stamp stamp;
};

// The paths of the file and the stamp of the very version they were read from.
Snapshot read_list(const std::string& file = kFileName);

// Every rewrite below holds the list's lock (".default.xml.vessik.lock" beside the
// real file behind any link; flock on POSIX, LockFileEx on Windows) from its read to
// its rename, waiting for it up to a second. It reads the list afresh, and starts
// over from the new file when another program that ignores the lock replaced or
// changed it before the rename. The returned stamp is that of the file it wrote.

// Rewrites the file without every entry whose FilePath equals path exactly.
// Returns what it wrote.
Snapshot remove_path(const std::string& path, const std::string& file = kFileName);

// Rewrites the file once with all its entries and a new one for each path at the
// end, in order, their ids one more than the number of entries read, then two
// more, and so on: the same file as adding them one at a time. Nothing is saved
// when any of them cannot be. Returns what it wrote.
Snapshot add_paths(const std::vector<std::string>& paths, const std::string& file = kFileName);
Snapshot add_path(const std::string& path, const std::string& file = kFileName);

// Rewrites the file once with every entry it holds as `change` leaves them, in that
// order, for rewrites that need the whole list at once (a move). A throw from change
// saves nothing. Returns what it wrote.
Snapshot rewrite_entries(const std::function<void(std::vector<Entry>& entries)>& change,
                         const std::string& file = kFileName);

// For tests only.
namespace testing {
// How many entity declarations the reader has walked through to check that an
// entry's references expand, in all.
extern size_t entities_walked;
// Called in every rewrite once the new list is written, just before it is checked
// against the file read and renamed over it.
extern void (*before_rename)(const std::string& file);
// How long a rewrite waits for the list's lock.
extern std::chrono::milliseconds lock_wait;
}  // namespace testing

// Whether a path can be saved and read back as it is: UTF-8 of characters an
// XML document can carry.
bool storable(const std::string& path);

// The length of a UTF-8 text in UTF-16 units, counted no further than just past `limit`.
size_t utf16_units(std::string_view text, size_t limit = kMaxPathUnits);

// The whole document as written, with "\n" line ends (replace_file writes them
// as the platform's).
std::string serialize(const std::vector<Entry>& entries);

}  // namespace vessik::list
