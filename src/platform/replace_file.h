#pragma once
// Putting a new text in place of a file, whole or not at all. Plain C++: the list
// file uses it, and it knows nothing of Qt.

#include <stdexcept>
#include <string>

namespace vessik::platform {

struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Replaces the content of the existing file `file` (a symbolic link keeps
// pointing at it) with `text`, whose "\n" line ends become the platform's. The
// new text is flushed to disk before it takes the old one's place, and the
// file keeps its permissions (on Windows its attributes and access rights).
// On failure the old content stays and no temporary file is left; throws
// FileError naming `file` and the reason.
void replace_file(const std::string& file, const std::string& text);

// What a temporary file of replace_file for `file` is called: the one name
// pattern its leftovers are recognised by.
bool is_temporary_of(const std::string& file, const std::string& name);

}  // namespace vessik::platform
