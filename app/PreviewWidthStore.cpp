/*
 * Keeps one number in a small text file, with the same range check on reading and writing, so a
 * width that save() accepts is one load() takes back.
 */
#include "app/PreviewWidthStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kodeon {

namespace {

constexpr char kKey[] = "previewWidth=";
constexpr qint64 kMaxFileBytes = 4096;

} // namespace

PreviewWidthStore::PreviewWidthStore() : path_(defaultPath()) {}

QString PreviewWidthStore::defaultPath() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.local/state");
    }
    return base + QStringLiteral("/kodeon/window-state");
}

std::optional<int> PreviewWidthStore::load() const {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // A key beyond the first 4096 bytes is not found.
    const QByteArray content = file.read(kMaxFileBytes);
    for (const QByteArray& line : content.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.startsWith(kKey)) {
            continue;
        }
        bool ok = false;
        // sizeof counts the terminating zero: 14 - 1 skips 13 characters, and "previewWidth=300"
        // leaves "300".
        const int width = trimmed.mid(static_cast<qsizetype>(sizeof kKey - 1)).toInt(&ok);
        if (ok && width >= kMinWidth && width <= kMaxWidth) {
            return width;
        }
        // The first line with the key decides; later ones are not tried.
        return std::nullopt;
    }
    return std::nullopt;
}

bool PreviewWidthStore::save(int width) const {
    if (width < kMinWidth || width > kMaxWidth || !QDir().mkpath(QFileInfo(path_).absolutePath())) {
        return false;
    }
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(kKey + QByteArray::number(width) + '\n');
    // A failed write above surfaces here: commit() then returns false and the old file stays.
    return file.commit();
}

} // namespace kodeon
