#pragma once
// What a line is called: the name it shows at rest and the name a screen reader gives it.

#include <QChar>
#include <QString>

namespace vessik {

#ifdef _WIN32
inline constexpr QChar kSeparator = u'\\';
#else
inline constexpr QChar kSeparator = u'/';
#endif

// What a label shows: the text after the last separator; the whole path
// without one; empty when the path ends with one.
QString display_name(const QString& path, QChar separator = kSeparator);

// The name a screen reader gives a line: what the line shows at rest.
QString accessible_name(const QString& path);

}  // namespace vessik
