// What saves through the atomic writer (Stream_Atomic.h) leave behind when they are killed or
// fail part way, and who may take it. Its rules:
//
// 1. A temporary (".NAME.XXXXXX.korbsave" beside the file, "NAME.XXXXXX.korbsave" in the
//    user's state folder) holds nothing anyone needs once its save is gone: the clean-up removes
//    it, where it is this user's, a regular file, and not locked by a save still going on. It is
//    locked through a descriptor open for writing (NFS takes an exclusive lock on no other), or
//    for reading where this user may not write it. One that cannot be locked at all stays.
// 2. A temporary that is only another name of the file itself (a save linked it into place and
//    could not take its own name away) goes, though whoever holds the file has it locked.
// 3. A kept copy (".korbcopy") may hold the only whole content of a save in place that did not
//    finish, and another program's file a save could not give back its name (".korbkept") is
//    that program's: no clean-up takes either. The user is told of kept copies instead.
// 4. Nothing else is touched, and failures are ignored: a clean-up never stops a save or an
//    open.
#pragma once

#include <string>
#include <vector>

namespace korb {

// Removes what writes of `path` through an AtomicFileStream left behind when they were killed
// part way: the temporaries of its name beside the file (beside the link's target for a link)
// and in the user's state folder, by rules 1 and 2.
void removeStaleSaveTemporaries(const std::string& path);

// The kept copies of saves written in place that did not finish of the file `path` names now:
// beside it (beside the link's target for a link), ".NAME.XXXXXX.INODE.korbcopy" of any NAME
// whose INODE is the file's, on its file system, so that a save through one name is found by
// every name of the file in that folder, and ".NAME.XXXXXX.korbcopy", which records no inode,
// by its name; in the user's state folder, "NAME.XXXXXX.DEVICE.INODE.korbcopy" whose device
// and inode are the file's, whatever folder it is named from. Sorted by path.
std::vector<std::string> KeptSaveCopiesOf(const std::string& path);

}  // namespace korb
