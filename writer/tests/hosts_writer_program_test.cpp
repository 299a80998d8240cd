// The built torvane-hosts-write as pkexec runs it: its own process, the request on standard
// input, the answer on standard output, and the system's /etc/hosts as the only file it can
// write. Each test process moves into a private mount namespace in which /etc is an overlay
// (so not even the core's temporary files reach the machine's /etc) and a temporary file is
// bind-mounted over /etc/hosts. That needs root: without it the tests skip, and fail in CI.
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "code_page.h"
#include "hosts_constants.h"
#include "hosts_file.h"
#include "hosts_history.h"
#include "lock_holder.h"
#include "writer_protocol.h"

extern char** environ;

namespace torvane {
namespace {

using namespace std::string_literals;

constexpr long OverlayFsMagic = 0x794c7630;

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Errno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// The namespace and the overlay on /etc, made once per test process; the overlay's folders
// go when the process does. Returns why it could not be made.
class ScratchEtc {
  public:
    static const std::string& Failure() {
        static ScratchEtc etc;
        return etc.failure_;
    }

  private:
    ScratchEtc() {
        if (::unshare(CLONE_NEWNS) != 0) {
            failure_ = Errno("unshare(CLONE_NEWNS)") + " (these tests need root)";
            return;
        }
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            failure_ = Errno("making / private");
            return;
        }
        char folder[] = "/tmp/torvane-writer-etc-XXXXXX";
        if (::mkdtemp(folder) == nullptr) {
            failure_ = Errno("mkdtemp");
            return;
        }
        folder_ = folder;
        std::filesystem::create_directory(folder_ + "/upper");
        std::filesystem::create_directory(folder_ + "/work");
        const std::string options =
            "lowerdir=/etc,upperdir=" + folder_ + "/upper,workdir=" + folder_ + "/work";
        if (::mount("overlay", "/etc", "overlay", 0, options.c_str()) != 0) {
            failure_ = Errno("overlay on /etc");
            return;
        }
        struct statfs fs {};
        if (::statfs("/etc", &fs) != 0 || fs.f_type != OverlayFsMagic) {
            failure_ = "/etc is not the overlay after mounting it";
        }
    }
    ~ScratchEtc() {
        if (!folder_.empty()) {
            ::umount2("/etc", MNT_DETACH);
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }

    std::string failure_;
    std::string folder_;
};

struct WriterRun {
    int status = -1;  // exit status, or -1 when the writer did not exit normally
    std::string output;
};

class WriterProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string& why = ScratchEtc::Failure();
        if (!why.empty()) {
            if (std::getenv("CI") != nullptr) {
                FAIL() << "cannot run the writer tests: " << why;
            }
            GTEST_SKIP() << "cannot run the writer tests: " << why;
        }
        char folder[] = "/tmp/torvane-writer-test-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr) << Errno("mkdtemp");
        dir_ = folder;
        // The history beside /etc/hosts starts empty: none of an earlier test's, nor one that
        // the machine's own /etc shows through the overlay.
        std::error_code error;
        std::filesystem::remove_all("/etc/hosts.torvane-history", error);
        ASSERT_FALSE(error) << error.message();
    }
    void TearDown() override {
        if (mounted_) {
            ::umount2("/etc/hosts", MNT_DETACH);
        }
        if (inMemory_) {
            ::umount2(dir_.c_str(), MNT_DETACH);
        }
        // What a reset kept, in the overlay, is no later test's.
        if (ScratchEtc::Failure().empty()) {
            ::unlink("/etc/hosts.torvane-before-reset");
        }
        // A test that removed the overlay's /etc/hosts leaves a file for the next one to
        // mount over.
        if (ScratchEtc::Failure().empty() && !std::filesystem::exists("/etc/hosts")) {
            WriteBytes("/etc/hosts", "");
        }
        if (!dir_.empty()) {
            std::filesystem::remove_all(dir_);
        }
    }

    std::string File(const char* name) const { return dir_ + "/" + name; }

    // The test's folder in memory, for a test of sizes rather than of the disk: the sync of
    // tens of MiB on a disk that other work keeps busy can take minutes.
    void KeepFilesInMemory() {
        ASSERT_EQ(::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "mode=700"), 0) << Errno("tmpfs");
        inMemory_ = true;
    }

    // Puts a file with these bytes over /etc/hosts, and the same bytes in the file that the
    // core writes in-process to tell what the writer should have written.
    void UseHosts(std::string_view bytes, bool readOnly = false) {
        const std::string hosts = File("hosts");
        WriteBytes(hosts, bytes);
        WriteBytes(Oracle(), bytes);
        ASSERT_EQ(::mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr), 0)
            << Errno("bind mount over /etc/hosts");
        mounted_ = true;
        if (readOnly) {
            ASSERT_EQ(
                ::mount(nullptr, "/etc/hosts", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
                0)
                << Errno("read-only remount");
        }
        struct stat named {};
        struct stat own {};
        ASSERT_EQ(::stat("/etc/hosts", &named), 0);
        ASSERT_EQ(::stat(hosts.c_str(), &own), 0);
        ASSERT_TRUE(named.st_dev == own.st_dev && named.st_ino == own.st_ino)
            << "/etc/hosts is not the test's file; not running the writer";
    }

    static std::string Hosts() { return ReadBytes("/etc/hosts"); }
    std::string Oracle() const { return File("oracle"); }
    std::u16string OraclePath() const { return FromUtf8(Oracle()); }

    // Runs the writer with the request as its standard input, behind the wrapper command if
    // one is given (found on PATH).
    WriterRun RunWriter(std::string_view request, const std::vector<std::string>& args = {},
                        const std::vector<std::string>& wrapper = {}) {
        WriteBytes(File("request"), request);
        return RunWriterOn(File("request"), args, wrapper);
    }

    WriterRun RunWriterOn(const std::string& input, const std::vector<std::string>& args = {},
                          const std::vector<std::string>& wrapper = {}) {
        const pid_t pid = StartWriter(
            [&](posix_spawn_file_actions_t* actions) {
                posix_spawn_file_actions_addopen(actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
            },
            args, wrapper);
        return WaitForWriter(pid);
    }

    // Starts the writer, behind the wrapper command if one is given (found on PATH), with its
    // standard input as `input` sets it, its answer going to the file Answer() and no other
    // descriptor of this process. Returns its process, or -1 having failed the test.
    pid_t StartWriter(const std::function<void(posix_spawn_file_actions_t*)>& input,
                      const std::vector<std::string>& args,
                      const std::vector<std::string>& wrapper) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        input(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, Answer().c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
        std::vector<std::string> words = wrapper;
        words.push_back(TORVANE_WRITER_BUILD_PATH);
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(spawned);
            return -1;
        }
        return pid;
    }

    WriterRun WaitForWriter(pid_t pid) {
        WriterRun run;
        if (pid < 0) {
            return run;
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.output = ReadBytes(Answer());
        return run;
    }

    std::string Answer() const { return File("answer"); }

    std::string dir_;
    bool mounted_ = false;
    bool inMemory_ = false;
};

// The answer of a run, or a failure that shows the raw output.
WriterAnswer AnswerOf(const WriterRun& run) {
    try {
        return DecodeAnswer(run.output);
    } catch (const ProtocolError& e) {
        ADD_FAILURE() << "malformed answer " << ::testing::PrintToString(run.output) << ": "
                      << e.what();
        return {AnswerKind::RequestError, "", {}};
    }
}

const std::string OldHosts = "127.0.0.1\tlocalhost\n10.0.0.1\tkeep.test\n";

// ---------------------------------------------------------------------------------------------
// Requests that must be refused before anything is written.

struct BadRequest {
    const char* name;
    std::string bytes;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const BadRequest& c, std::ostream* os) {
    *os << c.name;
}

class WriterBadRequestTest : public WriterProgramTest,
                             public ::testing::WithParamInterface<BadRequest> {};

TEST_P(WriterBadRequestTest, IsRefusedWithStatus3AndWritesNothing) {
    ASSERT_NO_FATAL_FAILURE(UseHosts(OldHosts));
    const WriterRun run = RunWriter(GetParam().bytes);
    EXPECT_EQ(run.status, 3);
    const WriterAnswer answer = AnswerOf(run);
    EXPECT_EQ(answer.kind, AnswerKind::RequestError) << answer.text;
    EXPECT_FALSE(answer.text.empty());
    EXPECT_EQ(Hosts(), OldHosts);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriterBadRequestTest,
    ::testing::Values(BadRequest{"Empty", ""}, BadRequest{"UnknownVerb", "6:delete,8:abcd.com,"},
                      BadRequest{"AddWithoutAddress", "3:add,8:abcd.com,"},
                      BadRequest{"AddWithExtraField", "3:add,8:abcd.com,9:127.0.0.1,9:/tmp/file,"},
                      BadRequest{"ResetWithoutText", "5:reset,"},
                      BadRequest{"ResetWithExtraField", "5:reset,1:a,1:b,"},
                      BadRequest{"RemoveWithoutDomain", "6:remove,"},
                      BadRequest{"RemoveWithExtraField", "6:remove,8:keep.test,9:/tmp/file,"},
                      BadRequest{"RestoreWithAField", "7:restore,9:/tmp/file,"},
                      BadRequest{"StrayByteInRemovedDomain", "6:remove,9:keep.tes\xFF,"},
                      BadRequest{"TrailingNewline", "3:add,8:abcd.com,9:127.0.0.1,\n"},
                      BadRequest{"TrailingJunk", "5:reset,1:a,junk"},
                      BadRequest{"NonDigitLength", "3:add,x:abcd.com,9:127.0.0.1,"},
                      BadRequest{"LengthPastTheEnd", "3:add,8:abcd.com,99:127.0.0.1,"},
                      BadRequest{"LengthOverflows", "5:reset,18446744073709551617:a,"},
                      BadRequest{"LeadingZeroLength", "3:add,08:abcd.com,9:127.0.0.1,"},
                      BadRequest{"MissingComma", "3:add,8:abcd.com9:127.0.0.1,"},
                      BadRequest{"MissingColon", "3add,8:abcd.com,9:127.0.0.1,"},
                      BadRequest{"OverlongInDomain",
                                 "3:add,9:ab\xC0\xAF"
                                 "d.com,9:127.0.0.1,"},
                      BadRequest{"SurrogateInAddress",
                                 "3:add,8:abcd.com,12:127.0.0.1\xED\xB2\x80,"},
                      BadRequest{"AboveMaxInText", "5:reset,5:a\xF4\x90\x80\x80,"},
                      BadRequest{"TruncatedInText", "5:reset,3:a\xE4\xB8,"},
                      BadRequest{"StrayContinuationInDomain",
                                 "3:add,9:\x80"
                                 "abcd.com,9:127.0.0.1,"}),
    [](const auto& test) { return test.param.name; });

// An input that never ends is cut off after the limit rather than read to its end.
TEST_F(WriterProgramTest, EndlessInputIsRefusedAfterTheLimit) {
    ASSERT_NO_FATAL_FAILURE(UseHosts(OldHosts));
    const WriterRun run = RunWriterOn("/dev/zero");
    EXPECT_EQ(run.status, 3);
    const WriterAnswer answer = AnswerOf(run);
    EXPECT_EQ(answer.kind, AnswerKind::RequestError);
    EXPECT_NE(answer.text.find("larger than 67108864 bytes"), std::string::npos) << answer.text;
    EXPECT_EQ(Hosts(), OldHosts);
}

// A well-formed reset one byte over the limit is refused; at the limit it is written.
TEST_F(WriterProgramTest, SizeLimitIsExact) {
    ASSERT_NO_FATAL_FAILURE(KeepFilesInMemory());
    ASSERT_NO_FATAL_FAILURE(UseHosts(OldHosts));
    const std::size_t framing = std::string("5:reset,:,").size() + 8;  // an 8-digit length
    const std::string over =
        EncodeRequest(ResetRequest{std::string(MaxRequestBytes + 1 - framing, 'x')});
    ASSERT_EQ(over.size(), MaxRequestBytes + 1);
    EXPECT_EQ(RunWriter(over).status, 3);
    EXPECT_EQ(Hosts(), OldHosts);

    const std::string text(MaxRequestBytes - framing, 'y');
    const WriterRun run = RunWriter(EncodeRequest(ResetRequest{text}));
    EXPECT_EQ(run.status, 0) << run.output.substr(0, 200);
    EXPECT_TRUE(Hosts() == text + "\n") << "the hosts file does not hold the 64 MiB text";
}

// The path is fixed in the program; a caller cannot point it at another file.
TEST_F(WriterProgramTest, ArgumentsAreRefused) {
    ASSERT_NO_FATAL_FAILURE(UseHosts(OldHosts));
    const std::string other = File("other-hosts");
    const WriterRun run = RunWriter(EncodeRequest(AddRequest{"abcd.com", "127.0.0.1"}), {other});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(AnswerOf(run).kind, AnswerKind::RequestError);
    EXPECT_EQ(Hosts(), OldHosts);
    EXPECT_FALSE(std::filesystem::exists(other));
}

// ---------------------------------------------------------------------------------------------
// Requests that reach the core.

// What the caller of pkexec hands down to the writer, its file size limit and its umask,
// must not change what is written.
// Whether this process may raise its own hard limits, as the writer does when it can.
bool MayRaiseLimits() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("CapEff:", 0) == 0) {
            constexpr unsigned long long CapSysResource = 1ull << 24;
            return (std::stoull(line.substr(7), nullptr, 16) & CapSysResource) != 0;
        }
    }
    return false;
}

TEST_F(WriterProgramTest, CallersFileSizeLimitDoesNotCutTheLineShort) {
    // Longer than any answer, which goes to a file here and is under the same limit.
    const std::string old = OldHosts + "#" + std::string(250, '-') + "\n";
    ASSERT_NO_FATAL_FAILURE(UseHosts(old));
    const std::string limit = "--fsize=" + std::to_string(old.size() + 4);
    const WriterRun run =
        RunWriter(EncodeRequest(AddRequest{"abcd.com", "192.0.2.1"}), {}, {"prlimit", limit, "--"});
    if (MayRaiseLimits()) {
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(Hosts(), old + "192.0.2.1\tabcd.com\n");
    } else {
        // The limit stays, so the line cannot be written; it must fail whole and be reported.
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_EQ(AnswerOf(run).reason, std::errc::file_too_large);
        EXPECT_EQ(Hosts(), old);
    }
}

// The soft limit of a resource in /proc/PID/limits, as it is shown ("unlimited" or a number),
// or "" when the line is not there.
std::string SoftLimit(pid_t pid, const std::string& resource) {
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    std::string line;
    while (std::getline(limits, line)) {
        if (line.rfind(resource, 0) == 0) {
            std::istringstream fields(line.substr(resource.size()));
            std::string soft;
            fields >> soft;
            return soft;
        }
    }
    return "";
}

// A CPU time limit of a second would kill the writer part-way through a large reset, and a
// soft limit of a few descriptors would keep it from writing beside the file. The writer lifts
// both before it reads its request, which waits here until the limits have been seen.
TEST_F(WriterProgramTest, CallersCpuAndDescriptorLimitsAreLiftedBeforeTheRequestIsRead) {
    ASSERT_NO_FATAL_FAILURE(UseHosts(OldHosts));
    int input[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    // Only the standard descriptors are passed on, so the few allowed are enough to load it.
    const pid_t pid = StartWriter(
        [&](posix_spawn_file_actions_t* actions) {
            posix_spawn_file_actions_adddup2(actions, input[0], STDIN_FILENO);
        },
        {}, {"prlimit", "--cpu=1", "--nofile=4:4096", "--"});
    ::close(input[0]);
    ASSERT_GE(pid, 0);

    const std::string cpu = MayRaiseLimits() ? "unlimited" : "1";
    bool lifted = false;
    for (int tries = 0; tries < 200 && !lifted; ++tries) {
        std::error_code ignored;
        const auto exe =
            std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ignored);
        lifted = exe.filename() == "torvane-hosts-write" && SoftLimit(pid, "Max cpu time") == cpu &&
                 SoftLimit(pid, "Max open files") == "4096";
        if (!lifted) {
            ::usleep(50'000);
        }
    }
    EXPECT_TRUE(lifted) << "CPU time " << SoftLimit(pid, "Max cpu time") << ", open files "
                        << SoftLimit(pid, "Max open files");
    const std::string request = EncodeRequest(AddRequest{"abcd.com", "192.0.2.1"});
    EXPECT_EQ(::write(input[1], request.data(), request.size()),
              static_cast<ssize_t>(request.size()));
    ::close(input[1]);
    const WriterRun run = WaitForWriter(pid);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(Hosts(), OldHosts + "192.0.2.1\tabcd.com\n");
}

// Any user who may read /etc/hosts can lock it. The writer waits for that lock a few seconds
// at most and then says that another program holds the file, having changed nothing.
TEST_F(WriterProgramTest, ReadersLockIsWaitedOutForABoundedTimeOnly) {
    ASSERT_NO_FATAL_FAILURE(UseHosts(OldHosts));
    const struct {
        testsupport::LockKind kind;
        std::string request;
    } cases[] = {
        {testsupport::LockKind::FlockShared, EncodeRequest(AddRequest{"abcd.com", "192.0.2.1"})},
        {testsupport::LockKind::FlockExclusive, EncodeRequest(ResetRequest{"x"})}};
    for (const auto& [kind, request] : cases) {
        const testsupport::LockHolder held("/etc/hosts", kind);
        ASSERT_TRUE(held.locked());
        const WriterRun run = RunWriter(request);
        EXPECT_EQ(run.status, 1) << run.output;
        const WriterAnswer answer = AnswerOf(run);
        EXPECT_EQ(answer.reason, std::errc::resource_unavailable_try_again);
        EXPECT_EQ(answer.code, OutcomeCode::Locked);
        EXPECT_NE(answer.text.find("另一个程序锁定了该文件"), std::string::npos) << answer.text;
        EXPECT_EQ(Hosts(), OldHosts);
    }
}

TEST_F(WriterProgramTest, MissingHostsFileIsCreatedReadableByAllWhateverTheCallersUmask) {
    // Only the namespace's overlay loses its /etc/hosts.
    ASSERT_EQ(::unlink("/etc/hosts"), 0) << Errno("unlink /etc/hosts in the overlay");
    const mode_t callers = ::umask(077);
    const WriterRun run = RunWriter(EncodeRequest(AddRequest{"abcd.com", "192.0.2.1"}));
    ::umask(callers);
    EXPECT_EQ(run.status, 0) << run.output;
    struct stat st {};
    ASSERT_EQ(::stat("/etc/hosts", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(Hosts(), "192.0.2.1\tabcd.com\n");
}

TEST_F(WriterProgramTest, AddAppendsTheMappingLine) {
    // No line break at the end, as a hand-edited file may be: the mapping still gets a line
    // of its own.
    ASSERT_NO_FATAL_FAILURE(UseHosts("127.0.0.1\tlocalhost"));
    const WriterRun run = RunWriter(EncodeRequest(AddRequest{"abcd.com", "192.0.2.1"}));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(AnswerOf(run),
              (WriterAnswer{
                  AnswerKind::Message, ToUtf8(MappingAddedMessage()), {}, {}, OutcomeCode::Added}));
    EXPECT_EQ(Hosts(), "127.0.0.1\tlocalhost\n192.0.2.1\tabcd.com\n");
}

struct AddCase {
    const char* name;
    std::string domain;
    std::string address;
};

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const AddCase& c, std::ostream* os) {
    *os << c.name;
}

class WriterAddTest : public WriterProgramTest, public ::testing::WithParamInterface<AddCase> {};

// The writer trusts no check the window made: it answers as the core does, in the core's
// order, and writes what the core writes.
TEST_P(WriterAddTest, AnswersAndWritesAsTheCore) {
    ASSERT_NO_FATAL_FAILURE(UseHosts(OldHosts + "fe80::5 keep.test\n"));
    const ChangeOutcome expected = AddIpv4OrIpv6Mapping(FromUtf8(GetParam().domain),
                                                        FromUtf8(GetParam().address), OraclePath());

    const WriterRun run =
        RunWriter(EncodeRequest(AddRequest{GetParam().domain, GetParam().address}));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(AnswerOf(run), (WriterAnswer{AnswerKind::Message,
                                           ToUtf8(expected.message),
                                           {},
                                           ToUtf8(expected.note),
                                           expected.code}));
    EXPECT_EQ(Hosts(), ReadBytes(Oracle()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriterAddTest,
    ::testing::Values(AddCase{"BothEmpty", "", ""}, AddCase{"DomainEmpty", "", "127.0.0.1"},
                      AddCase{"AddressEmpty", "abcd.com", ""},
                      AddCase{"BothInvalid", "ab.c", "1.2.3"},
                      AddCase{"DomainInvalid", "ab.c", "127.0.0.1"},
                      AddCase{"DomainWithNul", "abcd.com\0evil"s, "127.0.0.1"},
                      AddCase{"DomainWithNewline", "abcd.com\n6.6.6.6 evil.test", "127.0.0.1"},
                      AddCase{"NonAsciiDomain", "\xE4\xB8\xAD\xE6\x96\x87.com", "127.0.0.1"},
                      AddCase{"AddressInvalid", "abcd.com", "256.0.0.1"},
                      AddCase{"AddressWithTab", "abcd.com", "127.0.0.1\tx"},
                      AddCase{"Accepted", "www.abcd.com", "10.1.2.3"},
                      AddCase{"NameOnAnEarlierLine", "KEEP.test", "10.1.2.3"},
                      AddCase{"Ipv6", "www.abcd.com", "2001:DB8:0::1"},
                      AddCase{"Ipv6OverEarlierLines", "KEEP.test", "::1"},
                      AddCase{"ZoneIndex", "www.abcd.com", "fe80::1%eth0"},
                      AddCase{"NeitherFamily", "www.abcd.com", "1:2:3"}),
    [](const auto& test) { return test.param.name; });

TEST_F(WriterProgramTest, ResetWritesTheTextAsGivenAndALineBreak) {
    ASSERT_NO_FATAL_FAILURE(UseHosts(OldHosts));
    const std::string text =
        "# \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80\r\n127.0.0.1\tlocalhost\nnul:\0:\r"s;
    ResetHostsFile(FromUtf8(text), OraclePath());

    const WriterRun run = RunWriter(EncodeRequest(ResetRequest{text}));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(AnswerOf(run), (WriterAnswer{AnswerKind::Message, "", {}, {}, OutcomeCode::Reset}));
    EXPECT_EQ(Hosts(), text + "\n");
    EXPECT_EQ(Hosts(), ReadBytes(Oracle()));
}

TEST_F(WriterProgramTest, StockResetWritesTheStockText) {
    ASSERT_NO_FATAL_FAILURE(UseHosts(OldHosts));
    const std::string stock = ToUtf8(StockHostsText());
    const WriterRun run = RunWriter(EncodeRequest(ResetRequest{stock}));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(Hosts(), stock + "\n");
}

struct RemoveCase {
    const char* name;
    std::string domain;
};

void PrintTo(const RemoveCase& c, std::ostream* os) {
    *os << c.name;
}

class WriterRemoveTest : public WriterProgramTest,
                         public ::testing::WithParamInterface<RemoveCase> {};

// As for the add, the writer trusts no check of its caller's.
TEST_P(WriterRemoveTest, AnswersAndWritesAsTheCore) {
    ASSERT_NO_FATAL_FAILURE(UseHosts(OldHosts));
    const ChangeOutcome expected = RemoveMapping(FromUtf8(GetParam().domain), OraclePath());

    const WriterRun run = RunWriter(EncodeRequest(RemoveRequest{GetParam().domain}));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(AnswerOf(run),
              (WriterAnswer{AnswerKind::Message, ToUtf8(expected.message), {}, {}, expected.code}));
    EXPECT_EQ(Hosts(), ReadBytes(Oracle()));
}

INSTANTIATE_TEST_SUITE_P(Cases, WriterRemoveTest,
                         ::testing::Values(RemoveCase{"Removed", "KEEP.test"},
                                           RemoveCase{"NoLineNamesIt", "abcd.com"},
                                           RemoveCase{"Empty", ""},
                                           RemoveCase{"WithNul", "keep.test\0x"s},
                                           RemoveCase{"WithNewline", "keep.test\n10.0.0.1"},
                                           RemoveCase{"WithComment", "keep.test#"}),
                         [](const auto& test) { return test.param.name; });

TEST_F(WriterProgramTest, RemoveTakesOnlyTheNameOut) {
    ASSERT_NO_FATAL_FAILURE(UseHosts(OldHosts + "10.0.0.2 a.test keep.test # two\r\n"));
    const WriterRun run = RunWriter(EncodeRequest(RemoveRequest{"keep.test"}));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(
        AnswerOf(run),
        (WriterAnswer{
            AnswerKind::Message, ToUtf8(MappingRemovedMessage()), {}, {}, OutcomeCode::Removed}));
    EXPECT_EQ(Hosts(), "127.0.0.1\tlocalhost\n10.0.0.2 a.test # two\r\n");
}

// The resolver takes the first line: the writer's add takes the name off the earlier lines that
// answer a question about IPv4 with another address, ::1 among them, so that the new one
// counts; it names the IPv6 line that keeps it.
TEST_F(WriterProgramTest, AddTakesTheNameOffAnEarlierLine) {
    ASSERT_NO_FATAL_FAILURE(UseHosts(OldHosts +
                                     "10.0.0.2 a.test keep.test # two\r\n::1 keep.test\r\n"
                                     "2001:db8::9 keep.test"));
    const WriterRun run = RunWriter(EncodeRequest(AddRequest{"keep.test", "10.0.0.3"}));
    EXPECT_EQ(run.status, 0);
    const WriterAnswer answer = AnswerOf(run);
    EXPECT_EQ(answer.text, ToUtf8(MappingAddedMessage()));
    EXPECT_NE(answer.note.find("2001:db8::9"), std::string::npos) << answer.note;
    EXPECT_EQ(Hosts(),
              "127.0.0.1\tlocalhost\n10.0.0.2 a.test # two\r\n2001:db8::9 keep.test\n"
              "10.0.0.3\tkeep.test\n");
}

// The command line's add: a mapping in effect is left as it is, and the answer says so.
TEST_F(WriterProgramTest, EnsureWritesNothingWhereTheMappingTakesEffect) {
    const std::string hosts = OldHosts + "10.0.0.3 a.test mine.test\n";
    ASSERT_NO_FATAL_FAILURE(UseHosts(hosts));
    const WriterRun run = RunWriter(EncodeRequest(AddRequest{"MINE.test", "10.0.0.3", true}));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(AnswerOf(run),
              (WriterAnswer{AnswerKind::Message,
                            ToUtf8(MappingInEffectMessage(u"MINE.test", u"10.0.0.3")),
                            {},
                            {},
                            OutcomeCode::InEffect}));
    EXPECT_EQ(Hosts(), hosts);
}

TEST_F(WriterProgramTest, RestoreWithNothingKeptIsAnErrorAndWritesNothing) {
    ASSERT_NO_FATAL_FAILURE(UseHosts(OldHosts));
    ::unlink("/etc/hosts.torvane-before-reset");
    const WriterRun run = RunWriter(EncodeRequest(RestoreRequest{}));
    EXPECT_EQ(run.status, 2);
    const WriterAnswer answer = AnswerOf(run);
    EXPECT_EQ(answer.kind, AnswerKind::Error);
    EXPECT_EQ(answer.code, OutcomeCode::NothingKept);
    EXPECT_NE(answer.text.find("/etc/hosts.torvane-before-reset"), std::string::npos)
        << answer.text;
    EXPECT_EQ(Hosts(), OldHosts);
}

TEST_F(WriterProgramTest, RestorePutsTheKeptBytesBack) {
    ASSERT_NO_FATAL_FAILURE(UseHosts(OldHosts));
    const std::string kept = "# kept\r\n127.0.0.1 localhost\n\xE4\xB8\xAD\0\r"s;
    WriteBytes("/etc/hosts.torvane-before-reset", kept);
    const WriterRun run = RunWriter(EncodeRequest(RestoreRequest{}));
    ::unlink("/etc/hosts.torvane-before-reset");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(AnswerOf(run),
              (WriterAnswer{AnswerKind::Message, "", {}, {}, OutcomeCode::Restored}));
    EXPECT_EQ(Hosts(), kept);
}

// The copy lies beside /etc/hosts, in /etc, with the file's owner and mode.
TEST_F(WriterProgramTest, ResetKeepsTheReplacedFileAndRestorePutsItBack) {
    ASSERT_NO_FATAL_FAILURE(UseHosts(OldHosts));
    ASSERT_EQ(::chmod("/etc/hosts", 0604), 0);
    const WriterRun reset = RunWriter(EncodeRequest(ResetRequest{"stock"}));
    EXPECT_EQ(reset.status, 0) << reset.output;
    EXPECT_EQ(ReadBytes("/etc/hosts.torvane-before-reset"), OldHosts);
    struct stat kept {};
    ASSERT_EQ(::lstat("/etc/hosts.torvane-before-reset", &kept), 0);
    EXPECT_TRUE(S_ISREG(kept.st_mode));
    EXPECT_EQ(kept.st_mode & 07777, 0604u);
    EXPECT_EQ(kept.st_uid, 0u);

    const WriterRun restore = RunWriter(EncodeRequest(RestoreRequest{}));
    EXPECT_EQ(restore.status, 0) << restore.output;
    EXPECT_EQ(Hosts(), OldHosts);
}

// pkexec runs the writer as root and names the user who asked in PKEXEC_UID: the history
// records that user, not root, and an undo without a number reverts the newest change alone.
TEST_F(WriterProgramTest, UndoRevertsTheNewestChangeRecordedForPkexecsCaller) {
    ASSERT_NO_FATAL_FAILURE(UseHosts(OldHosts));
    const passwd* caller = ::getpwnam("nobody");
    ASSERT_NE(caller, nullptr) << "no user nobody";
    const std::string callerName = caller->pw_name;
    const std::vector<std::string> behindPkexec = {"env",
                                                   "PKEXEC_UID=" + std::to_string(caller->pw_uid)};
    const std::string added = OldHosts + "192.0.2.1\tabcd.com\n";
    ASSERT_EQ(
        RunWriter(EncodeRequest(AddRequest{"abcd.com", "192.0.2.1"}), {}, behindPkexec).status, 0);
    ASSERT_EQ(RunWriter(EncodeRequest(RemoveRequest{"keep.test"}), {}, behindPkexec).status, 0);
    ASSERT_EQ(Hosts(), "127.0.0.1\tlocalhost\n192.0.2.1\tabcd.com\n");

    const WriterRun run = RunWriter(EncodeRequest(UndoRequest{}), {}, behindPkexec);
    EXPECT_EQ(run.status, 0) << run.output;
    const WriterAnswer answer = AnswerOf(run);
    EXPECT_EQ(answer.kind, AnswerKind::Message);
    EXPECT_EQ(answer.code, OutcomeCode::Undone) << answer.text;
    EXPECT_EQ(Hosts(), added);

    const HistoryView view = LookAtHistory(u"/etc/hosts");
    ASSERT_FALSE(view.damage.has_value()) << ToUtf8(HistoryDamageText(*view.damage));
    ASSERT_EQ(view.entries.size(), 3u);
    const std::vector<std::string> verbs = {"add", "remove", "undo"};
    for (std::size_t i = 0; i < verbs.size(); ++i) {
        const ChangeRecord& record = view.entries[i].record;
        EXPECT_EQ(record.number, i + 1);
        EXPECT_EQ(record.verb, verbs[i]);
        EXPECT_EQ(record.user, callerName) << record.verb;
    }
    EXPECT_EQ(view.entries[2].record.operands, std::vector<std::string>{"2"});
    EXPECT_FALSE(view.changedOutsideSince);
}

// The set request runs the verb as the core does, and the history names it; a set name that
// would put a line of its own into the file is refused, nothing written.
TEST_F(WriterProgramTest, SetRequestSwitchesTheSetOnAndRefusesANameThatIsNone) {
    const std::string hosts =
        OldHosts +
        "#[torvane-set staging off]\n#[off]10.0.0.5\tkeep.test\n#[torvane-set-end staging]\n";
    ASSERT_NO_FATAL_FAILURE(UseHosts(hosts));
    SetCommand on;
    on.verb = SetVerb::On;
    on.set = "staging";
    const ChangeOutcome expected = ChangeSets(on, OraclePath());
    ASSERT_EQ(expected.code, OutcomeCode::SwitchedOn) << ToUtf8(expected.message);

    const WriterRun run = RunWriter(EncodeRequest(SetRequest{"on", "staging", "", "", ""}));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(AnswerOf(run), (WriterAnswer{AnswerKind::Message,
                                           ToUtf8(expected.message),
                                           {},
                                           ToUtf8(expected.note),
                                           OutcomeCode::SwitchedOn}));
    EXPECT_EQ(Hosts(),
              "127.0.0.1\tlocalhost\n#[torvane-taken staging]10.0.0.1\tkeep.test\n"
              "#[torvane-set staging on]\n10.0.0.5\tkeep.test\n#[torvane-set-end staging]\n");
    EXPECT_EQ(Hosts(), ReadBytes(Oracle()));

    const std::string switchedOn = Hosts();
    const WriterRun refused = RunWriter(EncodeRequest(
        SetRequest{"add", "x on]\n10.6.6.6 evil.test\n#[", "keep.test", "10.0.0.6", ""}));
    EXPECT_EQ(refused.status, 0) << refused.output;
    const WriterAnswer answer = AnswerOf(refused);
    EXPECT_EQ(answer.kind, AnswerKind::Message);
    EXPECT_EQ(answer.code, OutcomeCode::RefusedSetName) << answer.text;
    EXPECT_NE(answer.text.find("不是集合名称"), std::string::npos) << answer.text;
    EXPECT_EQ(Hosts(), switchedOn);

    const HistoryView view = LookAtHistory(u"/etc/hosts");
    ASSERT_FALSE(view.damage.has_value()) << ToUtf8(HistoryDamageText(*view.damage));
    ASSERT_EQ(view.entries.size(), 1u);
    EXPECT_EQ(view.entries[0].record.verb, "set on");
    EXPECT_EQ(view.entries[0].record.operands, std::vector<std::string>{"staging"});
}

struct PlantedCopy {
    const char* name;
    void (*plant)(const std::string& secret);
};

void PrintTo(const PlantedCopy& c, std::ostream* os) {
    *os << c.name;
}

class WriterPlantedCopyTest : public WriterProgramTest,
                              public ::testing::WithParamInterface<PlantedCopy> {};

// Whoever could put something at the copy's name must not get root to copy a file that only
// root may read into /etc/hosts, which every user may read.
TEST_P(WriterPlantedCopyTest, IsRefusedAndNothingIsWritten) {
    ASSERT_NO_FATAL_FAILURE(UseHosts(OldHosts));
    const std::string secret = "/etc/torvane-test-secret";  // in the overlay, as the copy
    WriteBytes(secret, "root:secret\n");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    GetParam().plant(secret);
    const WriterRun run = RunWriter(EncodeRequest(RestoreRequest{}));
    ::unlink(secret.c_str());
    EXPECT_EQ(run.status, 1) << run.output;
    const WriterAnswer answer = AnswerOf(run);
    EXPECT_EQ(answer.kind, AnswerKind::WriteError);
    EXPECT_NE(answer.text.find("不是本程序保存的副本"), std::string::npos) << answer.text;
    EXPECT_EQ(Hosts(), OldHosts);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WriterPlantedCopyTest,
    ::testing::Values(
        PlantedCopy{"LinkToASecret",
                    [](const std::string& secret) {
                        ASSERT_EQ(::symlink(secret.c_str(), "/etc/hosts.torvane-before-reset"), 0);
                    }},
        PlantedCopy{"SecondNameOfASecret",
                    [](const std::string& secret) {
                        ASSERT_EQ(::link(secret.c_str(), "/etc/hosts.torvane-before-reset"), 0);
                    }},
        PlantedCopy{"FileOfAnotherUser",
                    [](const std::string&) {
                        WriteBytes("/etc/hosts.torvane-before-reset", "planted\n");
                        ASSERT_EQ(::chown("/etc/hosts.torvane-before-reset", 65534, 65534), 0);
                    }}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(WriterProgramTest, FailedWriteIsAWriteErrorWithItsReason) {
    ASSERT_NO_FATAL_FAILURE(UseHosts(OldHosts, /*readOnly=*/true));
    WriteBytes("/etc/hosts.torvane-before-reset", "kept\n");
    const std::string requests[] = {
        EncodeRequest(AddRequest{"abcd.com", "127.0.0.1"}), EncodeRequest(ResetRequest{"x"}),
        EncodeRequest(RemoveRequest{"keep.test"}), EncodeRequest(RestoreRequest{})};
    for (const auto& request : requests) {
        const WriterRun run = RunWriter(request);
        EXPECT_EQ(run.status, 1);
        const WriterAnswer answer = AnswerOf(run);
        EXPECT_EQ(answer.kind, AnswerKind::WriteError);
        EXPECT_EQ(answer.code, OutcomeCode::WriteFailed);
        EXPECT_EQ(answer.reason, std::errc::read_only_file_system) << answer.reason.message();
        EXPECT_NE(answer.text.find("/etc/hosts"), std::string::npos) << answer.text;
    }
    ::unlink("/etc/hosts.torvane-before-reset");
    EXPECT_EQ(Hosts(), OldHosts);
}

}  // namespace
}  // namespace torvane
