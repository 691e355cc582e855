#pragma once
// What the system says about its colours beyond the palette Qt hands out.

namespace vessik::platform {

// Whether the user turned on the system's high-contrast mode. Only Windows
// says so apart from its palette; elsewhere false.
bool high_contrast_asked();

}  // namespace vessik::platform
