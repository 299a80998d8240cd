#include <QLibraryInfo>

#include "qt_translations.h"

namespace torvane {

QString QtTranslationsFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

}  // namespace torvane
