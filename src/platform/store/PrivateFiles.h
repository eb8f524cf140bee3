#pragma once

#include <QByteArray>
#include <QString>

namespace store {

// The agent's messages and media are for the agent's eyes only: folders made
// here are readable by the owner alone (0700), and so are the files (0600).
//
// A link in place of a folder or file named here is never followed: its mode
// would be set, and the agent's files written, wherever it points, outside the
// app's folders. Where the app's own can take its place, the link goes (never
// what it points at) with a log line; where it cannot, it is refused.

// Makes the folder and every missing folder above it, each 0700, and sets the
// folder itself to 0700 when it was there already; a link in the folder's
// place is replaced by a folder of the app's own. False when it cannot.
[[nodiscard]] bool makePrivateFolder(const QString& path);
// Creates the file empty, 0600, when it is missing, and sets an existing one to
// 0600; false when it cannot, and for a link in the file's place, which is left
// as it is (its content is not the app's to drop).
[[nodiscard]] bool makePrivateFile(const QString& path);
// Brings a folder made by an earlier build into line: the folder and every
// folder below it 0700, every file below it 0600. Links are left alone and not
// followed. A missing folder is nothing to do; false when a mode cannot be set.
[[nodiscard]] bool makePrivateTree(const QString& folder);
// Replaces the file's content with data in one step (readers see the old file
// or the new, never a part), 0600 from the first byte, whatever the mode of
// the file it replaces; a link in its place is replaced, not written through.
// False when it cannot, and then the old file stays.
[[nodiscard]] bool writePrivateFile(const QString& path, const QByteArray& data);
// Removes the folder and all in it; a link in its place is removed alone,
// never what it points at. True when nothing is left there.
[[nodiscard]] bool removePrivateFolder(const QString& path);

} // namespace store
