#pragma once
// A failure as the user reads it: a Failure in the panel's words, anything else by what().

#include <QString>
#include <exception>

#include "panel/failure_text.h"

inline QString worded(const std::exception& e) {
    if (const auto* failure = dynamic_cast<const vessik::Failure*>(&e)) return vessik::failure_text(*failure);
    return QString::fromUtf8(e.what());
}
