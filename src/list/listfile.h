#pragma once
// The saved list: default.xml in the working directory. Every rewrite reads the
// file afresh, so the file, never memory, is the record of what is saved.

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vessik::list {

inline constexpr const char* kFileName = "default.xml";

// Texts are UTF-8.
struct Entry {
    std::string id;
    std::string file_path;
    bool operator==(const Entry& o) const { return id == o.id && file_path == o.file_path; }
};

// Every failure of the list file: which file, what is wrong, and where.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The pieces a file is read in; any size reads the same.
inline constexpr size_t kReadChunk = 1 << 16;

// All OpenFile elements below the document element, in document order.
std::vector<Entry> read_entries(const std::string& file = kFileName, size_t chunk = kReadChunk);
// The same entries handed over one at a time, held by no vector: a caller can keep
// what it needs of each. The views last until the call returns.
void read_entries(const std::string& file,
                  const std::function<void(std::string_view id, std::string_view file_path)>& on_entry);
std::vector<Entry> parse_entries(const char* data, size_t size, const std::string& file = kFileName);

// Rewrites the file without every entry whose FilePath equals path exactly.
void remove_path(const std::string& path, const std::string& file = kFileName);

// Rewrites the file with all its entries and a new one for path at the end,
// its id one more than the number of entries read.
void add_path(const std::string& path, const std::string& file = kFileName);

// Whether a path can be saved and read back as it is: UTF-8 of characters an
// XML document can carry.
bool storable(const std::string& path);

// The whole document as written, with "\n" line ends (text mode turns them
// into the platform's separator).
std::string serialize(const std::vector<Entry>& entries);

}  // namespace vessik::list
