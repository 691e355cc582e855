#pragma once
// The text of a list, in the one layout every rewrite writes; the locked change
// writes it as it reads the old list.

#include <cstddef>
#include <string>
#include <string_view>

namespace vessik::list::detail {

class ListText {
public:
    explicit ListText(size_t reserve);
    void add(std::string_view id, std::string_view file_path);
    std::string finish() &&;

private:
    std::string out_;
    size_t entries_ = 0;
};

}  // namespace vessik::list::detail
