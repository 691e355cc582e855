// The locked change: every rewrite reads the list afresh under its lock, writes the
// new text as it reads and puts it in place.
#include "list/listfile.h"
#include "list/reader.h"
#include "list/writer.h"
#include "platform/file_lock.h"
#include "platform/input_file.h"
#include "platform/replace_file.h"

#include <algorithm>
#include <optional>

namespace vessik::list {
namespace {
using namespace detail;


// One read-modify-rename under the list's lock. `edit` reads the file afresh into
// the new text and the paths it holds, returning the stamp of what it read.
Snapshot rewrite(const std::string& file,
                 const std::function<std::optional<Stamp>(std::string& text, PathList& paths)>& edit) {
    try {
        // A missing list is named as the reader names it, and gets no lock file.
        { platform::InputFile exists(file); }
        const platform::FileLock lock(file, testing::lock_wait);
        for (int attempt = 1;; ++attempt) {
            Snapshot out;
            std::string text;
            const std::optional<Stamp> read = edit(text, out.paths);
            std::optional<platform::FileStamp> wrote;
            if (read) {
                wrote = platform::replace_file(file, text, [&] {
                    if (testing::before_rename) testing::before_rename(file);
                    // A program that ignores the lock replaced or changed the list meanwhile:
                    // start over from what it wrote.
                    return stamp_of(file) == *read;
                });
            }
            if (wrote) {
                out.stamp = *wrote;
                return out;
            }
            if (attempt == kAttempts)
                throw Error(FailureKind::change_keeps_changing, {file});
        }
    } catch (const platform::FileError& e) {
        throw Error(e.kind(), e.args());
    }
}

}  // namespace

namespace testing {
void (*before_rename)(const std::string& file) = nullptr;
// Enough for a script's rewrite under the lock (10,000 entries with flock(1) and
// sed: 0.35 s at the most on a loaded machine); the window waits meanwhile, so a
// lock held longer is refused, naming its holder.
std::chrono::milliseconds lock_wait{1000};
}  // namespace testing

// Both rewrites write the new text as the old list is parsed: they never hold
// every entry as well as the text.
Snapshot remove_path(const std::string& path, const std::string& file) {
    return rewrite(file, [&](std::string& out, PathList& paths) {
        ListText text(size_of(file));
        const std::optional<Stamp> read = read_into(file, [&](std::string_view id, std::string_view file_path) {
            if (path != file_path) {
                text.add(id, file_path);
                paths.push_back(file_path);
            }
        });
        out = std::move(text).finish();
        return read;
    });
}

Snapshot add_paths(const std::vector<std::string>& paths, const std::string& file) {
    // Written as it is, such a path would leave a list that no longer reads.
    for (const std::string& path : paths) {
        if (!storable(path))
            throw Error(FailureKind::save_unstorable, {path, file});
        if (path.size() > kMaxPathUnits && utf16_units(path) > kMaxPathUnits)
            throw Error(FailureKind::save_too_long, {file, std::to_string(kMaxPathUnits)});
    }
    // Nothing to add, nothing to write: as many single additions.
    if (paths.empty()) return read_list(file);
    return rewrite(file, [&](std::string& out, PathList& kept) {
        ListText text(size_of(file));
        size_t count = 0;
        const std::optional<Stamp> read = read_into(file, [&](std::string_view id, std::string_view file_path) {
            ++count;
            text.add(id, file_path);
            kept.push_back(file_path);
        });
        // Ids as adding them one at a time would give: each rewrite counts the entries it read.
        for (const std::string& path : paths) {
            text.add(std::to_string(++count), path);
            kept.push_back(path);
        }
        out = std::move(text).finish();
        return read;
    });
}

Snapshot add_path(const std::string& path, const std::string& file) { return add_paths({path}, file); }

Snapshot rewrite_entries(const std::function<void(std::vector<Entry>& entries)>& change, const std::string& file) {
    return rewrite(file, [&](std::string& out, PathList& paths) {
        std::vector<Entry> entries;
        entries.reserve(std::min<size_t>(size_of(file) / 64, 1 << 20));
        const std::optional<Stamp> read = read_into(
            file, [&](std::string_view id, std::string_view file_path) {
                entries.push_back({std::string(id), std::string(file_path)});
            });
        // A torn read is read again before change may judge it.
        if (!read) return read;
        change(entries);
        size_t size = 64;
        for (const Entry& e : entries) size += e.id.size() + e.file_path.size() + 36;
        ListText text(size);
        paths.reserve(size);
        for (const Entry& e : entries) {
            text.add(e.id, e.file_path);
            paths.push_back(e.file_path);
        }
        out = std::move(text).finish();
        return read;
    });
}

}  // namespace vessik::list
