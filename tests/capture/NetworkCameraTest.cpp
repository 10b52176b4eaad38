// Network cameras without a network: their URLs, the MJPEG part reader, their place in the
// driver list, and what a camera that cannot be reached or used does to a device.
#include "capture/NetworkCamera.h"
#include "capture/CaptureDrivers.h"
#include "capture/MultipartReader.h"

#include "FakeV4l2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

using namespace vistrel;
using vistrel::test::FakeV4l2;

TEST(NetworkCameraUrl, PasswordsAreHiddenAndHostsNamed)
{
    struct Case {
        const char* url;
        NetworkCameraKind kind;
        const char* shown;
        const char* host;
    };
    const Case cases[] = {
        {"http://cam.local/snap.jpg", NetworkCameraKind::Http, "http://cam.local/snap.jpg",
         "cam.local"},
        {"HTTPS://admin:pa%40ss@10.0.0.7:8443/cgi?x=1", NetworkCameraKind::Http,
         "https://admin:***@10.0.0.7:8443/cgi?x=1", "10.0.0.7:8443"},
        // An unencoded '@' in the password: the last one ends the user information.
        {"rtsp://admin:p@ss@[::1]:8554/stream1", NetworkCameraKind::Rtsp,
         "rtsp://admin:***@[::1]:8554/stream1", "[::1]:8554"},
        {"rtsp://viewer@cam:554", NetworkCameraKind::Rtsp, "rtsp://viewer@cam:554", "cam:554"},
        {"ftp://user:secret@host/x.jpg", NetworkCameraKind::Unsupported,
         "ftp://user:***@host/x.jpg", "host"},
        {"cam.local/snap.jpg", NetworkCameraKind::Unsupported, "cam.local/snap.jpg",
         "cam.local/snap.jpg"},
        {"http://user:secret@", NetworkCameraKind::Unsupported, "http://user:***@",
         "http://user:***@"},
        // Secrets in the query, whatever their case; other parameters and the fragment stay.
        {"http://cam/snap.cgi?usr=admin&pwd=hunter2", NetworkCameraKind::Http,
         "http://cam/snap.cgi?usr=admin&pwd=***", "cam"},
        {"http://cam/cgi?Password=a&passwd=b;key=c&TOKEN=d&size=1&pwd=#top",
         NetworkCameraKind::Http,
         "http://cam/cgi?Password=***&passwd=***;key=***&TOKEN=***&size=1&pwd=#top", "cam"},
        // An unencoded '/' in the password; an '@' in a path without user information.
        {"http://admin:pa/ss@cam:81/snap.jpg", NetworkCameraKind::Http,
         "http://admin:***@cam:81/snap.jpg", "cam:81"},
        {"http://cam/v2@main/snap.jpg", NetworkCameraKind::Http, "http://cam/v2@main/snap.jpg",
         "cam"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(NetworkCameraKindOf(c.url), c.kind);
        EXPECT_EQ(UrlWithoutPassword(c.url), c.shown);
        EXPECT_EQ(UrlHost(c.url), c.host);
    }
}

TEST(NetworkCameraUrl, CredentialsOfTheSettingsGoIntoTheUrlEncoded)
{
    EXPECT_EQ(UrlWithCredentials("rtsp://old:pw@cam:554/s", "ad min", "p@ss:/w"),
              "rtsp://ad%20min:p%40ss%3A%2Fw@cam:554/s");
    EXPECT_EQ(UrlWithCredentials("rtsp://old:pw@cam/s", "", "ignored"), "rtsp://old:pw@cam/s");
    EXPECT_EQ(UrlWithCredentials("rtsp://cam/s", "viewer", ""), "rtsp://viewer:@cam/s");
}

namespace {

struct Parts {
    std::vector<std::string> bodies;
    std::string error;
};

// Feeds the stream in pieces of the given size; 0 feeds it whole.
Parts readParts(const std::string& contentType, const std::string& stream, std::size_t piece,
                std::size_t maxPart = 1000)
{
    MultipartReader reader(MultipartBoundary(contentType), maxPart);
    Parts out;
    const auto keep = [&out](std::string_view body) {
        out.bodies.emplace_back(body);
        return true;
    };
    const std::size_t step = piece == 0 ? stream.size() : piece;
    for (std::size_t at = 0; at < stream.size(); at += step) {
        if (!reader.feed(std::string_view(stream).substr(at, step), keep)) {
            out.error = reader.error();
            break;
        }
        EXPECT_LE(reader.buffered(), std::max<std::size_t>(maxPart, 16 * 1024) + 1024);
    }
    return out;
}

} // namespace

// A progressive grey JPEG whose blocks are all mid-grey: one DC scan, then `acScans` scans of
// the AC band that each say "every block is empty" in a few bytes (runs of empty blocks).
std::string progressiveGreyJpeg(int width, int height, int acScans)
{
    std::string out;
    auto put = [&out](std::initializer_list<int> bytes) {
        for (int b : bytes)
            out += static_cast<char>(b);
    };
    const int blocks = ((width + 7) / 8) * ((height + 7) / 8);
    put({0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0});
    out.append(64, '\1');
    put({0xFF, 0xC2, 0, 11, 8, height >> 8, height & 255, width >> 8, width & 255, 1, 1, 0x11, 0});
    // DC: one symbol (difference 0), code "0". AC: the empty-run symbols EOB0 … EOB14, 4 bits each.
    put({0xFF, 0xC4, 0, 20, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    put({0xFF, 0xC4, 0, 34, 0x10, 0, 0, 0, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    for (int r = 0; r < 15; ++r)
        put({r << 4});
    std::uint32_t bits = 0;
    int count = 0;
    auto bit = [&](std::uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) {
            bits = (bits << 1) | ((value >> i) & 1);
            if (++count == 8) {
                out += static_cast<char>(bits);
                if (bits == 0xFF)
                    out += '\0';
                bits = 0;
                count = 0;
            }
        }
    };
    auto flush = [&] {
        while (count != 0)
            bit(1, 1);
    };
    put({0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 0, 0});
    for (int b = 0; b < blocks; ++b)
        bit(0, 1);
    flush();
    for (int scan = 0; scan < acScans; ++scan) {
        put({0xFF, 0xDA, 0, 8, 1, 1, 0x00, 1, 63, 0});
        for (int left = blocks; left > 0;) {
            const int run = std::min(left, 32767);
            int r = 0;
            while ((2 << r) <= run)
                ++r;
            bit(static_cast<std::uint32_t>(r), 4);
            bit(static_cast<std::uint32_t>(run - (1 << r)), r);
            left -= run;
        }
        flush();
    }
    put({0xFF, 0xD9});
    return out;
}

// A progressive picture decodes; one with endless scans is given up at the scan limit, and one
// whose decoding takes longer than the grab may at the grab's deadline, each soon.
TEST(NetworkCameraPicture, ProgressiveJpegsAreBoundedInScansAndTime)
{
    struct Case {
        const char* what;
        int width, height, scans, maxScans, deadlineMs;
        const char* error; // empty: decodes
        double atMostSeconds;
    };
    const Case cases[] = {
        {"a few scans", 64, 48, 5, 200, 3000, "", 1.0},
        {"endless scans", 2048, 2048, 5000, 200, 3000, "the JPEG picture has too many scans", 1.5},
        {"slow", 4096, 4096, 3000, 100000, 300, "the JPEG picture could not be decoded in time",
         1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string jpeg = progressiveGreyJpeg(c.width, c.height, c.scans);
        NetworkCameraLimits limits;
        limits.maxJpegScans = c.maxScans;
        RgbFrame frame;
        std::string format, error;
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = DecodeCameraPicture(reinterpret_cast<const std::uint8_t*>(jpeg.data()),
                                            jpeg.size(), limits, frame, format, error,
                                            t0 + std::chrono::milliseconds(c.deadlineMs));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(format, "JPEG");
        EXPECT_EQ(error, c.error);
        EXPECT_LT(seconds, c.atMostSeconds);
        if (*c.error == '\0') {
            ASSERT_TRUE(ok);
            ASSERT_EQ(frame.width, c.width);
            ASSERT_EQ(frame.height, c.height);
            EXPECT_EQ(int(frame.rgb[0]), 128);
            EXPECT_EQ(int(frame.rgb.back()), 128);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(frame.rgb.empty());
        }
    }
}

TEST(MultipartReader, SplitsStreamsAsCamerasWriteThemWhateverThePieces)
{
    struct Case {
        const char* name;
        std::string contentType;
        std::string stream;
        std::vector<std::string> bodies;
    };
    const Case cases[] = {
        {"lengths and CRLF",
         "multipart/x-mixed-replace; boundary=frame",
         "--frame\r\nContent-Type: image/jpeg\r\nContent-Length: 5\r\n\r\nAB\r\nC\r\n"
         "--frame\r\nContent-Length: 3\r\n\r\nxyz\r\n--frame\r\n",
         {"AB\r\nC", "xyz"}},
        {"no lengths, quoted boundary, a preamble",
         "multipart/x-mixed-replace;boundary=\"b1\"",
         "junk before\r\n--b1\r\ncontent-type: image/jpeg\r\n\r\nfirst\r\n--b1\r\n\r\nsecond"
         "\r\n--b1--\r\n",
         {"first", "second"}},
        {"boundary named with its dashes, bare LF",
         "multipart/x-mixed-replace; boundary=--myboundary",
         "--myboundary\nContent-Length: 4\n\nabcd\n--myboundary\n\nefgh\n--myboundary\n",
         {"abcd", "efgh"}},
        {"dashes in the name and two more on the line",
         "multipart/x-mixed-replace; boundary=--b",
         "----b\r\n\r\none\r\n----b\r\n\r\ntwo\r\n----b\r\n",
         {"one\r\n--", "two\r\n--"}},
    };
    for (const Case& c : cases) {
        for (std::size_t piece : {0, 1, 2, 3, 7}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const Parts got = readParts(c.contentType, c.stream, piece);
            EXPECT_EQ(got.error, "");
            EXPECT_EQ(got.bodies, c.bodies);
        }
    }
}

TEST(MultipartReader, BoundsWhatItHoldsAndSaysWhy)
{
    const std::string type = "multipart/x-mixed-replace; boundary=f";
    struct Case {
        const char* name;
        std::string stream;
        const char* error;
    };
    const std::string endless = "--f\r\n\r\n" + std::string(5000, 'x');
    const Case cases[] = {
        {"a part without end", endless, "a part of the stream is larger than 1000 bytes"},
        {"a part that says it is too long", "--f\r\nContent-Length: 1001\r\n\r\n",
         "a part of the stream is larger than 1000 bytes"},
        {"no boundary at all", std::string(5000, 'y'), "the stream has no part boundary"},
        {"endless headers", "--f\r\n" + std::string(20000, 'h'),
         "the headers of a part are longer than 16 KiB"},
        {"a bad length", "--f\r\nContent-Length: lots\r\n\r\n", "a part has a bad Content-Length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parts got = readParts(type, c.stream, 512);
        EXPECT_EQ(got.error, c.error);
    }
    EXPECT_EQ(MultipartBoundary("image/jpeg"), "");
    EXPECT_EQ(MultipartBoundary("multipart/x-mixed-replace"), "");
}

namespace {

std::vector<NetworkCameraSlot> twoCameras()
{
    return {{1, {"Front door", "http://user:secret@10.1.1.5/snap.jpg", "", ""}},
            {3, {"Garden", "rtsp://10.1.1.6:554/live", "viewer", "hidden"}}};
}

} // namespace

TEST(CaptureDriverList, NetworkCamerasComeAfterTheCamerasAndBeforeTheTestPattern)
{
    auto fake = std::make_shared<FakeV4l2>();
    fake->addCamera("/dev/video0", "USB Camera");
    CaptureDriverList drivers(fake);
    const auto before = drivers.entries();

    // A source without cameras (a settings file without [NetworkCameras]) changes nothing.
    drivers.setNetworkCameraSource([] { return std::vector<NetworkCameraSlot>{}; });
    EXPECT_EQ(drivers.entries(), before);

    drivers.setNetworkCameraSource(&twoCameras);
    const std::vector<CaptureDriverEntry> expected = {
        {CaptureDriverKind::V4l2, "USB Camera", "/dev/video0", "/dev/video0", 0},
        {CaptureDriverKind::Network, "Front door", "http://user:***@10.1.1.5/snap.jpg", "", 1},
        {CaptureDriverKind::Network, "Garden", "rtsp://10.1.1.6:554/live", "", 3},
        {CaptureDriverKind::TestPattern, "Test Pattern", "built in", "", 0},
    };
    EXPECT_EQ(drivers.entries(), expected);
    EXPECT_EQ(drivers.descriptions(),
              (std::vector<std::string>{"USB Camera", "Front door", "Garden", "Test Pattern"}));
    EXPECT_EQ(drivers.createDevice(2)->name(), "Garden");
    EXPECT_EQ(drivers.createDevice(3)->name(), "Test Pattern");
}

TEST(CaptureDriverList, NetworkCamerasShareTheTenPlacesAndTheirNamesStayApart)
{
    auto fake = std::make_shared<FakeV4l2>();
    for (int i = 0; i < 8; ++i)
        fake->addCamera("/dev/video" + std::to_string(i), "Cam " + std::to_string(i));
    CaptureDriverList drivers(fake);
    drivers.setNetworkCameraSource([] {
        return std::vector<NetworkCameraSlot>{{1, {"Cam 0", "http://a.example/x.jpg", "", ""}},
                                              {2, {"Porch", "http://b.example/x.jpg", "", ""}},
                                              {4, {"Shed", "http://c.example/x.jpg", "", ""}}};
    });
    const auto names = drivers.descriptions();
    ASSERT_EQ(names.size(), 10u);
    EXPECT_EQ(names[0], "Cam 0 (/dev/video0)");
    EXPECT_EQ(names[8], "Cam 0 (a.example)");
    EXPECT_EQ(names[9], "Porch"); // the third camera and the test pattern find no place
    EXPECT_EQ(drivers.createDevice(10), nullptr);
}

TEST(NetworkCameraDevice, AnUnusableUrlRefusesToConnectAndACameraThatIsDownStillConnects)
{
    NetworkCameraLimits quick;
    quick.timeoutMs = 500;
    CaptureDevice ftp(MakeNetworkCameraBackend({"Old", "ftp://u:pw@host/a.jpg", "", ""}, quick));
    EXPECT_FALSE(ftp.connect());
    EXPECT_EQ(ftp.lastError(),
              "The camera's address ftp://u:***@host/a.jpg is no http://, https:// or rtsp:// URL");

    // Nothing listens on port 9 of loopback here: the connection is refused at once. The device
    // connects all the same, reports the stored size until the camera answers (but offers no
    // size it could not have told), and every grab says what is wrong.
    for (const char* url : {"http://127.0.0.1:9/snap.jpg", "rtsp://127.0.0.1:9/cam"}) {
        SCOPED_TRACE(url);
        CaptureDevice device(MakeNetworkCameraBackend({"Down", url, "", ""}, quick));
        ASSERT_TRUE(device.connect());
        EXPECT_TRUE(device.setFormat(Rgb24Format(800, 600)));
        FrameSize size;
        ASSERT_TRUE(device.status(size));
        EXPECT_EQ(size, (FrameSize{800, 600}));
        EXPECT_TRUE(device.frameSizes().empty());
        EXPECT_FALSE(device.capabilities().hasDlgVideoSource);
        EXPECT_FALSE(device.grabFrame());
        EXPECT_EQ(device.lastError().rfind("No picture from 127.0.0.1:9: ", 0), 0u)
            << device.lastError();
    }
}
