#pragma once
// Following the file: the panel shows the list again when another program or
// panel, or an editor, changed it.

namespace vessik {

// Shows the list again when the file changed since the panel last read or
// wrote it (another program or panel, an editor). A list that no longer reads,
// still so on a look kFollowMs later (an editor writing in place empties it for
// a moment), leaves the lines as they were, says why on the panel until it reads
// again, and refuses every change until then.
void follow_the_file();
// From now on the panel looks at the file whenever the system says it or its
// folder changed; where the system cannot tell, every kSlowFollowMs.
void start_following();
// How long a version that did not read is given to be written whole.
inline constexpr int kFollowMs = 300;
// How often the panel looks at a file the system cannot watch for it.
inline constexpr int kSlowFollowMs = 3000;

}  // namespace vessik
