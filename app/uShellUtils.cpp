/*
 * Turns a reserved page file into a plain name that outlives the reservation object.
 */
#include "app/uShellUtils.h"

#include "document/TempFile.h"

#include <QFile>

QString MakeTempFileName() {
    leafrun::ReservedFile file = leafrun::createPageFile();
    const QString name = QFile::decodeName(QByteArray::fromStdString(file.name()));
    file.keep();
    return name;
}
