// The native side of QOB::Image: a cv::Mat of type CV_8UC3, and the OpenCV
// readers, writers and codecs that fill and store it.

#include "qob_debugger.hpp"
#include "qob_filesystem.hpp"
#include "qob_images.hpp"

#include "ImageProc.hpp"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace QOB {

namespace {

using IMAGE = Image<Array<uint8, ARGC<3>>>;

// The writer's parameters: none, or the pairs the option holds.
std::vector<int> parameters_of (const AnyRef<void>& option) {
    if (!option.exist ())
        return std::vector<int> ();
    return option.to<std::vector<int>> ();
}

// The bytes of the file, or none when it cannot be read (missing, no
// regular file): such a file is refused as an image that does not decode.
// The read never waits on a named pipe.
Buffer<uint8> file_bytes (const String<char>& path) {
    Buffer<uint8> ret;
    _CALL_TRY_ ([&] () { ret = FileSystemProc::load_file (path); }, [&] () { ret = Buffer<uint8> (); });
    return ret;
}

// The extension of the path, dot included, as the encoder names formats.
std::string extension_of (const std::string& path) {
    const std::size_t mark = path.find_last_of ("./\\");
    if (mark == std::string::npos || path[mark] != '.')
        return std::string ();
    return path.substr (mark);
}

// The image encoded as the file at path holds it, in the format of its
// extension; one that cannot be encoded fails after "file not saved : ".
std::vector<uchar> encoded_as_file (const cv::Mat& image, const String<char>& path, const AnyRef<void>& option) {
    const std::vector<int> parameters = parameters_of (option);
    std::vector<uchar> ret;
    bool encoded = false;
    // OpenCV 4 raises where it finds no writer for the extension.
    try {
        encoded = !image.empty () && cv::imencode (extension_of (text_of (path)), image, ret, parameters);
    } catch (const cv::Exception&) {
        encoded = false;
    }
    if (!encoded)
        report_unsaved_because (path, String<char> ("no image of this kind can be encoded"));
    dynamic_assert_as ("r4x", encoded);
    dynamic_assert (ret.size () < std::size_t (VAR32_MAX));
    return ret;
}

// The encoded bytes in a buffer of their own, copied at once.
Buffer<uint8> buffer_of (const std::vector<uchar>& bytes) {
    Buffer<uint8> ret (int64 (bytes.size ()));
    if (ret.size () > 0)
        std::copy (bytes.begin (), bytes.end (), &ret.get (0));
    return ret;
}

} // namespace

class IMAGE::Private::Implement final : public IMAGE::Abstract {
public:
    Implement () = default;

    LAYOUT_PACK layout () override {
        dynamic_assert (mHolder.step.p != nullptr);
        return LAYOUT_PACK{reinterpret_cast<PIXEL*> (mHolder.data), int64 (mHolder.cols), int64 (mHolder.rows),
                           int64 (mHolder.step[0]) / 3, 0};
    }

    Reference native () const override { return Reference (mHolder); }

    Reference native () override { return Reference (mHolder); }

    void load_data (const Buffer<uint8>& data) override {
        dynamic_assert (data.size () < VAR32_MAX);
        cv::Mat decoded;
        if (data.size () > 0) {
            const cv::Mat byte_row (1, int (data.size ()), CV_8UC1, const_cast<uint8*> (&data.get (0)));
            decoded = cv::imdecode (byte_row, -1);
        }
        normalise (std::move (decoded));
    }

    void load_data (const int64& cx, const int64& cy) override {
        // The byte count, exact for any pair of sizes; one outside the
        // range stays outside it when clamped.
        const __int128 byte_count =
            std::clamp (__int128 (cx) * __int128 (cy), -__int128 (VAR32_MAX), __int128 (VAR32_MAX)) * 3;
        dynamic_assert_as ("r1x >= 0 && r1x < VAR32_MAX", byte_count >= 0 && byte_count < VAR32_MAX);
        cv::Mat blank = cv::Mat::zeros (int (cy), int (cx), 16);
        dynamic_assert_as ("!rax.empty ()", !blank.empty ());
        dynamic_assert_as ("rax.type () == (((0) & ((1 << 3) - 1)) + (((3)-1) << 3))", blank.type () == CV_8UC3);
        mHolder = std::move (blank);
    }

    void save_data (Buffer<uint8>& out, const AnyRef<void>& option) const override {
        const std::vector<int> parameters = parameters_of (option);
        AutoRef<std::vector<uchar>> encoded = AutoRef<std::vector<uchar>>::make ();
        cv::imencode (".bmp", mHolder, encoded.to (), parameters);
        dynamic_assert_as ("rax->size () < VAR32_MAX", encoded->size () < VAR32_MAX);
        out = buffer_of (encoded.to ());
    }

    void load_data_file (const String<char>& path) override {
        // A String without storage names no file at all.
        path.raw ();
        const Buffer<uint8> bytes = file_bytes (path);
        cv::Mat decoded;
        if (bytes.size () > 0 && bytes.size () < VAR32_MAX) {
            const cv::Mat byte_row (1, int (bytes.size ()), CV_8UC1, const_cast<uint8*> (&bytes.get (0)));
            decoded = cv::imdecode (byte_row, -1);
        }
        normalise (std::move (decoded));
    }

    // Encoded in memory, then saved by the one file writer, so that an image
    // replaces its file whole like every other output.
    void save_data_file (const String<char>& path, const AnyRef<void>& option) const override {
        const std::vector<uchar> encoded = encoded_as_file (mHolder, path, option);
        const Buffer<uint8, ARGC<-4>> bytes =
            encoded.empty ()
                ? Buffer<uint8, ARGC<-4>> ()
                : Buffer<uint8, ARGC<-4>> (BUFFER_VIEW_TAG (), reinterpret_cast<const uint8 (*)[]> (encoded.data ()),
                                           int64 (encoded.size ()));
        FileSystemProc::save_file (path, bytes);
    }

private:
    // Brings a decoded image to three 8-bit channels; the held image is
    // replaced only once every test has passed.
    void normalise (cv::Mat&& decoded) {
        cv::Mat image = std::move (decoded);
        dynamic_assert_as ("!rax.empty ()", !image.empty ());
        cv::Mat three_channels;
        switch (image.channels ()) {
        case 1:
            cv::cvtColor (image, three_channels, 8, 3);
            break;
        case 3:
            three_channels = image;
            break;
        case 4:
            cv::cvtColor (image, three_channels, 1, 3);
            break;
        default:
            dynamic_assert (false);
        }
        // 16-bit samples are scaled to the 8-bit range, not cut at 255;
        // other depths are cast.
        const double scale = three_channels.depth () == CV_16U ? 255.0 / 65535.0 : 1.0;
        three_channels.convertTo (image, 16, scale, 0.0);
        dynamic_assert_as ("rax.type () == (((0) & ((1 << 3) - 1)) + (((3)-1) << 3))", image.type () == CV_8UC3);
        mHolder = std::move (image);
    }

    cv::Mat mHolder;
};

IMAGE::Image () : mThis (StrongRef<Private::Implement>::make ().template rebind<Abstract> ()) {}

} // namespace QOB

namespace ZORV {

QOB::Buffer<QOB::uint8> static_image_encode (const QOB::IMAGE& image, const QOB::String<char>& path,
                                             const QOB::AnyRef<void>& option) {
    // The held matrix itself; an image without pixels (or moved from) holds
    // none and fails to encode like any other.
    const cv::Mat matrix = image.cx () > 0 ? *QOB::SafeReference<const cv::Mat> (image.native ()) : cv::Mat ();
    return QOB::buffer_of (QOB::encoded_as_file (matrix, path, option));
}

} // namespace ZORV
