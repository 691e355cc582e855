#pragma once
// What the POSIX and the Windows rewrite share: the names of temporary files, the
// clearing of leftovers, the tests' seam.
// Each system's file supplies the functions declared at the end.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/replace_file.h"

namespace vessik::platform::detail {

// A new name for a temporary file beside `base`.
std::string temporary_name(const std::string& base);
// Whether `name` is one that temporary_name gives for `base`.
bool matches(const std::string& base, const std::string& name);
// Removes the leftovers of `base`'s rewrites in `dir` that no one holds any more.
void clear_leftovers(const std::filesystem::path& dir, const std::string& base);

// The error code a test gives `step` (see testing::before_step), or 0 to let it run.
int injected_failure(testing::Step step);

// Each system's own.
// Removes a leftover temporary file unless a living rewrite still holds it.
bool remove_if_abandoned(const std::filesystem::path& path);
// replace_file's work; `text`'s "\n" line ends become the system's here.
std::optional<FileStamp> replace(const std::string& file, const std::string& text,
                                 const std::function<bool()>& still_current);

}  // namespace vessik::platform::detail
