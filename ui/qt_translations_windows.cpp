#include <QCoreApplication>

#include "qt_translations.h"

namespace torvane {

// Not the folder that QLibraryInfo names: Qt derives it from its install prefix, which for the
// shipped program lies outside the program's own folder. The program runs as administrator and
// reads nothing from folders that it did not bring.
QString QtTranslationsFolder() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
}

}  // namespace torvane
