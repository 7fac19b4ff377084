// A real distributed run: GNU parallel starts four shards at once through
// SSH (an sshd this test starts on a loopback port, with a host key and a
// client key made for it) into one shared output folder and one shared
// report. Every document is converted exactly once, no two share a name,
// and the report has one whole line per document.
#include "pdf_inspect.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "xps_fixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <set>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// sshd re-executes itself for each connection and refuses to start unless it is called by an
// absolute path, so these are full paths rather than names looked up in PATH.
const char kSshd[] = "/usr/sbin/sshd";
const char kSsh[] = "/usr/bin/ssh";
const char kKeygen[] = "/usr/bin/ssh-keygen";
const char kParallel[] = "/usr/bin/parallel";

// A loopback port nobody listens on, as the kernel hands them out.
int freePort()
{
    // The port in the address stays 0, which makes bind pick an unused one, and getsockname reads
    // the choice back. The socket is closed before returning so that sshd can bind the same port.
    // If either call fails the result is -1, which the caller rejects.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// Tries a single connection and drops it at once without speaking SSH, so it can be polled until
// the server listens.
bool accepting(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    bool connected = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

TEST(DistributedRun, FourShardsThroughSshConvertEveryDocumentOnce)
{
    for (const char *program : {kSshd, kSsh, kKeygen, kParallel}) {
        if (!fs::exists(program))
            GTEST_SKIP() << "no " << program << " (scripts/setup-system.sh installs it)";
    }
    // sshd lets only root start it as a server for this user's logins.
    if (geteuid() != 0)
        GTEST_SKIP() << "sshd needs root to take logins; CI runs the tests as root";

    ScratchDir scratch;
    std::string keys = scratch / "keys";
    fs::create_directories(keys);
    for (const char *key : {"host", "client"}) {
        // ssh-keygen writes the private key under the given name and the public half beside it
        // with .pub added, which the copy below relies on.
        ProgramResult made = runProgram(kKeygen, {"-q", "-t", "ed25519", "-N", "", "-f", keys + "/" + key},
                                        scratch.path());
        ASSERT_EQ(made.exitStatus, 0) << made.err;
    }
    fs::copy_file(keys + "/client.pub", keys + "/authorized_keys");
    fs::permissions(scratch.path(), fs::perms::owner_all);
    int port = freePort();
    ASSERT_GT(port, 0);
    {
        // The inner block ends the stream's life, so the settings are flushed to disk before sshd
        // reads them.
        std::ofstream config(keys + "/sshd_config");
        // StrictModes is off because sshd would otherwise check the owner and mode of the key file
        // and the folders above it. Root may log in, but only with a key.
        config << "Port " << port << "\nListenAddress 127.0.0.1\nHostKey " << keys << "/host\n"
               << "AuthorizedKeysFile " << keys << "/authorized_keys\nPidFile " << keys << "/sshd.pid\n"
               << "PermitRootLogin prohibit-password\nPasswordAuthentication no\nStrictModes no\n"
               << "UsePAM no\nMaxStartups 20\nMaxSessions 20\nLogLevel ERROR\n";
    }
    // The separation folder sshd insists on.
    fs::create_directories("/run/sshd");
    // With -D sshd stays in the foreground, so the process held here is the server itself and not
    // a parent that exits after forking.
    BackgroundProgram sshd(kSshd, {"-D", "-e", "-f", keys + "/sshd_config"}, scratch.path());
    // Up to 500 pauses of 10 ms, about five seconds, for the server to come up.
    for (int wait = 0; wait < 500 && !accepting(port); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(accepting(port)) << "sshd did not start";

    std::string in = scratch / "share/in", out = scratch / "share/out", report = scratch / "share/report.jsonl";
    std::set<std::string> documents;
    for (int i = 0; i < 16; ++i) {
        // Odd numbers go to one folder and even ones to a deeper one: doc3 lands in in/a, doc4 in
        // in/b/c.
        std::string name = in + (i % 2 ? "/a/" : "/b/c/") + "doc" + std::to_string(i) + ".xps";
        fs::create_directories(fs::path(name).parent_path());
        simpleDocument("Document " + std::to_string(i)).write(name);
        documents.insert(name);
    }

    // The host key is new in each run, so ssh must neither ask about it nor record it in the
    // user's known hosts.
    std::string ssh = std::string(kSsh) + " -p " + std::to_string(port) + " -i " + keys +
                      "/client -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR";
    // parallel replaces {} with each value after ":::", giving the shards 1/4 to 4/4 and a log of
    // their own, while input, output folder and report are common to all four. The "4/" before the
    // host allows four jobs there at once.
    ProgramResult run = runProgram(
        kParallel,
        {"--ssh", ssh, "--sshlogin", "4/127.0.0.1", "--jobs", "4", builtProgram("xps2pdf"), "-i", in, "-d", "-o",
         out, "-#", "--update", "--shard", "{}/4", "--report", report, "-g", scratch / "share/run-{}.log", ":::",
         "1", "2", "3", "4"},
        scratch.path());
    // parallel exits with the number of failed jobs, so 0 means that all four shards succeeded.
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;

    std::ifstream lines(report);
    // A multiset keeps repeats, so a document reported by two shards makes the comparison below
    // fail.
    std::multiset<std::string> reported;
    for (std::string line; std::getline(lines, line);) {
        // Checking both the start and the end of each line catches records that were cut or mixed
        // by simultaneous writers.
        ASSERT_EQ(line.rfind("{\"input\":\"", 0), 0u) << line;
        ASSERT_EQ(line.back(), '}') << line;
        EXPECT_NE(line.find("\"status\":\"converted\""), std::string::npos) << line;
        // The prefix checked above is 10 characters long, so the path starts at index 10 and runs
        // to the next quote.
        std::size_t start = 10, end = line.find('"', start);
        reported.insert(line.substr(start, end - start));
    }
    EXPECT_EQ(reported, std::multiset<std::string>(documents.begin(), documents.end()));
    std::set<std::string> pdfs;
    for (const auto &entry : fs::recursive_directory_iterator(out)) {
        if (entry.is_regular_file()) {
            pdfs.insert(entry.path().string());
            EXPECT_EQ(PdfDocument(entry.path().string()).pageCount(), 1) << entry.path();
        }
    }
    std::set<std::string> expected;
    // Drops the input folder in front and the four characters of ".xps" behind: in/b/c/doc4.xps is
    // expected as out/b/c/doc4.pdf.
    for (const std::string &document : documents)
        expected.insert(out + document.substr(in.size(), document.size() - in.size() - 4) + ".pdf");
    // Equality works both ways: a missing PDF fails, and so does any extra file in the output
    // folder.
    EXPECT_EQ(pdfs, expected);
}

}  // namespace
