#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <sys/types.h>

struct stat;

namespace platform {

// Writes a file that a user keeps so that a failure never damages the old one. The content goes
// to a new file beside the target, under a name no existing file has, readable by this user
// alone; `Commit` flushes it to disk, gives it the old file's owner, group, mode, access ACL (the
// minimal one of a file without an ACL of its own too, so that the folder's default ACL, which
// the new file took when it was made, gives nobody a right the old file did not) and the extended
// attributes its user may set and see (one the user cannot list, as trusted.* attributes are
// hidden from all but root, is not kept), else the rights a file newly made in the folder gets
// (the folder's default ACL, or 0666 less the umask, both read without /proc where it is not
// mounted: the umask then as the process started), and renames it into the target's place. On a
// file system that has no modes of its own (of a kind without them, such as FAT, or where a new
// file shows modes it was not made with), the new file keeps the one the file system gives.
// Until the commit succeeds the target is untouched; a failed or abandoned replacement removes
// its temporary file from the folder it was made in (moved meanwhile or not), and so do an exit
// and, once `RemoveOwnedNamesOnSignals` is in place, an interrupt, a termination request or a
// hang-up. Every step works relative to the target's folder, so a folder whose path is longer
// than the system takes is no different.
//
// Symbolic links are followed as the kernel follows them, the file they lead to is replaced and
// the links stay: a loop of links is refused ("Too many levels of symbolic links"). The kernel's
// own links in /proc are followed by opening them, as the kernel does, so that /proc/PID/root/...
// and /proc/PID/cwd/... lead into the process's folders, in its mount namespace too; a last name
// such as /proc/PID/fd/N is replaced as the file its link's text names where that is the very
// file, else written in place through the link, and refused when the file was deleted ("No such
// file or directory"), so that no file is made of the link's text.
// In a folder with the sticky bit that all may write into (/tmp), a link, a file or a FIFO that
// is neither the user's own nor the folder owner's is refused ("Permission denied"), before
// anything is made or opened, as the kernel refuses another's in such a folder (to root too)
// whatever the system's setting: another user can neither lead a save elsewhere nor receive it
// in a file put where it will land, before the save or during it.
// Nor can a user who may rename names in the folder (one all may write into without the sticky
// bit, a sticky one of that user's, one a group with other members may write into) turn the save
// against its user: the commit reaches the temporary file only through the descriptor that made
// it, never gives rights to another file, and fails ("Another file took the name of the save's
// temporary file ...") where another file stands under the temporary name, before the rename or,
// renamed into the place in its stead, after it. Set-ID bits and file capabilities are given
// only once the file is known to hold the place.
//
// The user's protections hold: an existing file the user may not write is refused ("File is
// read-only") before anything is made, as an editor refuses it, and so is an immutable or
// append-only file, which no writer may change. Some files are written in place, since a new
// file in their place would change what the user has: one with several hard links (every name
// keeps seeing the one file), a file that is a mount point, a writable file in a folder where the
// user may not make a new one or, shared with the sticky bit, may not rename over another's file,
// one reached through a link of /proc that no name here leads to, and, found at the commit, one
// whose rights the new file cannot take (another user's file in a folder shared by a group, a
// mode a file system with modes refuses, an attribute only root may set). In a folder that only
// takes new names (append-only), which would keep a temporary name for good, an old file is
// written in place and a new one is made only at the commit, with the rights any new file there
// gets, and its content copied in. Written in place, a file keeps every right but what the kernel
// takes from any file that another than root writes into: its set-user-ID bit, and its
// set-group-ID bit where its group may execute it; and its capabilities, which the kernel takes
// from any file written into and which are set back where this process may set them (root).
// The file opened is the one checked, never one put in its name meanwhile.
// Their content is gathered in a private temporary file (in the temporary folder, TMPDIR, else
// the system's; beside the target when found at the commit) and copied in at the commit, and no
// old byte is overwritten before room for the whole content is certain: where the file system can
// reserve it, the free room must cover it and it is reserved; elsewhere the part beyond the old
// end is written first; where an overwrite takes new blocks too (a file system that copies on
// write, an old file with holes) the free room this user may fill must cover it. A refusal gives
// back all it took and nothing the file held: what it wrote beyond the old end is cut off, the
// room it reserved and nobody wrote into is freed. A signal that comes during the copy acts once
// it is done. A target that is a device or a pipe (say /dev/null) has no contents to keep and is
// written in place directly, and so is this process's own descriptor named as /dev/stdout,
// /dev/fd/N or /proc/self/fd/N (through a copy of it, as the process's own output goes): a pipe
// only while a program reads it (without one the save fails, "No such device or address", rather
// than waits), and a reader that goes away fails the save ("Broken pipe") without ending the
// process by SIGPIPE. A socket cannot be opened ("No such device or address"), and a folder is
// refused.
class FileReplacement {
public:
    // Resolves the target and makes the temporary file. `IsOpen` tells whether that worked and
    // `Error` why not.
    explicit FileReplacement(const std::string& target);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    bool IsOpen() const { return stream_ != nullptr; }

    // The temporary file as a stream, for writers that write through stdio.
    std::FILE* Stream() const { return stream_; }

    // The temporary file's name, for writers that must open a file by name (the file exists and
    // is empty; the writer may truncate it, but not make it anew: the commit takes only the file
    // this replacement made, and refuses where another stands under its name; a path longer than
    // the system takes cannot be opened so). Call `Commit` after the writer closed it.
    // It lies beside the target only when the commit renames it there (see `WritesInPlace`).
    const std::string& TemporaryPath() const { return temporary_; }

    // Whether the commit writes into the target itself rather than renaming a new file over it:
    // a device or a pipe, a file of several hard links or that is a mount point, a file in a
    // folder the user may not write into, a file reached only through a link of /proc, an old or
    // a new file in a folder that keeps every name made in it. A finished file may then not be
    // renamed onto `TemporaryPath` from elsewhere; its bytes must be written through `Write` or by
    // name. (A file whose owner the new file cannot take is found only at the commit, which copies
    // `TemporaryPath` into it.)
    bool WritesInPlace() const { return direct_ || inPlace_; }

    // The file the commit replaces: the target, or where its symbolic links lead.
    const std::string& ResolvedTarget() const { return resolved_; }

    // Writes bytes to the stream; false, with `Error` set, when not all were written.
    bool Write(const void* data, size_t size);
    bool Write(std::string_view text) { return Write(text.data(), text.size()); }

    // Takes the finished file at `path` as the content, after what was written: a file of this
    // user's, of one name, in a folder of the caller's that nobody else may write into. Where the
    // commit renames and nothing was written, the file itself becomes the temporary file
    // (renamed to its name, readable by this user alone) and nothing more may be written
    // (`IsOpen` is false from then); else its bytes are written (also where it lies on another
    // file system). False, with `Error` set, where it cannot.
    bool TakeFinishedFile(const std::string& path);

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
    void Fail(int errorNumber);
    int OpenChecked(const struct stat& checked);
    // Opens the regular file the commit replaces for reading, with its status in `old`: -1 with
    // errno ENOENT when there is none.
    int OpenOld(struct stat& old);
    void OpenDirect(const struct stat& checked);
    // Gathers the content in a private temporary file, to be copied at the commit into the file
    // `checked` (opened now), or, where it is null, into a new file made then.
    void OpenInPlace(const struct stat* checked);
    // Makes the new file the commit copies into, with its status in `made`.
    bool MakeTarget(struct stat& made);
    // Removes the file MakeTarget made, where a failed copy left it empty.
    void RemoveMadeTarget(const struct stat& made);
    // Overwrites the old file `old` in place with the gathered content.
    bool WriteOldInPlace(const struct stat& old);
    // Syncs the target's folder after the rename; false, with `Error` set, where the disk fails.
    bool SyncFolder();
    // Writes through the descriptor `fd`, which the replacement owns from here.
    void WriteDirectlyTo(int fd);
    // Writes through a copy of this process's open descriptor (/dev/stdout, /dev/fd/N).
    void OpenDescriptor(int descriptor);
    // Makes the temporary file in the folder open as `folder` (whose path is `folderPath`), under
    // a name made from the target's that no file has and that the folder accepts however long the
    // target's name is, readable and writable by this user alone, keeps it open in `file_` and
    // hands it to the cleanup at exit and on signals in the same step. False, with errno set,
    // where it cannot.
    bool MakeTemporary(int folder, const std::string& folderPath);
    // Opens the stream on a copy of `file_`; where that fails, the replacement is discarded.
    void OpenStream();
    // Whether `name` in `folder` is the file this replacement made (`file_`).
    bool HoldsOwnFile(int folder, const std::string& name) const;
    // Whether the temporary name still holds the file this replacement made; where it does not,
    // `Error` says so.
    bool TemporaryNameHoldsOwnFile();
    // Closes `file_`.
    void CloseFile();
    // Tells in `Error` that the temporary file could not be removed, for `reason`, and names it.
    void TellTemporaryLeft(int reason);
    // Closes the temporary file's folder and forgets the file's names.
    void CloseTemporaryFolder();
    // Flushes and closes the stream; false, with the reason, when either fails.
    bool CloseStream();
    // Copies the gathered content into the target and removes the temporary file.
    bool FinishInPlace();
    bool CopyInPlace();

    std::string resolved_;
    // The folder that holds the target, open as a path, and the target's name in it.
    int folder_ = -1;
    std::string name_;
    std::string temporary_;
    // The temporary file, open for reading and writing since it was made: every step of the
    // commit reaches the content through it, never through the file's name, which another user
    // may rename in a folder shared with others.
    int file_ = -1;
    // The folder that holds the temporary file, open as a path, and the file's name in it: the
    // writer's own steps reach it through them, however long its path.
    int temporaryFolder_ = -1;
    std::string temporaryName_;
    // The process that made the temporary file, which alone removes it (the cleanup at exit and
    // on signals removes it through `temporaryFolder_` too).
    pid_t maker_ = 0;
    std::FILE* stream_ = nullptr;
    std::string error_;
    // Writing straight into a device or pipe: nothing to rename, nothing to remove.
    bool direct_ = false;
    // The target's name is a link of /proc to the file itself, which it is opened through.
    bool throughLink_ = false;
    // Gathering in a temporary file elsewhere, to be copied into the target (open for writing
    // in `target_`) at the commit.
    bool inPlace_ = false;
    int target_ = -1;
    // In place into a file made at the commit (in a folder that keeps every name made in it).
    bool makeAtCommit_ = false;
};

// Replaces the file at `path` with `contents` as above. False, with the reason in `error` when
// given, when the old file had to stay.
bool ReplaceFileContents(const std::string& path, std::string_view contents,
                         std::string* error = nullptr);

} // namespace platform
