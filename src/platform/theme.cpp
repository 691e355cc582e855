/*
 * Asks Windows for the high-contrast flag; a failed query counts as off.
 */
#include "platform/theme.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vessik::platform {

bool high_contrast_asked() {
#ifdef _WIN32
    HIGHCONTRASTW hc{};
    // The call requires cbSize filled in beforehand.
    hc.cbSize = sizeof(hc);
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(hc), &hc, 0) && (hc.dwFlags & HCF_HIGHCONTRASTON);
#else
    return false;
#endif
}

}  // namespace vessik::platform
