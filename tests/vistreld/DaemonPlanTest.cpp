// What the headless publisher says it will do: the plan at start-up, the next capture after each
// cycle, the driver list, and a camera that exists but cannot be opened.
#include "vistreld/DaemonPlan.h"

#include "FakeV4l2.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <linux/videodev2.h>

using namespace vistrel;
using namespace vistrel::test;

namespace {

std::vector<std::string> texts(const std::vector<PlanLine>& lines)
{
    std::vector<std::string> out;
    for (const PlanLine& l : lines)
        out.push_back(l.kind + ": " + l.text);
    return out;
}

PlanInput baseInput()
{
    PlanInput in;
    in.drivers = {"HD Webcam", "Test Pattern"};
    in.cameraConnected = true;
    in.driverInfo = "HD Webcam\n640 x 480, 24 bit color";
    in.userName = "cam";
    in.currentDirectory = "/srv/cam";
    in.live.m_strWorkingFolder = "/var/lib/vistrel/front/";
    in.live.m_bUseLAN = true;
    return in;
}

std::time_t utc(int hour, int minute, int second)
{
    return 1767571200 + hour * 3600 + minute * 60 + second; // 2026-01-05 00:00:00 UTC
}

} // namespace

TEST(DaemonPlan, ATimedConfiguration)
{
    PlanInput in = baseInput();
    LiveSettings& l = in.live;
    l.m_nUploadInterval = 5;
    l.m_nUploadIntervalMeasure = 1;
    l.m_bUploadTimeRange = true;
    l.m_nUploadTimeRangeStartHour = 8;
    l.m_nUploadTimeRangeEndHour = 18;
    l.m_bUploadOnStart = true;
    l.m_strSaveAsFilename = "web/cam.jpg";
    l.m_nArchiveInterval = 12;
    l.m_nNumberOfArchives = 24;
    l.m_bFTPUpload = true;
    l.m_strFTPServer = "ftp.example.org";
    l.m_strFTPUsername = "cam";
    l.m_strFTPPassword = "s3cret";
    l.m_strFTPDirectory = "webcam";
    l.m_strFTPFilename = "live.jpg";
    l.m_bPassiveMode = true;
    in.timer = {300000, 120000};
    EXPECT_EQ(
        texts(DaemonPlan(in)),
        (std::vector<std::string>{
            "plan: camera: HD Webcam (ImageFormat/CaptureDevice=0), 640 x 480; other drivers: 1 "
            "Test Pattern",
            "plan: schedule: a capture every 5 minutes; one at start (Options/UploadOnStart=1)",
            "plan: time window: 08:00-18:00: timed captures from 07:59:59 to 17:59:59; SIGUSR1 "
            "captures at any time",
            "plan: each cycle: the picture /var/lib/vistrel/front/~vistrel.jpg",
            "plan: local copy: /srv/cam/web/cam.jpg with an archive of 24 earlier pictures, one "
            "kept every 12 captures, the most recent first",
            "plan: FTP upload: ftp.example.org port 21 as cam with password ********, directory "
            "webcam, file live.jpg (stored as live.tmp, then renamed), passive",
            "plan: FTP security: plain FTP: password sent in clear",
            "plan: server archive: 24 earlier pictures, one kept every 12 captures, the most "
            "recent first",
        }));
    for (const PlanLine& line : DaemonPlan(in))
        EXPECT_EQ(line.text.find("s3cret"), std::string::npos);
}

TEST(DaemonPlan, SaysWhetherTheUploadIsEncryptedAndChecked)
{
    struct Case {
        int security;
        bool verify;
        std::string fingerprint, password, refusal, line;
    };
    const Case cases[] = {
        {0, true, "", "pw", "", "plan: FTP security: plain FTP: password sent in clear"},
        {0, true, "", "", "", "plan: FTP security: plain FTP: nothing is encrypted"},
        {1, true, "AB:CD", "pw", "", "plan: FTP security: FTPS explicit, certificate pinned"},
        {1, true, "", "pw", "", "plan: FTP security: FTPS explicit, certificate checked"},
        {2, false, "", "pw", "",
         "plan: FTP security: FTPS implicit, certificate not checked "
         "(UploadOptions/FTPVerifyCertificate=0)"},
        {1, true, "", "pw", "UploadOptions/FTPSecurity=7 is not a choice: no upload",
         "warning: FTP security: UploadOptions/FTPSecurity=7 is not a choice: no upload"},
    };
    for (const Case& c : cases) {
        PlanInput in = baseInput();
        LiveSettings& l = in.live;
        l.m_bFTPUpload = true;
        l.m_strFTPServer = "ftp.example.org";
        l.m_nFTPSecurity = c.security;
        l.m_bFTPVerifyCertificate = c.verify;
        l.m_strFTPCertificateFingerprint = c.fingerprint;
        l.m_strFTPPassword = c.password;
        l.m_strFTPSecurityRefusal = c.refusal;
        const std::vector<std::string> lines = texts(DaemonPlan(in));
        EXPECT_EQ(std::count(lines.begin(), lines.end(), c.line), 1) << c.line;
    }
}

TEST(DaemonPlan, AnUntimedConfigurationAndWhatCannotWork)
{
    PlanInput in = baseInput();
    in.live.m_nCaptureDevice = 1;
    in.driverInfo = "Test Pattern\n320 x 240, 24 bit color";
    in.live.m_bSaveAsFile = false;
    in.live.m_bFTPUpload = true;
    in.live.m_bUseLAN = false;
    in.live.m_strDUN = "Provider";
    in.schedule = true;
    EXPECT_EQ(texts(DaemonPlan(in)),
              (std::vector<std::string>{
                  "plan: camera: Test Pattern (ImageFormat/CaptureDevice=1), 320 x 240; other "
                  "drivers: 0 HD Webcam",
                  "plan: schedule: no timer (UploadOptions/UploadInterval=0): captures only on "
                  "SIGUSR1",
                  "plan: time window: none (UploadOptions/UploadTimeRange=0): all day",
                  "plan: each cycle: the picture /var/lib/vistrel/front/~vistrel.jpg",
                  "plan: local copy: off (UploadOptions/SaveAsFile=0)",
                  "warning: FTP upload is on but UploadOptions/FTPServer is empty: every cycle "
                  "fails at connecting",
              }));

    // Automatic capture off, a time window over midnight, a driver index that is not there.
    in.live.m_nUploadInterval = 30;
    in.live.m_nUploadIntervalMeasure = 0;
    in.live.m_bDisableUpload = true;
    in.live.m_bUploadTimeRange = true;
    in.live.m_nUploadTimeRangeStartHour = 22;
    in.live.m_nUploadTimeRangeEndHour = 6;
    in.live.m_nCaptureDevice = 4;
    in.cameraConnected = false;
    const auto lines = texts(DaemonPlan(in));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "warning: camera: ImageFormat/CaptureDevice=4 names no driver; the drivers "
                        "are 0 HD Webcam, 1 Test Pattern (see vistreld --list-devices)");
    EXPECT_EQ(lines[1],
              "plan: schedule: a capture every 30 seconds, but the timer is not armed without a "
              "camera");
    EXPECT_EQ(lines[2], "plan: time window: 22:00-06:00: timed captures from 21:59:59 to "
                        "05:59:59, over midnight; SIGUSR1 captures at any time");
}

// A camera the user may not open is named with its group, never quietly replaced by the test
// pattern.
TEST(DaemonPlan, ACameraThatCannotBeOpenedIsAWarningNamingTheGroup)
{
    auto fake = std::make_shared<FakeV4l2>();
    fake->addCamera("/dev/video0", "HD Webcam").openError = EACCES;
    fake->addCamera("/dev/video2", "Other Cam");
    CaptureDriverList drivers(fake);
    PlanInput in = baseInput();
    in.drivers = drivers.descriptions();
    in.unusable = drivers.unusableNodes();
    in.driverInfo = "Other Cam\n640 x 480, 24 bit color";
    ASSERT_EQ(in.unusable.size(), 1u);
    const auto lines = texts(DaemonPlan(in));
    EXPECT_EQ(lines[0], "plan: camera: Other Cam (ImageFormat/CaptureDevice=0), 640 x 480; other "
                        "drivers: 1 Test Pattern");
    EXPECT_EQ(lines[1],
              "warning: camera /dev/video0 exists but cannot be opened (Permission denied): it "
              "belongs to the group video, and user cam is not in it. Add the user (sudo usermod "
              "-aG video cam) and log in again, or give the service SupplementaryGroups=video; it "
              "is left out of the driver list until then");

    // In the group and still refused; busy for another reason.
    fake->node("/dev/video0").inGroup = true;
    EXPECT_EQ(UnusableNodeWarning(drivers.unusableNodes().at(0), "cam"),
              "camera /dev/video0 exists but cannot be opened (Permission denied), although user "
              "cam is in its group video; it is left out of the driver list until then");
    fake->node("/dev/video0").openError = EBUSY;
    EXPECT_EQ(UnusableNodeWarning(drivers.unusableNodes().at(0), "cam"),
              "camera /dev/video0 exists but cannot be opened (Device or resource busy); it is "
              "left out of the driver list until then");
}

TEST(DaemonPlan, TheDriverListWithIndexNameAndSizes)
{
    auto fake = std::make_shared<FakeV4l2>();
    FakeV4l2::Node& cam = fake->addCamera("/dev/video0", "HD Webcam");
    fake->addCamera("/dev/video3", "Locked Cam").openError = EACCES;
    // The camera's controls under the names the settings take, with what each accepts.
    auto control = [&](std::uint32_t id, const char* name, CaptureControl::Type type, int low,
                       int high, int value,
                       std::vector<std::pair<std::int32_t, std::string>> menu = {}) {
        CaptureControl c;
        c.id = id;
        c.name = name;
        c.type = type;
        c.minimum = low;
        c.maximum = high;
        c.step = id == V4L2_CID_CONTRAST ? 5 : 1;
        c.defaultValue = value;
        c.value = value;
        c.menuItems = std::move(menu);
        cam.controls[id] = c;
    };
    control(V4L2_CID_BRIGHTNESS, "Brightness", CaptureControl::Type::Integer, 0, 255, 128);
    control(V4L2_CID_CONTRAST, "Contrast", CaptureControl::Type::Integer, 0, 100, 50);
    control(V4L2_CID_AUTO_WHITE_BALANCE, "White Balance, Automatic", CaptureControl::Type::Boolean,
            0, 1, 1);
    control(V4L2_CID_POWER_LINE_FREQUENCY, "Power Line Frequency", CaptureControl::Type::Menu, 0, 2,
            1, {{0, "Disabled"}, {1, "50 Hz"}, {2, "60 Hz"}});
    control(V4L2_CID_PAN_RESET, "Pan, Reset", CaptureControl::Type::Button, 0, 0, 0);
    CaptureDriverList drivers(fake);
    // A network camera that does not answer: listed with its address, the password hidden, and
    // with no size it could not have told.
    drivers.setNetworkCameraSource([] {
        return std::vector<NetworkCameraSlot>{
            {2, {"Gate", "http://cam:secret@127.0.0.1:9/snap.jpg", "", ""}}};
    });
    const std::string list =
        FormatDriverList(drivers.describe(), drivers.unusableNodes(), "cam", 0, "cam.ini");
    EXPECT_EQ(list.find("secret"), std::string::npos);
    EXPECT_EQ(
        list,
        "index  driver                                      sizes\n"
        "0      HD Webcam (/dev/video0)                     160x120 320x240 640x480 1280x720\n"
        "       brightness=128 (0 to 255, default 128)\n"
        "       contrast=50 (0 to 100 in steps of 5, default 50)\n"
        "       white_balance_automatic=1 (0 or 1, default 1)\n"
        "       power_line_frequency=1 (0 disabled, 1 50_hz, 2 60_hz; default 1)\n"
        "1      Gate (http://cam:***@127.0.0.1:9/snap.jpg)  (cannot say: the camera did not "
        "answer)\n"
        "2      Test Pattern                                160x120 320x240 640x480 1280x720 "
        "1920x1080\n"
        "warning: camera /dev/video3 exists but cannot be opened (Permission denied): it "
        "belongs to the group video, and user cam is not in it. Add the user (sudo usermod "
        "-aG video cam) and log in again, or give the service SupplementaryGroups=video; it "
        "is left out of the driver list until then\n"
        "ImageFormat/CaptureDevice=0 in cam.ini chooses HD Webcam (/dev/video0)\n");
    EXPECT_NE(FormatDriverList(drivers.describe(), {}, "cam", 7, "cam.ini")
                  .find("ImageFormat/CaptureDevice=7 in cam.ini chooses no driver"),
              std::string::npos);
}

TEST(DaemonPlan, NextCaptureIsTheFirstTickInsideTheWindow)
{
    const ScopedEnv tz("TZ", "UTC");
    struct Case {
        std::uint32_t periodMs;
        std::int64_t msUntilTick;
        bool windowed;
        TimeWindow window;
        std::time_t expected;
        int nowMillis = 0;
    };
    const std::time_t now = utc(7, 0, 0);
    const Case cases[] = {
        // A tick at 07:05:00.300, asked about 50 ms after it was armed, is not foretold a second
        // early; 07:05:01.100 stays within its second.
        {300000, 299950, false, {}, utc(7, 5, 0), 350},
        {300000, 300100, false, {}, utc(7, 5, 1), 999},
        {300000, 0, false, {}, utc(7, 0, 0)},
        {300000, 90000, false, {}, utc(7, 1, 30)},
        // 08:00-18:00 admits 07:59:59: the first 5-minute tick from 07:00 inside is 08:00.
        {300000, 0, true, {8, 0, 18, 0}, utc(8, 0, 0)},
        {300000, 30000, true, {8, 0, 18, 0}, utc(8, 0, 30)},
        {1000, 0, true, {8, 0, 18, 0}, utc(7, 59, 59)},
        // Already inside.
        {60000, 0, true, {6, 0, 9, 0}, utc(7, 0, 0)},
        // Over midnight: the evening part.
        {3600000, 0, true, {22, 0, 6, 0}, utc(22, 0, 0)},
        // After today's window: tomorrow's opening.
        {3600000, 0, true, {5, 0, 6, 0}, utc(24 + 5, 0, 0)},
        // A one-second window that hourly ticks never meet.
        {3600000, 0, true, {8, 0, 8, 0}, -1},
        {0, 0, false, {}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            NextCaptureTime(now, {c.periodMs, c.msUntilTick}, c.windowed, c.window, c.nowMillis),
            c.expected)
            << c.periodMs << " " << c.window.startHour << "-" << c.window.endHour;
}

TEST(DaemonPlan, WhyNoCaptureIsScheduled)
{
    const ScopedEnv tz("TZ", "UTC");
    LiveSettings l;
    const std::time_t now = utc(7, 0, 0);
    EXPECT_EQ(NextCaptureLine(l, true, {}, now).text,
              "next capture: none scheduled (UploadOptions/UploadInterval=0); SIGUSR1 captures "
              "now");
    l.m_nUploadInterval = 10;
    EXPECT_EQ(NextCaptureLine(l, false, {}, now).text,
              "next capture: none scheduled (no camera is connected)");
    EXPECT_EQ(NextCaptureLine(l, true, {600000, 5000}, now).text,
              "next capture: 2026-01-05 07:00:05");
    l.m_bDisableUpload = true;
    EXPECT_EQ(NextCaptureLine(l, true, {600000, 5000}, now).text,
              "next capture: none scheduled (automatic capture is off: "
              "UploadOptions/DisableUpload=1); SIGUSR1 captures now");
}
