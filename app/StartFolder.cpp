#include "StartFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace {

const QString kListName = QStringLiteral("file_list.lst");

// Copies the regular files of `from` that `to` lacks; the list last, so that a copy cut short
// is completed at the next start. False when a file cannot be copied.
bool CopyMissingFiles(const QDir& from, const QDir& to) {
    QFileInfoList files = from.entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    std::stable_partition(files.begin(), files.end(),
                          [](const QFileInfo& file) { return file.fileName() != kListName; });
    for (const QFileInfo& file : files) {
        const QString target = to.filePath(file.fileName());
        if (QFileInfo::exists(target)) continue;
        if (!QFile::copy(file.filePath(), target)) return false;
        // Installed files may be read-only; the user's copies are the user's to change.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    return true;
}

}  // namespace

QString InstalledSamplesFolder(const QString& programFolder) {
    return QDir::cleanPath(programFolder + QStringLiteral("/" PARCEPT_DATA_FROM_BIN "/samples"));
}

QString UserSamplesFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/parcept/samples");
}

QString EnterMenuStartFolder(const QString& installedSamples, const QString& userSamples) {
    if (QFileInfo::exists(kListName)) return {};
    const QDir target(userSamples);
    if (!target.exists(kListName)) {
        const QDir source(installedSamples);
        if (!source.exists(kListName) || !QDir().mkpath(userSamples) || !CopyMissingFiles(source, target))
            return {};
    }
    if (!QDir::setCurrent(target.absolutePath())) return {};
    return target.absolutePath();
}
