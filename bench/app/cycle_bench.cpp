// Trigger → picture renamed into place on the server (640 × 480, banner + stamp + logo, passive,
// loopback pyftpdlib), in the hub that vistreld runs, against a shell loop of fswebcam + curl
// doing the same job; then the daemon's resident memory when idle.
#include "BenchSupport.h"
#include "ChildProcess.h"
#include "TestSupport.h"

#include "app/Hub.h"
#include "capture/CaptureDrivers.h"
#include "capture/V4l2Io.h"
#include "config/SettingsFile.h"
#include "dialup/CDialUpManager.h"
#include "vistreld/DaemonHost.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

using namespace vistrel;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 100;

    const std::string dir = bench::tempDir();
    const std::string root = dir + "/root";
    std::filesystem::create_directories(root);
    const int port = test::freeLoopbackPort();
    test::ChildProcess server;
    if (!server.start({"/usr/bin/python3",
                       std::string(VISTREL_SOURCE_DIR) + "/tests/ftp/servers/pyftpd_server.py",
                       std::to_string(port), root, "cam", "secret"},
                      dir + "/server.log") ||
        !server.waitForPort(port)) {
        std::fprintf(stderr, "cannot start pyftpdlib (python3-pyftpdlib)\n");
        return 1;
    }

    const std::string ini = dir + "/cam.ini";
    bench::writeStampSettings(ini, dir, 640, 480);
    IniWriteInt("UploadOptions", "FTPUpload", 1);
    IniWriteString("UploadOptions", "FTPServer", "127.0.0.1");
    IniWriteInt("UploadOptions", "FTPPort", port);
    IniWriteString("UploadOptions", "FTPUsername", "cam");
    IniWritePassword("UploadOptions", "FTPPassword", "secret");
    IniWriteInt("UploadOptions", "PassiveMode", 1);
    IniWriteInt("UploadOptions", "SaveAsFile", 0);

    std::FILE* devnull = std::fopen("/dev/null", "w");
    DaemonHost host(devnull);
    auto dialUp = std::make_shared<CDialUpManager>(host);
    CaptureDriverList drivers(NoV4l2Devices());
    double hubMedian = -1;
    {
        Hub hub(host, host, dialUp, drivers, {});
        hub.Startup(false);
        std::vector<double> ms;
        for (int i = 0; i < cycles; ++i) {
            QEventLoop loop;
            int result = -1;
            QObject::connect(&hub, &Hub::cycleDone, &loop, [&](int r, const QString&) {
                result = r;
                loop.quit();
            });
            const auto t0 = std::chrono::steady_clock::now();
            hub.OnCaptureCommand();
            loop.exec();
            if (result != 1) {
                std::fprintf(stderr, "cycle failed: %s\n", hub.LastCapture().c_str());
                break;
            }
            ms.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count());
        }
        hub.Shutdown();
        hubMedian = bench::median(ms);
    }

    // The same job as people script it today.
    double shellMedian = -1;
    if (bench::sh("command -v fswebcam >/dev/null && command -v curl >/dev/null")) {
        const std::string cmd =
            "fswebcam -q -d TEST: -r 640x480 --title 'Vistrel benchmark camera' --timestamp "
            "'%d %b %Y %H:%M' --jpeg 85 " +
            dir + "/fs.jpg >/dev/null 2>&1 && curl -s -T " + dir +
            "/fs.jpg ftp://cam:secret@127.0.0.1:" + std::to_string(port) +
            "/shell.tmp -Q '-RNFR shell.tmp' -Q '-RNTO shell.jpg' >/dev/null 2>&1";
        shellMedian = bench::median(bench::timeRuns(cycles, [&] { return bench::sh(cmd); }));
    }

    // The daemon at rest.
    long idle = -1;
    {
        test::ChildProcess daemon;
        daemon.start({VISTRELD, "--config", dir + "/cam"}, dir + "/daemon.log",
                     {"XDG_CONFIG_HOME=" + dir});
        std::this_thread::sleep_for(std::chrono::seconds(2));
        idle = bench::rssKiB(daemon.pid());
        ::kill(daemon.pid(), SIGUSR1); // and after one published cycle
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const long afterCycle = bench::rssKiB(daemon.pid());
        std::printf("vistreld resident memory: %ld KiB idle, %ld KiB after a cycle\n", idle,
                    afterCycle);
    }

    std::printf("trigger -> renamed into place, median of %d cycles (640x480, banner+stamp+logo, "
                "passive, loopback):\n",
                cycles);
    std::printf("  vistreld hub:          %8.1f ms\n", hubMedian);
    std::printf("  fswebcam + curl loop:  %8.1f ms\n", shellMedian);
    if (hubMedian > 0 && shellMedian > 0)
        std::printf("  ratio (shell / hub):   %8.2fx\n", shellMedian / hubMedian);
    SetSettingsFilePathForTesting("");
    server.stop();
    bench::removeAll(dir);
    return 0;
}
