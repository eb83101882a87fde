// Saving: the files land whole in the given folder, old files survive every
// failure whole, and the error messages name the file.

#include "config/reception_config.h"
#include "config/retransmission_config.h"
#include "config_test_util.h"

#include <csignal>
#include <functional>
#include <optional>
#include <tuple>

#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace telvar;
using namespace telvar::signal_list;
using namespace telvar::config;

using namespace config_test;

namespace {

// Serves both writers: the second row is laid out for retransmission, and both rows end in the two
// "1" marks that retransmission selects by.
SignalTable SomeTable() {
    return MakeTable({
        {"101", "Выключатель", "1001", "7", "1", "1", "Класс", "", "1", "1"},
        {"1", "", "63", "", "102", "", "", "4002", "1", "1"},
    });
}

// Copies the bytes into a string of its own, because the callers below pass a temporary document
// that is gone once the call ends.
std::string Expected(const config::Document& d) { return std::string(d.bytes()); }
// The expectation comes from the builder, so these tests check saving and leave the content to the
// golden tests. The arguments 1 and 63 must stay the same as in the WriteReceptionConfig calls
// compared with it.
std::string ExpectedTms() { return Expected(config::BuildReceptionTms(SomeTable(), 1, 63)); }
std::string ExpectedHw() { return Expected(config::BuildReceptionHw(SomeTable(), 1, 63)); }
std::string ExpectedRetransmission() { return Expected(config::BuildRetransmissionHw(SomeTable())); }

// The message of the exception `write` throws; fails the test when none.
std::string ErrorOf(const std::function<void()>& write) {
    try {
        write();
    } catch (const std::exception& e) {
        return e.what();
    }
    // Reached when nothing was thrown. The failure is not fatal, so the empty string goes back to
    // the caller, whose comparison with the expected message fails too.
    ADD_FAILURE() << "no error";
    return {};
}

// Runs `write` in a child process after `prepare` (both in the child) and
// returns the child's error message, or nothing when it succeeded.
std::optional<std::string> InChild(const std::function<void()>& prepare, const std::function<void()>& write) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
    // The child works on a copy of the process: a user, limit or signal setting changed by
    // `prepare` ends with it, while the files it writes stay for the parent to look at.
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeEnds[0]);
        std::string message;
        int code = 0;
        try {
            // An exception from `prepare` is reported just like one from `write`, so callers
            // compare the exact text to tell a failed setup from the expected error.
            prepare();
            write();
        } catch (const std::exception& e) {
            message = e.what();
            code = 1;
        }
        // The `::` is needed because the parameter `write` hides the system call of that name.
        if (!message.empty()) (void)!::write(pipeEnds[1], message.data(), message.size());
        // Leaves without unwinding or exit handlers, so the child does not run the destructors of
        // the test's objects, such as its TempFolder, and does not carry on with the test run.
        _exit(code);
    }
    // While the parent held its own copy of the write end, the loop below would wait forever, as a
    // pipe reports its end only when every writer has closed it.
    close(pipeEnds[1]);
    std::string message;
    char buf[512];
    // Read to the end before waitpid: a child blocked on a full pipe could not exit. A message
    // longer than 512 bytes is joined from several reads.
    for (ssize_t n; (n = read(pipeEnds[0], buf, sizeof buf)) > 0;) message.append(buf, static_cast<size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "child died, status " << status;
    // The exit code decides, not the text: an exception with an empty message still comes back as
    // an error, as does a child killed by a signal.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
    return message;
}

// Makes the calling (child) process the user "nobody", so that permissions hold.
void BecomeNobody() {
    const passwd* pw = getpwnam("nobody");
    if (!pw) throw std::runtime_error("no user nobody");
    // The order matters: setuid comes last because it gives up the root rights that setgroups and
    // setgid need. Emptying the supplementary groups keeps root's groups from still granting
    // access.
    if (setgroups(0, nullptr) != 0 || setgid(pw->pw_gid) != 0 || setuid(pw->pw_uid) != 0)
        throw std::runtime_error("cannot become nobody");
}

// Permissions are only tested against a user they apply to: as root the
// child drops to "nobody", otherwise it keeps the user running the test.
bool CanTestPermissions(std::string& why) {
    if (geteuid() != 0) return true;
    if (!getpwnam("nobody")) {
        why = "running as root and there is no user \"nobody\" to drop to";
        return false;
    }
    // Tried out in a child that does nothing else, since the test process could not become root
    // again after dropping.
    if (const auto error = InChild(BecomeNobody, [] {})) {
        why = "running as root and cannot drop to \"nobody\": " + *error;
        return false;
    }
    return true;
}
// Meant as the `prepare` step of InChild; called in the test process itself it would change the
// user for all later tests.
void AsUnprivilegedUser() {
    if (geteuid() == 0) BecomeNobody();
}

TEST(ConfigSaving, WritesBothFilesAndReplacesOldOnes) {
    TempFolder dir;
    WriteFile(dir.file("tms.cfg"), "old tms that is longer than nothing at all\r\n");
    WriteFile(dir.file("hw.cfg"), "old hw\r\n");
    // With the common umask 022 a newly created file would get 0644, so 0640 afterwards shows that
    // the mode was carried over from the old file.
    chmod(dir.file("hw.cfg").c_str(), 0640);
    WriteReceptionConfig(SomeTable(), 1, 63, dir.qpath());
    EXPECT_EQ(ReadFile(dir.file("tms.cfg")), ExpectedTms());
    EXPECT_EQ(ReadFile(dir.file("hw.cfg")), ExpectedHw());
    // The replaced file keeps its permissions; no temporary file is left.
    struct stat st {};
    ASSERT_EQ(stat(dir.file("hw.cfg").c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and keeps the permission, set-id and sticky
    // bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"hw.cfg", "tms.cfg"}));
}

TEST(ConfigSaving, EveryLineEndsInCrLfWithoutByteOrderMark) {
    for (const std::string& bytes : {ExpectedTms(), ExpectedHw(), ExpectedRetransmission()}) {
        // Must stop the test here: for a shorter text `size() - 2` would wrap around and substr
        // would throw.
        ASSERT_GE(bytes.size(), 2u);
        // A byte order mark would take up the first three bytes, so finding "<?xml" at offset 0
        // rules it out.
        EXPECT_EQ(bytes.substr(0, 5), "<?xml");
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
        for (const std::string& line : Lines(bytes)) EXPECT_EQ(line.find("<no CR LF>"), std::string::npos) << line;
    }
}

TEST(ConfigSaving, TwoRunsGiveIdenticalFiles) {
    // Two folders, so the comparison would also show a folder path finding its way into a file.
    TempFolder a, b;
    WriteReceptionConfig(SomeTable(), -5, 7, a.qpath());
    WriteReceptionConfig(SomeTable(), -5, 7, b.qpath());
    EXPECT_EQ(ReadFile(a.file("tms.cfg")), ReadFile(b.file("tms.cfg")));
    EXPECT_EQ(ReadFile(a.file("hw.cfg")), ReadFile(b.file("hw.cfg")));
    // Overwrites the hw.cfg of the reception runs, so those have to be compared before this point.
    WriteRetransmissionConfig(SomeTable(), a.qpath());
    WriteRetransmissionConfig(SomeTable(), b.qpath());
    EXPECT_EQ(ReadFile(a.file("hw.cfg")), ReadFile(b.file("hw.cfg")));
}

// Both writers save to the name hw.cfg and the last one wins. The test goes reception,
// retransmission, reception, to see the file replaced whole in both directions.
TEST(ConfigSaving, RetransmissionReplacesOnlyHwCfg) {
    TempFolder dir;
    WriteReceptionConfig(SomeTable(), 1, 63, dir.qpath());
    WriteRetransmissionConfig(SomeTable(), dir.qpath());
    EXPECT_EQ(ReadFile(dir.file("tms.cfg")), ExpectedTms());
    const std::string hw = ReadFile(dir.file("hw.cfg"));
    EXPECT_EQ(hw, ExpectedRetransmission());
    EXPECT_NE(hw.find("<iec104Send "), std::string::npos);
    EXPECT_EQ(hw.find("iec104Recv"), std::string::npos);
    WriteReceptionConfig(SomeTable(), 1, 63, dir.qpath());
    EXPECT_EQ(ReadFile(dir.file("hw.cfg")), ExpectedHw());
}

TEST(ConfigSaving, FolderInTheWayOfHwCfg) {
    TempFolder dir;
    // A directory cannot be replaced by a file, which makes the second of the two reception saves
    // fail after the first has succeeded.
    std::filesystem::create_directory(dir.file("hw.cfg"));
    WriteFile(dir.file("tms.cfg"), "old\r\n");
    EXPECT_EQ(ErrorOf([&] { WriteReceptionConfig(SomeTable(), 1, 63, dir.qpath()); }),
              "Cannot create file \"" + dir.file("hw.cfg") + "\". Is a directory");
    EXPECT_EQ(ReadFile(dir.file("tms.cfg")), ExpectedTms());  // written before the failure
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("hw.cfg")));
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"hw.cfg", "tms.cfg"}));

    EXPECT_EQ(ErrorOf([&] { WriteRetransmissionConfig(SomeTable(), dir.qpath()); }),
              "Cannot create file \"" + dir.file("hw.cfg") + "\". Is a directory");
}

// The error names tms.cfg because the reception writer saves it first.
TEST(ConfigSaving, MissingFolder) {
    TempFolder dir;
    const std::string missing = dir.file("missing");
    EXPECT_EQ(ErrorOf([&] { WriteReceptionConfig(SomeTable(), 1, 63, QString::fromStdString(missing)); }),
              "Cannot create file \"" + missing + "/tms.cfg\". No such file or directory");
}

TEST(ConfigSaving, UnwritableFolderKeepsTheOldFiles) {
    std::string why;
    if (!CanTestPermissions(why)) GTEST_SKIP() << why;
    TempFolder dir;
    WriteFile(dir.file("tms.cfg"), "old tms\r\n");
    WriteFile(dir.file("hw.cfg"), "old hw\r\n");
    // The old file itself is open to everybody, so the refusal can come only from the folder:
    // saving needs to create an entry there even when the target exists.
    chmod(dir.file("tms.cfg").c_str(), 0666);
    chmod(dir.path().c_str(), 0555);  // readable, not writable, by everybody
    // Root is not held back by permission bits, hence the child with an ordinary user.
    const auto error = InChild(AsUnprivilegedUser, [&] { WriteReceptionConfig(SomeTable(), 1, 63, dir.qpath()); });
    // Has to be fatal, because the next line dereferences the optional.
    ASSERT_TRUE(error.has_value()) << "the write succeeded in a folder the user may not write";
    EXPECT_EQ(*error, "Cannot create file \"" + dir.file("tms.cfg") + "\". Permission denied");
    EXPECT_EQ(ReadFile(dir.file("tms.cfg")), "old tms\r\n");
    EXPECT_EQ(ReadFile(dir.file("hw.cfg")), "old hw\r\n");
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"hw.cfg", "tms.cfg"}));
}

// A file with no write bit for anyone is read-only for every user, root
// included: the save stops at it with the error and the old file stays.
struct ReadOnlyCase {
    // Becomes part of the generated test name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    bool reception;        // the reception writer, else the retransmission one
    const char* readOnly;  // the file with no write bit
    bool tmsWritten;       // whether tms.cfg is new afterwards
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type; without it the parameter would be shown as raw bytes.
void PrintTo(const ReadOnlyCase& c, std::ostream* os) { *os << c.name; }

// This: the user running the test, root included. Ordinary: as root, "nobody".
enum class User { This, Ordinary };
void PrintTo(User u, std::ostream* os) { *os << (u == User::This ? "this user" : "an ordinary user"); }

// Each parameter pairs a read-only file and its writer with the user who saves; three cases and
// two users give six tests.
class ReadOnlyTarget : public ::testing::TestWithParam<std::tuple<ReadOnlyCase, User>> {};

TEST_P(ReadOnlyTarget, IsKeptWithTheError) {
    const auto& [c, user] = GetParam();
    std::string why;
    if (user == User::Ordinary && !CanTestPermissions(why)) GTEST_SKIP() << why;
    TempFolder dir;
    WriteFile(dir.file("tms.cfg"), "old tms\r\n");
    WriteFile(dir.file("hw.cfg"), "old hw\r\n");
    // Both files start out writable, so that after the next chmod calls the missing write bits of
    // one file are the only obstacle.
    chmod(dir.file("tms.cfg").c_str(), 0666);
    chmod(dir.file("hw.cfg").c_str(), 0666);
    chmod(dir.file(c.readOnly).c_str(), 0444);
    chmod(dir.path().c_str(), 0777);  // the folder itself may be written
    // The empty lambda captures nothing and so converts to the same function pointer type as
    // AsUnprivilegedUser. With it a root run stays root, whom the mode 0444 alone would not stop
    // from writing.
    const auto error = InChild(user == User::Ordinary ? AsUnprivilegedUser : [] {}, [&] {
        if (c.reception)
            WriteReceptionConfig(SomeTable(), 1, 63, dir.qpath());
        else
            WriteRetransmissionConfig(SomeTable(), dir.qpath());
    });
    ASSERT_TRUE(error.has_value()) << "a read-only " << c.readOnly << " was replaced";
    EXPECT_EQ(*error, "Cannot create file \"" + dir.file(c.readOnly) + "\". Permission denied");
    // For ReceptionHwCfg tms.cfg is already new when hw.cfg is refused. For ReceptionTmsCfg it is
    // the refused file, and the retransmission writer does not touch it.
    EXPECT_EQ(ReadFile(dir.file("tms.cfg")), c.tmsWritten ? ExpectedTms() : "old tms\r\n");
    // Old in all three cases: hw.cfg is either the refused file or, after a refused tms.cfg, not
    // reached.
    EXPECT_EQ(ReadFile(dir.file("hw.cfg")), "old hw\r\n");
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"hw.cfg", "tms.cfg"}));
}

INSTANTIATE_TEST_SUITE_P(
    ConfigSaving, ReadOnlyTarget,
    ::testing::Combine(::testing::Values(ReadOnlyCase{"ReceptionTmsCfg", true, "tms.cfg", false},
                                         // tms.cfg is written, the error names hw.cfg.
                                         ReadOnlyCase{"ReceptionHwCfg", true, "hw.cfg", true},
                                         ReadOnlyCase{"RetransmissionHwCfg", false, "hw.cfg", false}),
                       ::testing::Values(User::This, User::Ordinary)),
    [](const auto& info) {
        // Gives names such as ReceptionHwCfgAsOrdinaryUser, which must differ for every pair.
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == User::This ? "AsThisUser" : "AsOrdinaryUser");
    });

TEST(ConfigSaving, FailedWriteKeepsTheOldFileWhole) {
    // A file size limit makes the write fail part-way, as a full disk would.
    TempFolder dir;
    WriteFile(dir.file("tms.cfg"), "old tms\r\n");
    const auto error = InChild(
        [] {
            // Going over the limit raises SIGXFSZ, which kills the process by default. Ignored, it
            // lets the write call fail with an error that the saving code can report.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{100, 100};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
        },
        [&] { WriteReceptionConfig(SomeTable(), 1, 63, dir.qpath()); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, "Stream write error");
    EXPECT_EQ(ReadFile(dir.file("tms.cfg")), "old tms\r\n");
    // Neither a partial temporary file nor hw.cfg is there: the save stopped at the first file.
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"tms.cfg"}));
}

// Large enough that every document passes through the save buffer many times.
SignalTable LargeTable() {
    std::vector<Row> rows;
    for (int i = 1; i <= 20000; ++i) {
        const std::string n = std::to_string(i);
        // Odd rows get "1" and even rows "2", so both kinds are mixed throughout. The "<&>" and
        // the Cyrillic text put escaping and conversion into every row.
        rows.push_back({n, "Сигнал № " + n + " <&>", n, "7", i % 2 ? "1" : "2", "1", "Класс", "", "1", "1"});
    }
    return MakeTable(rows);
}

TEST(ConfigSaving, LargeDocumentsLandWholeAsBuilt) {
    const SignalTable t = LargeTable();
    TempFolder dir;
    WriteReceptionConfig(t, 5, -7, dir.qpath());
    const std::string tms(config::BuildReceptionTms(t, 5, -7).bytes());
    // Guards the purpose of the test: 4 MiB over 20000 rows is about 210 bytes a row, and a table
    // cut down too far would fail here.
    ASSERT_GT(tms.size(), size_t{4} << 20);
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of text.
    EXPECT_TRUE(ReadFile(dir.file("tms.cfg")) == tms);
    EXPECT_TRUE(ReadFile(dir.file("hw.cfg")) == std::string(config::BuildReceptionHw(t, 5, -7).bytes()));
    std::filesystem::create_directory(dir.file("re"));
    WriteRetransmissionConfig(t, QString::fromStdString(dir.file("re")));
    EXPECT_TRUE(ReadFile(dir.file("re/hw.cfg")) == std::string(config::BuildRetransmissionHw(t).bytes()));
}

TEST(ConfigSaving, WriteFailingDeepIntoALargeDocumentKeepsTheOldFileWhole) {
    const SignalTable t = LargeTable();
    TempFolder dir;
    WriteFile(dir.file("tms.cfg"), "old tms\r\n");
    WriteFile(dir.file("hw.cfg"), "old hw\r\n");
    const auto error = InChild(
        [] {
            std::signal(SIGXFSZ, SIG_IGN);
            // 5 MiB lets most of a large write through first. The tms.cfg built from LargeTable
            // must stay above that, or its save would succeed; the 4 MiB check in the test before
            // does not ensure it.
            const rlimit limit{size_t{5} << 20, size_t{5} << 20};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
        },
        [&] { WriteReceptionConfig(t, 1, 63, dir.qpath()); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, "Stream write error");
    EXPECT_EQ(ReadFile(dir.file("tms.cfg")), "old tms\r\n");
    EXPECT_EQ(ReadFile(dir.file("hw.cfg")), "old hw\r\n");
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"hw.cfg", "tms.cfg"}));
}

TEST(ConfigSaving, LinkIsFollowed) {
    TempFolder dir;
    std::filesystem::create_directory(dir.file("real"));
    WriteFile(dir.file("real/hw.cfg"), "old\r\n");
    // The relative target is resolved from the folder of the link, not from the working directory.
    std::filesystem::create_symlink("real/hw.cfg", dir.file("hw.cfg"));
    WriteRetransmissionConfig(SomeTable(), dir.qpath());
    // Renaming a new file over the link would leave a regular file here and the old text in
    // real/hw.cfg.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("hw.cfg")));
    EXPECT_EQ(ReadFile(dir.file("real/hw.cfg")), ExpectedRetransmission());
}

TEST(ConfigSaving, LinkToAFileNotThereYetIsFollowed) {
    // First hw.cfg points straight at the absent file, then through a second link: hw.cfg to chain
    // to real/hw.cfg.
    for (const std::string to : {"real/hw.cfg", "chain"}) {
        TempFolder dir;
        std::filesystem::create_directory(dir.file("real"));
        std::filesystem::create_symlink("real/hw.cfg", dir.file("chain"));
        std::filesystem::create_symlink(to, dir.file("hw.cfg"));
        WriteRetransmissionConfig(SomeTable(), dir.qpath());
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file("hw.cfg"))) << to;
        EXPECT_EQ(ReadFile(dir.file("real/hw.cfg")), ExpectedRetransmission()) << to;
    }
    TempFolder dir;
    // A link to itself has no end to follow, so the save must give up with the system's error and
    // leave the link alone.
    std::filesystem::create_symlink("hw.cfg", dir.file("hw.cfg"));
    EXPECT_EQ(ErrorOf([&] { WriteRetransmissionConfig(SomeTable(), dir.qpath()); }),
              "Cannot create file \"" + dir.file("hw.cfg") + "\". Too many levels of symbolic links");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("hw.cfg")));
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"hw.cfg"}));
}

}  // namespace
