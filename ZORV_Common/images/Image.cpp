// The native side of QOB::Image: a cv::Mat of type CV_8UC3, and the OpenCV
// readers, writers and codecs that fill and store it.

#include "qob_images.hpp"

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

// The characters before the first zero; a String without storage fails.
std::string text_of (const String<char>& path) {
    const Buffer<char, ARGC<-4>> r1x = path.raw ();
    if (r1x.size () == 0)
        return std::string ();
    return std::string (&r1x.get (0), std::size_t (r1x.size ()));
}

// The writer's parameters: none, or the pairs the option holds.
std::vector<int> parameters_of (const AnyRef<void>& option) {
    if (!option.exist ())
        return std::vector<int> ();
    return option.to<std::vector<int>> ();
}

// The file can be opened for reading. OpenCV logs a warning for a file it
// cannot open; such a file is refused as an image that does not decode.
bool readable_file (const std::string& path) {
    std::FILE* const r1x = std::fopen (path.c_str (), "rb");
    if (r1x == nullptr)
        return false;
    std::fclose (r1x);
    return true;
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
        cv::Mat rax;
        if (data.size () > 0) {
            const cv::Mat r1x (1, int (data.size ()), CV_8UC1, const_cast<uint8*> (&data.get (0)));
            rax = cv::imdecode (r1x, -1);
        }
        normalise (std::move (rax));
    }

    void load_data (const int64& cx, const int64& cy) override {
        // The byte count, exact for any pair of sizes; one outside the
        // range stays outside it when clamped.
        const __int128 r1x =
            std::clamp (__int128 (cx) * __int128 (cy), -__int128 (VAR32_MAX), __int128 (VAR32_MAX)) * 3;
        dynamic_assert (r1x >= 0 && r1x < VAR32_MAX);
        cv::Mat rax = cv::Mat::zeros (int (cy), int (cx), 16);
        dynamic_assert (!rax.empty ());
        // clang-format off
        dynamic_assert (rax.type () == (((0) & ((1 << 3) - 1)) + (((3)-1) << 3)));
        // clang-format on
        mHolder = std::move (rax);
    }

    void save_data (Buffer<uint8>& out, const AnyRef<void>& option) const override {
        const std::vector<int> r1x = parameters_of (option);
        AutoRef<std::vector<uchar>> rax = AutoRef<std::vector<uchar>>::make ();
        cv::imencode (".bmp", mHolder, rax.to (), r1x);
        dynamic_assert (rax->size () < VAR32_MAX);
        out = Buffer<uint8> (int64 (rax->size ()));
        for (int64 i = 0; i < out.size (); i++)
            out.get (i) = rax->at (std::size_t (i));
    }

    void load_data_file (const String<char>& path) override {
        const std::string r1x = text_of (path);
        cv::Mat rax;
        if (readable_file (r1x))
            rax = cv::imread (r1x, -1);
        normalise (std::move (rax));
    }

    void save_data_file (const String<char>& path, const AnyRef<void>& option) const override {
        const std::string r1x = text_of (path);
        const std::vector<int> r2x = parameters_of (option);
        bool r4x = false;
        // OpenCV 4 raises where it finds no writer for the extension.
        try {
            r4x = cv::imwrite (r1x, mHolder, r2x);
        } catch (const cv::Exception&) {
            r4x = false;
        }
        dynamic_assert (r4x);
    }

private:
    // Brings a decoded image to three 8-bit channels; the held image is
    // replaced only once every test has passed.
    void normalise (cv::Mat&& decoded) {
        cv::Mat rax = std::move (decoded);
        dynamic_assert (!rax.empty ());
        cv::Mat rbx;
        switch (rax.channels ()) {
        case 1:
            cv::cvtColor (rax, rbx, 8, 3);
            break;
        case 3:
            rbx = rax;
            break;
        case 4:
            cv::cvtColor (rax, rbx, 1, 3);
            break;
        default:
            dynamic_assert (false);
        }
        // 16-bit samples are scaled to the 8-bit range, not cut at 255;
        // other depths are cast.
        const double r1x = rbx.depth () == CV_16U ? 255.0 / 65535.0 : 1.0;
        rbx.convertTo (rax, 16, r1x, 0.0);
        // clang-format off
        dynamic_assert (rax.type () == (((0) & ((1 << 3) - 1)) + (((3)-1) << 3)));
        // clang-format on
        mHolder = std::move (rax);
    }

    cv::Mat mHolder;
};

IMAGE::Image () : mThis (StrongRef<Private::Implement>::make ().template rebind<Abstract> ()) {}

} // namespace QOB
