#include "panel/feedback/RefusalReason.h"

#include "platform/FileSystem.h"

namespace velto::RefusalReason {
namespace {

/// The reason without the full stop some descriptions end with.
QString bare(const QString &reason) {
    const QString trimmed = reason.trimmed();
    return trimmed.endsWith(QLatin1Char('.')) ? trimmed.chopped(1) : trimmed;
}

/// The words the system gives for a refused permission: the file's or its folder's mode, or a flag that forbids it.
bool isPermissionRefusal(const QString &reason) {
    return reason == QStringLiteral("Permission denied") || reason == QStringLiteral("Operation not permitted");
}

/// The words the system gives for a file larger than Velto reads whole.
bool isSizeRefusal(const QString &reason) {
    return reason == QStringLiteral("File too large");
}

QString largestReadableSize() {
    return QStringLiteral("%1 MiB").arg(largestReadableFileBytes / (1024 * 1024));
}

} // namespace

QString whyUnreadable(const QString &reason) {
    const QString words = bare(reason);
    if (isPermissionRefusal(words)) {
        return QStringLiteral("You don’t have permission to read it. Allow reading it to open it as a page.");
    }
    if (isSizeRefusal(words)) {
        return QStringLiteral("It is larger than the %1 that Velto reads. Split it into smaller files to open them "
                              "as pages.")
            .arg(largestReadableSize());
    }
    return reason;
}

QString whyNotSaved(const QString &reason) {
    const QString words = bare(reason);
    if (isPermissionRefusal(words)) {
        return QStringLiteral("No permission to write the page · allow changes to its file and folder");
    }
    if (isSizeRefusal(words)) {
        return QStringLiteral("The page’s file would be too large · take some text out");
    }
    return reason;
}

} // namespace velto::RefusalReason
