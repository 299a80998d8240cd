#include <QCoreApplication>

#include "qt_translations.h"

namespace torvane {

// Not Qt's own folder: that is found relative to Qt6Core.dll's parent folder, outside the
// program's, where another user may put files; the program runs as administrator.
QString QtTranslationsFolder() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
}

}  // namespace torvane
