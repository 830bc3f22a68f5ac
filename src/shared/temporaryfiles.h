#pragma once
// The temporary files saves make beside their targets, and a record of them per running instance.
//
// A name alone never makes a file ours: the user may keep files called like our temporaries. Each
// instance keeps a record file (in the user's data folder) of the temporaries it made and has not
// yet renamed or removed, and holds a lock on it while it runs. A record nobody holds belongs to an
// instance that was killed or crashed; what it lists is removed at the next start or open, and
// nothing else. What the engine writes beside one of these temporaries ("<temporary>.sx-XXXXXX",
// made after it) counts as listed with it.

#include <QString>

namespace TemporaryFiles {

// A new, empty file "<target>.wyn-XXXXXX.tmp" beside target, made by this call alone and listed in
// this instance's record before anything is written into it; empty with errno's value in why when
// none could be made. A record that cannot be written does not stop the save.
QString createBeside(const QString& target, int& why);
// The temporary is gone (renamed over its target, or removed): no longer listed.
void released(const QString& path);
// Removes what the records of instances no longer running list (owned by this user, regular files
// only) and those records; the number of files removed.
int removeLeftByEndedInstances();
// The folder of the records.
QString recordFolder();

} // namespace TemporaryFiles
