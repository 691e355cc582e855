#pragma once
// A short text at the foot of the panel, where the user is looking: why a change
// did not happen, or why the list cannot be read now.

#include <QString>

class QLabel;
class QWidget;

namespace vessik {

enum class Notice {
    brief,    // a few seconds, then gone
    lasting,  // until replaced; an empty text takes it away
};

// Shows text on panel. A brief notice is shown over a lasting one, which comes back after it.
void show_notice(QWidget& panel, const QString& text, Notice kind);

// The notice label now on panel, or null when none is shown.
QLabel* shown_notice(const QWidget& panel);

// How long a brief notice stays.
inline constexpr int kBriefNoticeMs = 6000;

}  // namespace vessik
