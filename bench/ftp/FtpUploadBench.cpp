// Upload throughput of CFtpSession (passive and active) against `curl -T` to the same pyftpdlib
// server on 127.0.0.1, in the same run. Prints the median of several runs of each and the ratio.
//   usage: bench_ftp_upload [megabytes=50] [runs=3]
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

double medianSeconds(int runs, const std::function<bool()>& once)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!once())
            return -1;
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const long megabytes = argc > 1 ? std::atol(argv[1]) : 50;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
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
    const auto size = static_cast<std::uintmax_t>(megabytes) << 20;

    const int port = freePort();
    test::ChildProcess server;
    if (!server.start({"/usr/bin/python3",
                       std::string(VISTREL_SOURCE_DIR) + "/tests/ftp/servers/pyftpd_server.py",
                       std::to_string(port), root, "cam", "secret"}) ||
        !server.waitForPort(port)) {
        std::fprintf(stderr, "pyftpdlib did not start\n");
        return 1;
    }

    std::string failure;
    auto ours = [&](bool passive, bool viaCopy) {
        return [&, passive, viaCopy] {
            CFtpSession s;
            s.SetTimeout(30);
            s.SetPassive(passive);
            const bool ok =
                s.LogOn("127.0.0.1", port, "cam", "secret", "", "", "", "", 0, 0) &&
                (viaCopy ? s.UploadFile(file, "ours.bin") : s.StoreFile("ours.bin", file, passive));
            if (!ok)
                failure = s.Message();
            s.Quit();
            return ok && fs::file_size(root + "/ours.bin") == size;
        };
    };
    auto curl = [&](bool passive) {
        return [&, passive] {
            std::vector<std::string> args = {
                "curl", "-s", "-S",
                "-T",   file, "ftp://cam:secret@127.0.0.1:" + std::to_string(port) + "/curl.bin"};
            if (!passive)
                args.insert(args.begin() + 1, {"-P", "-"});
            test::ChildProcess p;
            return p.start(args, dir + "/curl.log") && p.wait(120000) == 0 &&
                   fs::file_size(root + "/curl.bin") == size;
        };
    };

    std::printf("Upload of %ld MB to pyftpdlib on 127.0.0.1, median of %d runs\n", megabytes, runs);
    std::printf("%-8s %24s %24s %18s %8s\n", "mode", "UploadFile (with copy)",
                "StoreFile (no copy)", "curl -T", "ratio");
    for (bool passive : {true, false}) {
        const double withCopy = medianSeconds(runs, ours(passive, true));
        const double direct = medianSeconds(runs, ours(passive, false));
        const double theirs = medianSeconds(runs, curl(passive));
        if (withCopy < 0 || direct < 0 || theirs < 0) {
            std::fprintf(stderr, "a run failed: %s\n", failure.c_str());
            fs::remove_all(dir);
            return 1;
        }
        std::printf("%-8s %10.3f s %7.1f MB/s %10.3f s %7.1f MB/s %6.3f s %5.1f MB/s %7.2f\n",
                    passive ? "passive" : "active", withCopy, mb / withCopy, direct, mb / direct,
                    theirs, mb / theirs, theirs / withCopy);
    }
    std::printf("ratio = curl time / UploadFile time (above 1: ours is faster)\n");
    server.stop();
    fs::remove_all(dir);
    return 0;
}
