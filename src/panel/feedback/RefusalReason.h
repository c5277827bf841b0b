#pragma once

#include <QtCore/QString>

/// The system's bare words for why a file was refused ("Permission denied", "File too large"), said as what happened
/// and what the user can do, as Velto's own reasons are. Shared by the panel's banners and tray menu and by the
/// shell's notices, so that one refusal reads the same everywhere.
namespace velto::RefusalReason {

/// The reason a file could not be read, as a sentence: "You don’t have permission to read it. Allow reading it to
/// open it as a page." for "Permission denied"; a reason that is no bare system word comes back as it is.
QString whyUnreadable(const QString &reason);

/// The reason a change could not be saved, in a few words for a banner's line: "No permission to write the page ·
/// allow changes to its file and folder" for "Permission denied"; any other reason comes back as it is.
QString whyNotSaved(const QString &reason);

} // namespace velto::RefusalReason
