#pragma once

#include <QByteArray>
#include <QString>

namespace store {

// The agent's messages and media are for the agent's eyes only: folders made
// here are readable by the owner alone (0700), and so are the files (0600).

// Makes the folder and every missing folder above it, each 0700, and sets the
// folder itself to 0700 when it was there already; false when it cannot.
[[nodiscard]] bool makePrivateFolder(const QString& path);
// Creates the file empty, 0600, when it is missing, and sets an existing one to
// 0600; false when it cannot.
[[nodiscard]] bool makePrivateFile(const QString& path);
// Brings a folder made by an earlier build into line: the folder and every
// folder below it 0700, every file below it 0600. Links are left alone and not
// followed. A missing folder is nothing to do; false when a mode cannot be set.
[[nodiscard]] bool makePrivateTree(const QString& folder);
// Replaces the file's content with data in one step (readers see the old file
// or the new, never a part), 0600 from the first byte, whatever the mode of
// the file it replaces; false when it cannot, and then the old file stays.
[[nodiscard]] bool writePrivateFile(const QString& path, const QByteArray& data);

} // namespace store
