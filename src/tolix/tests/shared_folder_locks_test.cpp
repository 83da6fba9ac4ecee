// Locks of a data set in folders that other users share: the owner's model (c_caller/model.c)
// runs as one user and another user acts on the data set's folder as a second. Something at the
// lock file's name that no process of the library made holds no lock, and a user who may only read
// the data set can neither take nor block its writer's hold.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "../../platform/tests/acting_user.h"
#include "testing/test_support.h"

namespace fs = std::filesystem;

// Named, so that its helpers keep apart from those of the other tests built with it.
namespace shared_folder_locks_test {

constexpr uid_t kOwner = 65533;
constexpr uid_t kOther = 65534; // "nobody", the name the messages give
constexpr gid_t kTeam = 65530;

struct Ended {
    int status = -1; // the exit code; -1 when the model did not exit
    std::string output;
};

// The kinds of folder the data set lies in.
enum class Folder { OwnersOwn, Group, Sticky };

struct Place {
    const char* name;
    Folder kind;
};

class SharedFolderLocks : public testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "the two users are acted as by root";
        // A build in folders private to root is out of the other users' reach.
        for (const uid_t user : {kOwner, kOther})
            if (!Reaches(user, TOLIX_MODEL_PROGRAM))
                GTEST_SKIP() << "user " << user << " cannot run " << TOLIX_MODEL_PROGRAM
                             << " where the build lies";
        ASSERT_EQ(::chmod(scratch_.path().c_str(), 0755), 0);
        // The test's temporary folders above the scratch folder let the users pass.
        fs::create_directory(scratch_.path() / "passage");
        quor_test::UnprivilegedUser(kOther, kOther).Give(scratch_.path() / "passage");
    }

    // The folder of the data set, as a place of its kind makes it.
    std::string MakeFolder(const Place& place) const {
        const fs::path folder = scratch_.path() / place.name;
        fs::create_directory(folder);
        switch (place.kind) {
        case Folder::OwnersOwn:
            EXPECT_EQ(::chown(folder.c_str(), kOwner, kOwner), 0);
            EXPECT_EQ(::chmod(folder.c_str(), 0755), 0);
            break;
        case Folder::Group:
            EXPECT_EQ(::chown(folder.c_str(), 0, kTeam), 0);
            EXPECT_EQ(::chmod(folder.c_str(), 02775), 0);
            break;
        case Folder::Sticky:
            EXPECT_EQ(::chmod(folder.c_str(), 01777), 0);
            break;
        }
        return folder.string();
    }

    // Whether `user` (in the team's group) may run the program at `path`.
    static bool Reaches(uid_t user, const char* path) {
        const gid_t groups[] = {kTeam};
        const pid_t child = ::fork();
        if (child == 0) {
            const bool reaches = ::setgroups(1, groups) == 0 &&
                                 ::setresgid(user, user, user) == 0 &&
                                 ::setresuid(user, user, user) == 0 && ::access(path, X_OK) == 0;
            ::_exit(reaches ? 0 : 1);
        }
        int status = 0;
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }

    // Starts the model as `user` in `folder`, its output into a pipe.
    static pid_t Start(uid_t user, const std::string& folder, std::vector<std::string> words,
                       int& output) {
        int out[2];
        if (::pipe(out) != 0)
            return -1;
        words.insert(words.begin(), TOLIX_MODEL_PROGRAM);
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        const gid_t groups[] = {kTeam};
        const pid_t child = ::fork();
        if (child == 0) {
            ::umask(022);
            if (::dup2(out[1], 1) < 0 || ::dup2(out[1], 2) < 0 || ::setgroups(1, groups) != 0 ||
                ::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0 ||
                ::chdir(folder.c_str()) != 0) {
                std::perror("the model cannot start as its user");
                ::_exit(127);
            }
            ::execv(argv[0], argv.data());
            std::perror(argv[0]);
            ::_exit(127);
        }
        ::close(out[1]);
        output = out[0];
        return child;
    }

    static Ended Finish(pid_t model, int output) {
        Ended ended;
        ended.output = quor_test::ReadUntilClosed(output);
        ::close(output);
        int status = 0;
        if (::waitpid(model, &status, 0) == model && WIFEXITED(status))
            ended.status = WEXITSTATUS(status);
        return ended;
    }

    // Runs the model as `user` to its end.
    static Ended Model(uid_t user, const std::string& folder,
                       const std::vector<std::string>& words) {
        int output = -1;
        const pid_t model = Start(user, folder, words, output);
        return model > 0 ? Finish(model, output) : Ended{};
    }

    // Starts the owner's model, which stops itself (its STOP word): its process id.
    static pid_t StartStopped(const std::string& folder, const std::vector<std::string>& words,
                              int& output) {
        const pid_t model = Start(kOwner, folder, words, output);
        int status = 0;
        if (model <= 0 || ::waitpid(model, &status, WUNTRACED) != model || !WIFSTOPPED(status))
            return -1;
        return model;
    }

    static Ended Continue(pid_t model, int output) {
        ::kill(model, SIGCONT);
        return Finish(model, output);
    }

    // The names in the folder.
    static std::vector<std::string> Names(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    quor_test::ScratchDir scratch_;
};

const std::vector<std::string> kDataSetNames = {"Run.1.1", "Run.1.MXM", "Run.TLX"};

// 3 frames into a model's run, the other user puts something at the data set's lock file's name
// that no process of the library made, dated an hour back. In the group's folder the model
// removes it and writes every frame; in a sticky folder, where it may not, the model's next frame
// and a reader's open fail at once saying what is there and whose it is.
TEST_F(SharedFolderLocks, SomethingThatIsNoLockFileHoldsNoLock) {
    const struct {
        const char* name;
        const char* said; // what the message calls it
        int (*make)(const char* at);
    } things[] = {
        {"FIFO", "a FIFO", [](const char* at) { return ::mkfifo(at, 0666); }},
        {"link", "a symbolic link", [](const char* at) { return ::symlink("/dev/null", at); }},
        {"folder", "a folder", [](const char* at) { return ::mkdir(at, 0777); }},
        // A device only root makes: given to the other user.
        {"device", "a device",
         [](const char* at) {
             return ::mknod(at, S_IFCHR | 0666, ::makedev(1, 3)) == 0 ? ::lchown(at, kOther, kOther)
                                                                      : -1;
         }},
    };
    const Place places[] = {{"group", Folder::Group}, {"sticky", Folder::Sticky}};
    for (const Place& place : places) {
        for (const auto& thing : things) {
            SCOPED_TRACE(std::string(place.name) + ", " + thing.name);
            const std::string folder = MakeFolder(place) + "/" + thing.name;
            fs::create_directory(folder);
            ASSERT_EQ(::chown(folder.c_str(), 0, kTeam), 0);
            ASSERT_EQ(::chmod(folder.c_str(), place.kind == Folder::Sticky ? 01777 : 02775), 0);
            const std::string lock = folder + "/Run.TLX.LOCK";
            const bool rootMakes = std::string(thing.name) == "device";
            const ActingUser other(kOther, {kTeam}, [&](char) {
                const timespec hourBack[] = {{::time(nullptr) - 3600, 0},
                                             {::time(nullptr) - 3600, 0}};
                return (rootMakes || thing.make(lock.c_str()) == 0) &&
                       ::utimensat(AT_FDCWD, lock.c_str(), hourBack, AT_SYMLINK_NOFOLLOW) == 0;
            });

            int output = -1;
            const pid_t model = StartStopped(folder, {"create", "Run", "6", "0", "3"}, output);
            ASSERT_GT(model, 0);
            if (rootMakes) {
                ASSERT_EQ(thing.make(lock.c_str()), 0);
            }
            ASSERT_TRUE(other.Ask('m'));
            const Ended run = Continue(model, output);
            const Ended read = Model(kOwner, folder, {"check", "Run", "6", "0"});
            if (place.kind == Folder::Group) {
                EXPECT_EQ(run.status, 0) << run.output;
                EXPECT_NE(run.output.find("published 5\n"), std::string::npos) << run.output;
                EXPECT_EQ(read.status, 0) << read.output;
                EXPECT_EQ(Names(folder), kDataSetNames);
                continue;
            }
            const std::string cause =
                std::string("Run.TLX.LOCK is ") + thing.said + " of user nobody, not a lock file";
            EXPECT_EQ(run.status, 1) << run.output;
            EXPECT_NE(run.output.find("published 2\n"), std::string::npos) << run.output;
            EXPECT_NE(run.output.find(cause), std::string::npos) << run.output;
            EXPECT_EQ(read.status, 1) << read.output;
            EXPECT_NE(read.output.find("failed: mOpenDataFile: " + cause), std::string::npos)
                << read.output;
            struct stat left;
            EXPECT_EQ(::lstat(lock.c_str(), &left), 0) << "the other user's is left alone";
            std::vector<std::string> names = kDataSetNames;
            names.push_back("Run.TLX.LOCK");
            std::sort(names.begin(), names.end());
            EXPECT_EQ(Names(folder), names);
        }
    }
}

// The other user, who may only read the owner's data set, holds a read lock on its header (any
// reader may take one). The owner's model makes the data set again and writes it all the same; a
// second model of the owner is refused and told who writes it, and a reader is let in. In the
// group's folder the other user also puts a file of theirs, locked, at the name of the writer's
// file: the model removes it; in a sticky folder, where it may not, the model is refused and told
// whose file it is.
TEST_F(SharedFolderLocks, AReaderOfTheHeaderNeitherTakesNorBlocksTheWritersHold) {
    const Place places[] = {
        {"own", Folder::OwnersOwn}, {"group", Folder::Group}, {"sticky", Folder::Sticky}};
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        const std::string folder = MakeFolder(place);
        const std::string header = folder + "/Run.TLX";
        const std::string writerFile = header + ".WRITER";
        const Ended original = Model(kOwner, folder, {"create", "Run", "3", "0"});
        ASSERT_EQ(original.status, 0) << original.output;
        int readLocked = -1, planted = -1;
        const ActingUser other(kOther, {kTeam}, [&](char what) {
            struct flock lock = {};
            lock.l_whence = SEEK_SET;
            switch (what) {
            case 'r': // a read lock on the header
                readLocked = ::open(header.c_str(), O_RDONLY | O_CLOEXEC);
                lock.l_type = F_RDLCK;
                return readLocked >= 0 && ::fcntl(readLocked, F_OFD_SETLK, &lock) == 0;
            case 'p': // a file of the other user's, locked, at the writer's file's name
                planted = ::open(writerFile.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                lock.l_type = F_WRLCK;
                return planted >= 0 && ::fcntl(planted, F_OFD_SETLK, &lock) == 0;
            case 'o': // the writer's file is not to be opened, nor so to be locked
                return ::open(writerFile.c_str(), O_RDONLY | O_CLOEXEC) < 0 && errno == EACCES;
            default:
                return false;
            }
        });
        ASSERT_TRUE(other.Ask('r'));
        EXPECT_EQ(other.Ask('p'), place.kind != Folder::OwnersOwn);

        const Ended made = Model(kOwner, folder, {"create", "Run", "3", "0"});
        if (place.kind == Folder::Sticky) {
            EXPECT_EQ(made.status, 1) << made.output;
            EXPECT_NE(made.output.find("failed: mCreateDataFile: Run.TLX.WRITER is a file of "
                                       "user nobody, not a lock file"),
                      std::string::npos)
                << made.output;
            continue;
        }
        EXPECT_EQ(made.status, 0) << made.output;
        int output = -1;
        const pid_t first = StartStopped(folder, {"append", "Run", "3", "0", "1"}, output);
        ASSERT_GT(first, 0);
        const std::string writing =
            "Run.TLX is being written by process " + std::to_string(first) + " (tolix_model)";
        for (const char* how : {"append", "create"}) {
            const Ended second = Model(kOwner, folder, {how, "Run", "3", "1000"});
            EXPECT_EQ(second.status, 1) << second.output;
            EXPECT_NE(second.output.find(writing), std::string::npos) << second.output;
        }
        EXPECT_TRUE(other.Ask('o'));
        const Ended reader = Model(kOther, folder, {"check", "Run", "4", "0"});
        EXPECT_EQ(reader.status, 0) << reader.output;
        const Ended writer = Continue(first, output);
        EXPECT_EQ(writer.status, 0) << writer.output;
        const Ended read = Model(kOther, folder, {"check", "Run", "6", "0"});
        EXPECT_EQ(read.status, 0) << read.output;
        EXPECT_EQ(Names(folder), kDataSetNames) << "nothing is left beside the data set";
    }
}

} // namespace shared_folder_locks_test
