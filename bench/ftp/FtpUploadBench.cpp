// Upload throughput of CFtpSession::UploadFile (passive and active, plain FTP and explicit TLS)
// against `curl -T` (with TLS `curl --ssl-reqd -T`) to the same pyftpdlib server on 127.0.0.1, in
// the same run. Runs alternate between the two, so that a load that comes and goes on the machine
// weighs on both alike; prints the median of each and the ratio (curl's time / ours: 1 means as
// fast as curl, the target is at least 0.9). The TLS server's certificate is made for the run
// with the openssl command; both clients check it (curl against it as its CA, ours pinned to its
// fingerprint).
//   usage: bench_ftp_upload [megabytes=50] [runs=5] [plain|tls|both=both]
// curl, openssl and python3-openssl come with scripts/bootstrap.sh --bench.
#include "ftp/FtpSession.h"

#include "ChildProcess.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vistrel;

namespace {

int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Runs a and b alternately, runs times each; the median seconds of each, or -1 when a run failed.
std::pair<double, double> alternateMedians(int runs, const std::function<bool()>& a,
                                           const std::function<bool()>& b)
{
    std::vector<double> ta, tb;
    const auto timed = [](const std::function<bool()>& once, std::vector<double>& times) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!once())
            return false;
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        return true;
    };
    for (int i = 0; i < runs; ++i) {
        if (!timed(a, ta) || !timed(b, tb))
            return {-1, -1};
    }
    const auto median = [](std::vector<double>& t) {
        std::sort(t.begin(), t.end());
        return t[t.size() / 2];
    };
    return {median(ta), median(tb)};
}

} // namespace

int main(int argc, char** argv)
{
    const long megabytes = argc > 1 ? std::atol(argv[1]) : 50;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const double mb = static_cast<double>(megabytes);

    char pattern[] = "/tmp/vistrel-bench-XXXXXX";
    if (!::mkdtemp(pattern))
        return 1;
    const std::string dir = pattern;
    const std::string root = dir + "/root";
    const std::string file = dir + "/upload.bin";
    fs::create_directories(root);
    {
        std::ofstream out(file, std::ios::binary);
        std::string chunk(1 << 20, '\0');
        unsigned x = 1;
        for (char& c : chunk)
            c = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
        for (long i = 0; i < megabytes; ++i)
            out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }

    const std::string which = argc > 3 ? argv[3] : "both";
    const std::string cert = dir + "/cert.pem";
    const std::string key = dir + "/key.pem";
    std::string fingerprint;
    if (which != "plain") {
        test::ChildProcess openssl;
        const std::string out = dir + "/fingerprint.txt";
        if (!openssl.start({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                            key, "-out", cert, "-days", "1", "-subj", "/CN=localhost", "-addext",
                            "subjectAltName=IP:127.0.0.1"},
                           dir + "/openssl.log") ||
            openssl.wait(60000) != 0 ||
            !openssl.start({"openssl", "x509", "-noout", "-fingerprint", "-sha256", "-in", cert},
                           out) ||
            openssl.wait(60000) != 0) {
            std::fprintf(stderr, "openssl could not make a certificate\n");
            return 1;
        }
        std::ifstream in(out);
        std::getline(in, fingerprint); // "sha256 Fingerprint=AB:CD:…", as the settings take it
    }

    std::string failure;
    const auto size = static_cast<std::uintmax_t>(megabytes) << 20;
    std::printf("Upload of %ld MB to pyftpdlib on 127.0.0.1, median of %d alternating runs\n",
                megabytes, runs);
    std::printf("%-14s %22s %22s %8s\n", "mode", "UploadFile", "curl -T", "ratio");
    for (const bool tls : {false, true}) {
        if ((tls && which == "plain") || (!tls && which == "tls"))
            continue;
        const int port = freePort();
        test::ChildProcess server;
        std::vector<std::string> command = {"/usr/bin/python3",
                                            std::string(VISTREL_SOURCE_DIR) +
                                                "/tests/ftp/servers/pyftpd_server.py",
                                            std::to_string(port),
                                            root,
                                            "cam",
                                            "secret"};
        if (tls)
            command.insert(command.end(),
                           {"--tls", "explicit", "--cert", cert, "--key", key, "--tls-required"});
        if (!server.start(command, dir + "/server.log") || !server.waitForPort(port)) {
            std::fprintf(stderr, "pyftpdlib did not start (TLS needs python3-openssl)\n");
            fs::remove_all(dir);
            return 1;
        }
        auto ours = [&](bool passive) {
            return [&, passive] {
                CFtpSession s;
                s.SetTimeout(30);
                s.SetPassive(passive);
                if (tls)
                    s.SetSecurity({static_cast<int>(FtpSecurity::Explicit), true, fingerprint});
                const bool ok = s.LogOn("127.0.0.1", port, "cam", "secret", "", "", "", "", 0, 0) &&
                                s.UploadFile(file, "ours.bin");
                if (!ok)
                    failure = s.Message();
                s.Quit();
                return ok && fs::file_size(root + "/ours.bin") == size;
            };
        };
        auto curl = [&](bool passive) {
            return [&, passive] {
                std::vector<std::string> args = {
                    "curl", "-s",
                    "-S",   "-T",
                    file,   "ftp://cam:secret@127.0.0.1:" + std::to_string(port) + "/curl.bin"};
                if (!passive)
                    args.insert(args.begin() + 1, {"-P", "-"});
                if (tls)
                    args.insert(args.begin() + 1, {"--ssl-reqd", "--cacert", cert});
                test::ChildProcess p;
                const bool ok = p.start(args, dir + "/curl.log") && p.wait(120000) == 0 &&
                                fs::file_size(root + "/curl.bin") == size;
                if (!ok) {
                    std::ifstream log(dir + "/curl.log");
                    std::string said((std::istreambuf_iterator<char>(log)),
                                     std::istreambuf_iterator<char>());
                    failure =
                        "curl failed (is it installed? scripts/bootstrap.sh --bench): " + said;
                }
                return ok;
            };
        };
        for (bool passive : {true, false}) {
            const std::string mode =
                std::string(tls ? "TLS " : "") + (passive ? "passive" : "active");
            // A curl that cannot do this mode at all (Debian 12's curl 7.88 fails active FTPS)
            // leaves our figure alone on the line, with curl's reason.
            if (!curl(passive)()) {
                const auto [mine, unused] =
                    alternateMedians(runs, ours(passive), [] { return true; });
                if (mine < 0) {
                    std::fprintf(stderr, "a run failed: %s\n", failure.c_str());
                    fs::remove_all(dir);
                    return 1;
                }
                std::printf("%-14s %8.3f s %7.1f MB/s %22s %8s\n", mode.c_str(), mine, mb / mine,
                            "curl failed", "-");
                continue;
            }
            const auto [mine, theirs] = alternateMedians(runs, ours(passive), curl(passive));
            if (mine < 0 || theirs < 0) {
                std::fprintf(stderr, "a run failed: %s\n", failure.c_str());
                fs::remove_all(dir);
                return 1;
            }
            std::printf("%-14s %8.3f s %7.1f MB/s %8.3f s %7.1f MB/s %8.2f\n", mode.c_str(), mine,
                        mb / mine, theirs, mb / theirs, theirs / mine);
        }
        server.stop();
    }
    std::printf("ratio = curl time / UploadFile time (target: at least 0.90)\n");
    fs::remove_all(dir);
    return 0;
}
