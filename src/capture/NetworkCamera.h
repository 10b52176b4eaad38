#pragma once

#include "capture/CaptureBackend.h"
#include "capture/RgbFrame.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vistrel {

// A camera on the network as the settings describe it. Credentials may also be in the URL
// ("http://user:password@host/…"); the user name and password given here take precedence.
struct NetworkCameraSettings {
    std::string name;
    std::string url;
    std::string username;
    std::string password;
    bool operator==(const NetworkCameraSettings&) const = default;
};

// What a network camera may cost us, whatever it sends.
struct NetworkCameraLimits {
    // A grab (connect, request, first frame) gives up after this long, as a camera's grab does.
    int timeoutMs = 3000;
    // The largest snapshot, and the largest part of an MJPEG stream, in bytes.
    std::size_t maxPictureBytes = 16u << 20;
    // The largest decoded picture: each side, and the pixels in all (a 7680 x 4320 camera fits).
    int maxDimension = 8192;
    std::int64_t maxPixels = 36'000'000;
};

enum class NetworkCameraKind {
    Unsupported,
    Http, // a JPEG or PNG per request, or an MJPEG stream (multipart/x-mixed-replace)
    Rtsp, // RTSP (H.264, H.265, MJPEG …), over TCP
};

// The kind of camera a URL names, by its scheme (http, https, rtsp; any case).
NetworkCameraKind NetworkCameraKindOf(std::string_view url);

// The parts of a URL this program looks at. Only the scheme and authority are parsed; the rest
// stays as it is.
struct CameraUrl {
    std::string scheme;   // lower case
    std::string userinfo; // "user:password", as written (percent-encoded), empty when absent
    std::string hostPort; // "host", "host:port", "[::1]:8554"
    std::string rest;     // path, query and fragment, from the first '/', '?' or '#'
    bool valid = false;   // a scheme, "://" and a host
};
CameraUrl ParseCameraUrl(std::string_view url);

// The URL with the password of its user information replaced by "***" (the user name stays), so
// it can be shown and logged: the version text of a network camera's driver.
std::string UrlWithoutPassword(std::string_view url);

// Where a URL points, for messages: "host" or "host:port", never credentials. The URL itself when
// it cannot be parsed, with its password hidden.
std::string UrlHost(std::string_view url);

// The URL for a library that takes credentials only inside it: the given user name and password
// (percent-encoded) replace those of the URL; without a user name the URL stays as it is.
std::string UrlWithCredentials(std::string_view url, const std::string& username,
                               const std::string& password);

// Decodes a JPEG or PNG picture (told apart by their first bytes) into 24-bit RGB. A picture
// larger than the limits is refused before its pixels are allocated; a JPEG cut short, a damaged
// picture or anything else fails with a one-line reason. format is set to "JPEG" or "PNG".
bool DecodeCameraPicture(const std::uint8_t* data, std::size_t size,
                         const NetworkCameraLimits& limits, RgbFrame& frame, std::string& format,
                         std::string& error);

// The reason a picture of width x height is refused, or empty when it is within the limits.
std::string PictureSizeRefusal(int width, int height, const NetworkCameraLimits& limits);

// A back-end for a network camera: HTTP (snapshots and MJPEG, through libcurl) or RTSP (through
// FFmpeg's libraries), chosen by the URL's scheme. The back-ends live in the network-camera
// module, loaded on first use; without it the back-end never connects and its error says what
// to install (see NetworkCameraLoader.h). Connecting fetches one picture to learn the
// camera's frame size; a camera that does not answer still connects (with the size of the last
// setSize(), or 640 x 480) and its grabs fail with the reason until it answers again.
std::unique_ptr<CaptureBackend> MakeNetworkCameraBackend(const NetworkCameraSettings& camera,
                                                         const NetworkCameraLimits& limits = {});

} // namespace vistrel
