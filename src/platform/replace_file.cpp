// The steps of a rewrite that do not depend on the system; replace_file_posix.cpp
// and replace_file_windows.cpp hold the rest.
#include <cctype>
#include <random>
#include <string_view>
#include <system_error>

#include "platform/replace_file_common.h"

namespace fs = std::filesystem;

namespace vessik::platform {
namespace {

// ".default.xml.vessik-Ab3xY9q2.tmp": hidden on Linux, and a name no one else would give a file.
constexpr std::string_view kMark = ".vessik-";
constexpr std::string_view kTail = ".tmp";
constexpr size_t kRandom = 8;

}  // namespace

namespace detail {

std::string temporary_name(const std::string& base) {
    static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937 rng{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof chars - 2);
    std::string name = "." + base + std::string(kMark);
    for (size_t i = 0; i < kRandom; ++i) name += chars[pick(rng)];
    return name + std::string(kTail);
}

bool matches(const std::string& base, const std::string& whole) {
    const std::string_view name = whole;
    const std::string head = "." + base + std::string(kMark);
    if (name.size() != head.size() + kRandom + kTail.size()) return false;
    if (name.substr(0, head.size()) != head || name.substr(name.size() - kTail.size()) != kTail) return false;
    for (char c : name.substr(head.size(), kRandom))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// Leftovers of a rewrite that was killed before it could clean up; nothing else is
// touched, and no file that a rewrite still writes.
void clear_leftovers(const fs::path& dir, const std::string& base) {
    std::error_code ec;
    for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (matches(base, it->path().filename().u8string())) remove_if_abandoned(it->path());
    }
}

int injected_failure(testing::Step step) { return testing::before_step ? testing::before_step(step) : 0; }

}  // namespace detail

std::optional<FileStamp> replace_file(const std::string& file, const std::string& text,
                                      const std::function<bool()>& still_current) {
    return detail::replace(file, text, still_current);
}

bool is_temporary_of(const std::string& file, const std::string& name) {
    return detail::matches(fs::u8path(file).filename().u8string(), name);
}

namespace testing {
int (*before_step)(Step) = nullptr;
}  // namespace testing

}  // namespace vessik::platform
