#include "failure/failure.h"

namespace vessik {

const char* name_of(FailureKind kind) noexcept {
    switch (kind) {
#define VESSIK_FAILURE_NAME(name) \
    case FailureKind::name: return #name;
        VESSIK_FAILURE_KINDS(VESSIK_FAILURE_NAME)
#undef VESSIK_FAILURE_NAME
    }
    return "unknown";
}

Failure::Failure(FailureKind kind, std::vector<std::string> args)
    : kind_(kind), args_(std::move(args)), what_(name_of(kind)) {
    what_ += '(';
    for (size_t i = 0; i < args_.size(); ++i) what_ += (i ? ", " : "") + args_[i];
    what_ += ')';
}

}  // namespace vessik
