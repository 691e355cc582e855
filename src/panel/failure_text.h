#pragma once
// The one place a failure's kind and arguments become a sentence the user reads,
// in the user's language (context "Failure" for the translator).

#include <QString>

#include "failure/failure.h"

namespace vessik {

// The failure as a whole sentence, its arguments put in its %1..%n.
QString failure_text(const Failure& failure);

// Has the boundary (failure/boundary.h) word failures so: on stderr, in the notice
// and in the start-up message box.
void install_failure_words();

}  // namespace vessik
