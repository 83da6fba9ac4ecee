#pragma once

#include "platform/descriptor.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

struct Resolution;
enum class RightsGiven;

// How a save goes, chosen once from the target, its folder and their attributes (the table
// below); a save by rename turns into one in place where the commit finds that it must.
enum class SaveStrategy {
    // Into the target itself, opened now: a device, a pipe, the program's own output.
    WrittenDirectly,
    // Into a new file beside the target, which the commit renames into the target's place.
    ReplacedByRename,
    // Gathered in a private file, which the commit copies into the old file itself.
    WrittenInPlace,
    // Gathered so too, and copied into a new file the commit makes (a folder that keeps every
    // name made in it).
    MadeAtCommit,
};

// Writes a file that a user keeps so that a failure never damages the old one. How each target
// is saved, or the words of its refusal, under the headings of docs/saving.md (a refusal of the
// target comes before anything is made or opened):
//
// | case                                           | strategy         | refused (words)           |
// | ---------------------------------------------- | ---------------- | ------------------------- |
// | A save takes the place only when whole         |                  |                           |
// |   no file of the name; a file of one name      | ReplacedByRename |                           |
// |   a folder that is full or read-only, a disk   |                  | the system's words        |
// |   that fails                                   |                  |                           |
// | Rights                                         |                  |                           |
// |   a file the user may not write (root may), an |                  | "File is read-only"       |
// |   immutable or append-only file                |                  |                           |
// |   a file whose rights a new file cannot take   | WrittenInPlace   |                           |
// |   (found at the commit)                        |                  |                           |
// | Symbolic links                                 |                  |                           |
// |   a loop of links                              |                  | "Too many levels of       |
// |                                                |                  | symbolic links"           |
// |   a link of /proc to a file no name here leads | WrittenInPlace   |                           |
// |   to                                           |                  |                           |
// |   a link of /proc to a file since deleted      |                  | "No such file or          |
// |                                                |                  | directory"                |
// | Shared folders                                 |                  |                           |
// |   another's link, file or FIFO in a sticky     |                  | "Permission denied"       |
// |   folder all may write into                    |                  |                           |
// |   another's file in a sticky folder (not to be | WrittenInPlace   |                           |
// |   renamed over)                                |                  |                           |
// |   another file under the temporary name at the |                  | "Another file took the    |
// |   commit                                       |                  | name of the save's        |
// |                                                |                  | temporary file ..."       |
// |   none: the temporary file moved or removed    |                  | "The save's temporary     |
// |                                                |                  | file ... was moved while  |
// |                                                |                  | the save was under way"   |
// |   the folder removed                           |                  | "The folder ... was       |
// |                                                |                  | removed while the save    |
// |                                                |                  | was under way"            |
// |   another file in the target's name at the     |                  | "Another file took the    |
// |   commit, or none where there was one          |                  | place of ... while the    |
// |                                                |                  | save was under way"       |
// |   a set-ID file or one with capabilities of    | WrittenInPlace   |                           |
// |   another owner (found at the commit)          |                  |                           |
// |   a name linked to the new file before it took |                  | "Another name was linked  |
// |   the place, or as its rights are given (its   |                  | to the new file of ..."   |
// |   set-ID bits and capabilities are not given,  |                  |                           |
// |   or are taken back)                           |                  |                           |
// |   the new file moved out of its place as its   |                  | "The new file of ... was  |
// |   rights are given (they are taken back)       |                  | moved out of its place    |
// |                                                |                  | while the save was under  |
// |                                                |                  | way ..."                  |
// | Files written in place                         |                  |                           |
// |   a file of several hard links; a mount point  | WrittenInPlace   |                           |
// |   a file linked to another name while the save | WrittenInPlace   |                           |
// |   is under way (found at the commit)           |                  |                           |
// |   a writable file in a folder that takes no    | WrittenInPlace   |                           |
// |   new file                                     |                  |                           |
// |   a file in a folder that only takes new names | WrittenInPlace   |                           |
// |   no file in such a folder                     | MadeAtCommit     |                           |
// | Devices, FIFOs, sockets, folders and the program's own output                                 |
// |   a device; a FIFO a program reads             | WrittenDirectly  |                           |
// |   a FIFO nobody reads; a socket                |                  | "No such device or        |
// |                                                |                  | address"                  |
// |   a folder                                     |                  | "Is a directory"          |
// |   /dev/stdout, /dev/fd/N, /proc/self/fd/N      | WrittenDirectly  |                           |
// |   such a descriptor open only for reading      |                  | "Bad file descriptor"     |
// | Long paths                                     |                  |                           |
// |   a folder whose path is longer than the       | as any other     |                           |
// |   system takes                                 |                  |                           |
//
// Replaced by rename: the content goes to a new file beside the target, under a name no existing
// file has, readable by this user alone; `Commit` flushes it to disk, gives it the old file's
// owner, group, mode, access ACL (the minimal one of a file without an ACL of its own too, so
// that the folder's default ACL, which the new file took when it was made, gives nobody a right
// the old file did not) and the extended attributes its user may set and see (one the user
// cannot list, as trusted.* attributes are hidden from all but root, is not kept), else the
// rights a file newly made in the folder gets (the folder's default ACL, or 0666 less the umask,
// both read without /proc where it is not the kernel's own, checked by statfs: the umask then as
// the process started), and
// renames it into the target's place. On a file system that has no modes of its own (of a kind
// without them, such as FAT, or where a new file shows modes it was not made with), the new file
// keeps the one the file system gives. Until the commit succeeds the target is untouched; a
// failed or abandoned replacement removes its temporary file from the folder it was made in
// (moved meanwhile or not), and so do an exit and, once `RemoveOwnedNamesOnSignals` is in place,
// an interrupt, a termination request, a hang-up or a quit request. Every step works relative to
// the target's folder, so a folder whose path is longer than the system takes is no different.
// A user who may rename names in the folder (one all may write into without the sticky bit, a
// sticky one of that user's, one a group with other members may write into) cannot turn the save
// against its user: the commit reaches the temporary file only through the descriptor that made
// it, never gives rights to another file, and fails ("Another file took the name of the save's
// temporary file ...") where another file stands under the temporary name, before the rename or,
// renamed into the place in its stead, after it (where it then goes back); where the name holds
// nothing, the failure says that the file was moved or removed, or its folder removed. The save's
// own file goes from every name another user moved it to in its folder, and one that still has a
// name elsewhere is named in `Error`. The file replaced is
// the one the target's name held when the save began: its rights are read from it then, and the
// commit exchanges the two names, so that it knows what it replaced; where the name held another
// file by then, the names go back and the save fails ("Another file took the place of ... while
// the save was under way; the older file is now ..."), and a new file never goes over a file that
// came into its name meanwhile. A file system that cannot exchange names (network and user-space
// ones) has both names checked and the new file renamed over the old one; what that rename did is
// seen afterwards, as the moment between the check and the rename cannot be closed: another file
// renamed into the place in the new file's stead goes back, and where the old file, held open
// since the save began, kept its count of names, it was moved aside and another file in its name
// replaced, or it was linked to another name and replaced, which nothing tells apart: the save
// fails and says both ("...; the rename replaced the file then in its place (the older file, or
// another put there): pics/pic.gif now holds the new content, ...; the older file is now ...").
// Where the old file went is told by a name it still has (where it was moved, or linked), and it
// is called removed only where it has none. Where putting names back fails (another user took a
// file back meanwhile), the failure says what the target's name holds then. Set-ID bits and file
// capabilities are given only once the file is known to hold the place, before anyone but its
// writer may write into it (the old file's rights, but for those bits and others' right to
// write, are given before the rename), and only to a file of one name; the place and the names
// are checked again once they are given, and a file moved out of its place or linked meanwhile has
// them taken back and fails the save. An old file of another owner that has them is written in
// place. The old file's names are counted again, from the descriptor held, before the commit and
// after the exchange: one linked to another name meanwhile is written in place. From the exchange
// (or the rename) until every right is given and the old name removed, an interrupt, a
// termination request, a hang-up or a quit request waits, then ends the process: a save it ends
// leaves the old file whole with its rights, or the new content in the place with all of them.
//
// Symbolic links are followed as the kernel follows them, the file they lead to is replaced and
// the links stay. The kernel's own links in /proc are followed by opening them, as the kernel
// does, so that /proc/PID/root/... and /proc/PID/cwd/... lead into the process's folders, in its
// mount namespace too; a last name such as /proc/PID/fd/N is replaced as the file its link's text
// names where that is the very file, so that no file is made of the link's text. The sticky
// folders' refusals hold whatever the system's setting, for root too: another user can neither
// lead a save elsewhere nor receive it in a file put where it will land, before the save or
// during it.
//
// Written in place, a file keeps every right but what the kernel takes from any file that another
// than root writes into: its set-user-ID bit, and its set-group-ID bit where its group may
// execute it; and its capabilities, which the kernel takes from any file written into and which
// are set back where this process may set them (root) and nobody else may write into the file. The
// file opened is the one checked, never one put in its name meanwhile. Its content is gathered in a
// private temporary file (in the temporary folder, TMPDIR, else the system's; beside the target
// when found at the commit) and copied in at the commit, and no old byte is overwritten before room
// for the whole content is certain: where the file system can reserve it, the free room must cover
// it and it is reserved; elsewhere the part beyond the old end is written first; where an overwrite
// takes new blocks too (a file system that copies on write, an old file with holes) the free room
// this user may fill must cover it. A refusal gives back all it took and nothing the file held:
// what it wrote beyond the old end is cut off, the room it reserved and nobody wrote into is freed.
// A signal that comes during the copy acts once it is done and the capabilities are set back.
//
// Written directly, the target has no contents to keep: this process's own descriptor is written
// through a copy of it, as the process's own output goes; a pipe only while a program reads it
// (without one the save fails rather than waits), and a reader that goes away fails the save
// ("Broken pipe") without ending the process by SIGPIPE.
class FileReplacement {
public:
    // Resolves the target, chooses how to save it and makes the temporary file. `IsOpen` tells
    // whether that worked and `Error` why not.
    explicit FileReplacement(const std::string& target);
    // The same for the file `name` of the folder open as `folder` (a path descriptor will do),
    // whose path is `folderPath` (for messages): the target is looked up from that folder, however
    // it was renamed since it was opened, whatever stands in its path's names now; links in `name`
    // are followed as above. It opens what it needs for itself: the caller may close `folder`.
    FileReplacement(int folder, const std::string& folderPath, const std::string& name);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    bool IsOpen() const { return stream_ != nullptr; }

    // The temporary file as a stream, for writers that write through stdio.
    std::FILE* Stream() const { return stream_; }

    // The file to write by name, for writers that must open a file by name: the temporary file
    // (it exists and is empty; the writer may truncate it, but not make it anew: the commit takes
    // only the file this replacement made, and refuses where another stands under its name; a
    // path longer than the system takes cannot be opened so), or, written directly, the target
    // itself; empty where the replacement is not open. Call `Commit` after the writer closed it.
    // It lies beside the target only when the commit renames it there (see `WritesInPlace`).
    const std::string& TemporaryPath() const {
        return strategy_ == SaveStrategy::WrittenDirectly && pending_ ? resolved_ : temporary_.path;
    }

    // Whether the commit writes into the target itself rather than renaming a new file over it
    // (every strategy but `ReplacedByRename`, as chosen when the replacement was made; a file
    // whose rights the new file cannot take is found only at the commit, which copies the
    // content into it).
    bool WritesInPlace() const { return strategy_ != SaveStrategy::ReplacedByRename; }

    // Writes bytes to the stream; false, with `Error` set, when not all were written.
    bool Write(const void* data, size_t size);
    bool Write(std::string_view text) { return Write(text.data(), text.size()); }

    // Takes the finished file `name` of the folder open as `folder` as the content, after what was
    // written: a file of this user's, of one name, in a folder of the caller's that nobody else
    // may write into, reached only through that folder's descriptor. Where the commit renames and
    // nothing was written, the file itself becomes the temporary file (exchanged with the empty
    // file under its name, readable by this user alone) and nothing more may be written (`IsOpen`
    // is false from then); else its bytes are written (also where it lies on another file system,
    // or on one that cannot exchange names). It never replaces a file another user put under the
    // temporary name: the take then fails ("Another file took the name of the save's temporary
    // file ..."), that file stays, and the save's empty file goes from where it was moved to, or
    // `Error` says where it is. False, with `Error` set, where it cannot.
    bool TakeFinishedFile(int folder, const std::string& name);

    // Readies the commit: does every step that may be refused for want of room or rights, and
    // changes no old byte. The content is flushed and synced and its name checked; renamed, it
    // gets its rights (but set-ID bits, capabilities and, where those wait, others' right to
    // write), or the commit turns to the old file in place; in place, room for the whole content
    // is taken (reserved, or written beyond the old end). `Commit` then only renames or
    // overwrites, which only a failing disk stops; a replacement readied and then discarded gives
    // back what this took. For a set of files that must change together: ready every one before
    // the first commits. False, with `Error` set and the temporary file removed, where a step
    // fails. `Commit` calls it where it was not.
    bool Prepare();

    // Flushes, syncs and closes the temporary file and renames it into the target's place (or,
    // in place, copies it into the target, cut to its length, and syncs that). False, with
    // `Error` set and the temporary file removed, when any step fails; only a failure of the
    // disk itself while the old bytes are overwritten in place, while a refused save cuts the
    // file back, or while the folder is synced after the rename, can have changed the target,
    // and `Error` then tells what was left ("…; the file holds the new content, but its new name
    // may not be on disk"). A new file made at the commit in a folder that keeps every name made
    // in it stays, empty, where the copy into it failed, and `Error` says so.
    bool Commit();

    // Removes the temporary file; the target stays as it was. Where the file cannot be removed
    // (a file system made read-only meanwhile), `Error` says so and names it ("Read-only file
    // system; the temporary file pics/.pic.gif.1f2e3d.saving could not be removed (Read-only
    // file system)"), as it does after a failed `Commit`.
    void Discard();

    // The system's text for the first failure ("No space left on device"), empty while none. When
    // a failing disk stopped a save in place after it changed the file, or a refused one could not
    // undo what it did, what the file was left with follows ("Input/output error; the file is left
    // 41294 bytes long: its first 12288 bytes are new, the rest are still the old file's", "No
    // space left on device; the file is left 165536 bytes long, with new bytes after its old
    // 100000 (cutting it back failed: Input/output error)").
    const std::string& Error() const { return error_; }

    // The reason given for an existing file that the user may not write.
    static constexpr const char* kReadOnly = "File is read-only";

private:
    // The file the content goes to before the commit: beside the target, or, for a save in place,
    // in the temporary folder (or beside the target, where the commit turned the save so).
    struct Temporary {
        // Its folder, open as a path, its name there and its path as the user would give it: the
        // writer's own steps reach it through the folder, however long its path.
        Descriptor folder;
        std::string name;
        std::string path;
        std::string folderPath;
        // The file, open for reading and writing since it was made: every step of the commit
        // reaches the content through it, never through the file's name, which another user may
        // rename in a folder shared with others.
        Descriptor file;
        // The process that made it, which alone removes it (the cleanup at exit and on signals
        // removes it through `folder` too).
        pid_t maker = 0;
    };

    void Fail(int errorNumber);
    // Chooses how to save the target `found` (whose path as given is `target`) and opens it.
    void Open(const Resolution& found, const std::string& target);
    // Opens the target as its strategy asks.
    void OpenDirect(const Resolution& found);
    void OpenBeside(const Resolution& found);
    // Gathers the content in a private temporary file, to be copied at the commit into the file
    // `checked` (opened now), or, where it is null, into a new file made then.
    void OpenGathered(const struct stat* checked);
    // Opens the file `checked` of the target's name for writing: -1, with errno set, where it is
    // not that file (EAGAIN) or cannot be opened.
    Descriptor OpenChecked(const struct stat& checked);
    // Takes the file the save replaces, `found` by the resolution, as the save begins: opened
    // for reading where this user may. False, with `Error` set, where the name no longer holds
    // it or it cannot be opened.
    bool TakeOld(const struct stat& found);
    // Whether `name` in `folder` holds the file the save began with.
    bool NameHoldsOld(int folder, const std::string& name) const;
    // Tells in `Error` that the target's name no longer holds the file the save began with, then
    // `left` (what a step that put names back left, where it failed), and where that file is now,
    // where the kernel tells.
    void FailReplaced(const std::string& left = "");
    // Whether the file the save began with has more names now than it had then (a hard link made
    // meanwhile), as its descriptor tells.
    bool OldGotOtherNames() const;
    // What the target's name holds now, in words for `Error` ("pics/pic.gif now holds the new
    // content ..."), where a step that put names back failed.
    std::string WhatPlaceHolds() const;
    // Removes the save's temporary file from every name another user moved it to in its folder,
    // and adds to `Error` each name it removed, and where the file is where it still has one
    // (elsewhere, or one it could not remove).
    void RemoveStrayNames();
    // Tells in `Error` why the temporary name no longer holds the save's own file: another file
    // took it, the folder was removed, or the file itself was removed or moved.
    void TellTemporaryTaken();
    // Whether the target's name holds the file open as `fd`.
    bool NameHoldsFile(int fd) const;
    // Adds to `Error` where the file the save began with is now, where the target's name no
    // longer holds it.
    void TellWhereOldIs();
    // Writes through the descriptor `fd`.
    void WriteDirectlyTo(Descriptor fd);
    // What `Prepare` readied for the commit.
    struct Ready;
    // Makes the temporary file in the folder open as `folder` (whose path is `folderPath`), under
    // a name made from the target's that no file has and that the folder accepts however long the
    // target's name is, readable and writable by this user alone, keeps it open and hands it to
    // the cleanup at exit and on signals in the same step. False, with errno set, where it cannot.
    bool MakeTemporary(int folder, const std::string& folderPath);
    // Opens the stream on a copy of the temporary file's descriptor; where that fails, the
    // replacement is discarded.
    void OpenStream();
    // Whether `name` in `folder` is the temporary file this replacement made.
    bool HoldsOwnFile(int folder, const std::string& name) const;
    // Whether the temporary name still holds the file this replacement made; where it does not,
    // `Error` says so.
    bool TemporaryNameHoldsOwnFile();
    // Flushes and closes the stream; false, with the reason, when either fails.
    bool CloseStream();
    // Readies the commit of each strategy; false, with the replacement discarded, where a step
    // fails.
    bool PrepareRename();
    bool PrepareInPlace();
    // Gives the new file, still under its temporary name, the rights that let others at it (the
    // old file's but those held back, or a new file's), the last step before it takes the place;
    // Failed, with `Error` set, where another file stands under its name or a step fails.
    RightsGiven GiveRights();
    // Turns a save by rename into one in place of the old file (whose rights the new file cannot
    // take, or a mount point found only at the rename), and readies it.
    bool TurnInPlace();
    // The commit of each strategy, once readied.
    bool CommitRename();
    bool CommitInPlace();
    // How the new file took the target's place, or why not (`error` 0: it took it).
    struct Placement {
        int error = 0;
        // Another file took the temporary name (and was put back where the rename took it).
        bool theirs = false;
        // The target's name no longer held the file the save began with (or, for a new file,
        // held one).
        bool replaced = false;
        // Without an exchange: the old file kept its count of names through the rename over it,
        // so that it was moved or linked to another name meanwhile, and what the rename replaced
        // (it, or another file put in its name) cannot be told.
        bool oldRenamed = false;
        // The old file got another name meanwhile (and went back, to be written in place).
        bool linked = false;
        // What the place was left with, where putting names back failed; empty where it did not.
        std::string left;
        // The new file, in its place.
        Descriptor file;
        // What became of the old file once it left the place, where it did not simply go: told
        // after what the save came to ("; the older file is left as ..."). `oldError` is the
        // error that kept it, `oldMoved` whether another user moved it or linked it to another
        // name meanwhile.
        std::string oldNote;
        int oldError = 0;
        bool oldMoved = false;
    };
    // Puts the new file in the place of the old one, which must still hold it, or in a place
    // that must still be free; with the signals held.
    Placement ExchangeWithOld();
    // The same on a file system that cannot exchange names: the names checked, a rename over the
    // old file, and what it replaced found from the old file's count of names.
    Placement RenameOverOld();
    // Takes the old file, under the temporary name once the names are exchanged, out of the way:
    // its set-ID bits and capabilities off through its descriptor, then every name of it in the
    // folder, each only while it still leads to it; tells in `placement` what is left where.
    void RetireOld(Placement& placement);
    // Where the rename took another file from the temporary name into the place: puts it back,
    // and tells in `placement` where that fails.
    void PutTheirsBack(Placement& placement);
    Placement RenameAsNew();
    // Makes the new file the commit copies into, with its status in `made`.
    bool MakeTarget(struct stat& made);
    // Removes the file MakeTarget made, where a failed copy left it empty.
    void RemoveMadeTarget(const struct stat& made);
    // Sets back on `target_` the capabilities the kernel took as it was written into, where this
    // process may; where that fails, `failure` (if 0) and `left` tell.
    void SetCapabilityBack(int& failure, std::string& left);
    // Syncs the target's folder after the rename; false, with `Error` set, where the disk fails.
    bool SyncFolder();
    // Tells in `Error` that the temporary file could not be removed, for `reason`, and names it.
    void TellTemporaryLeft(int reason);

    SaveStrategy strategy_ = SaveStrategy::ReplacedByRename;
    // Whether a commit is due: the target was opened, the temporary file made.
    bool pending_ = false;
    std::string resolved_;
    // The folder that holds the target, open as a path, and the target's name in it.
    Descriptor folder_;
    std::string name_;
    // The folder's path as given, for messages.
    std::string folderPath_;
    // The target's name is a link of /proc to the file itself, which it is opened through.
    bool throughLink_ = false;
    // Whether the target was a file when the save began, and that file: open for reading (unless
    // this user may not read it), its status when found.
    bool hadOld_ = false;
    struct OldFile {
        Descriptor file;
        struct stat status {};
        bool unreadable = false;
    } old_;
    // The file a save in place copies into, open for writing (a device or a pipe written
    // directly is written through the stream).
    Descriptor target_;
    Temporary temporary_;
    // Set by `Prepare`, until the commit or the discard.
    std::unique_ptr<Ready> ready_;
    std::FILE* stream_ = nullptr;
    std::string error_;
};

// Removes from the folder open as `folder` the temporary files that saves left beside their places
// when their process was killed (SIGKILL) or the machine lost power: files named as a save names
// its temporary file ("." + the name saved, cut as a save cuts it to fit, + "." + six hexadecimal
// digits + ".saving") for a name `savedFor` accepts (given as cut), of this user's, of one name,
// looked at without following a link, that no process holds. A save holds its temporary file (a
// lock the kernel lets go of however the process ends) from a moment after it made it: the empty
// file it makes, the finished file it takes (FileReplacement::TakeFinishedFile) and the older file
// while it stands under that name as the two exchange places. An empty one changed within the
// last minute stays where `othersUnderWay` (a save that has just made it may not hold it yet).
// Only in a folder where no other user may rename names (another user could give a file of this
// user's such a name there), on a file system that this machine alone reaches (elsewhere a save
// on another machine holds its file by a lock this machine does not see); elsewhere nothing is
// removed.
void RemoveTemporaryFilesOfEndedSaves(int folder,
                                      const std::function<bool(const std::string&)>& savedFor,
                                      bool othersUnderWay);

// Replaces the file at `path` with `contents` as above. False, with the reason in `error` when
// given, when the old file had to stay.
bool ReplaceFileContents(const std::string& path, std::string_view contents,
                         std::string* error = nullptr);

} // namespace platform
