#pragma once

// Image<Array<uint8, 3>>: a picture of three 8-bit channels per pixel, blue,
// green, red, row 0 at the top. The pixels live in the implementation's
// native image; the handle reads them through a view that never owns them,
// refreshed after every load, so references into the old pixels go stale.
// The native implementation is built with the image codecs, outside this
// library; every user of the handle links it.

#include "qob_string.hpp"

namespace QOB {

template <class T>
class Image;

template <>
class Image<Array<uint8, ARGC<3>>> {
public:
    using PIXEL = Array<uint8, ARGC<3>>;

    // What the implementation reports about its native image.
    struct LAYOUT_PACK {
        PIXEL* mImage;
        int64 mCX;
        int64 mCY;
        // Pixels per stored row.
        int64 mStride;
        // Index of pixel (0, 0) in the view.
        int64 mOffset;
    };

    class Abstract : public Interface {
    public:
        virtual LAYOUT_PACK layout () = 0;
        virtual Reference native () const = 0;
        virtual Reference native () = 0;
        // Decodes an image file held in memory.
        virtual void load_data (const Buffer<uint8>& data) = 0;
        // A black image of cx x cy pixels.
        virtual void load_data (const int64& cx, const int64& cy) = 0;
        // Encodes the image in memory as a BMP file.
        virtual void save_data (Buffer<uint8>& out, const AnyRef<void>& option) const = 0;
        virtual void load_data_file (const String<char>& path) = 0;
        // The format follows the path's extension.
        virtual void save_data_file (const String<char>& path, const AnyRef<void>& option) const = 0;
    };

    struct Private {
        class Implement;
    };

    // An image of no pixels.
    Image ();

    // Sharing the pixels between handles would let one handle's load leave
    // the other's view dangling.
    Image (const Image&) = delete;
    Image& operator= (const Image&) = delete;
    Image (Image&&) noexcept = default;
    Image& operator= (Image&&) noexcept = default;

    ~Image () noexcept = default;

    void load_data (const int64& cx_, const int64& cy_) {
        dynamic_assert (cx_ >= 0 && cx_ < VAR32_MAX);
        dynamic_assert (cy_ >= 0 && cy_ < VAR32_MAX);
        dynamic_assert (cx_ * cy_ > 0);
        mThis.to ().load_data (cx_, cy_);
        refresh_view ();
    }

    void load_data_file (const String<char>& path) {
        mThis.to ().load_data_file (path);
        refresh_view ();
    }

    // The image that the bytes of a file, read already, encode.
    void load_data (const Buffer<uint8>& data) {
        mThis.to ().load_data (data);
        refresh_view ();
    }

    // option is empty or holds the writer's parameters as a std::vector<int>.
    void save_data_file (const String<char>& path, const AnyRef<void>& option) {
        mThis.to ().save_data_file (path, option);
        refresh_view ();
    }

    PIXEL& get (const int64& x, const int64& y) {
        dynamic_assert (x >= 0 && x < mCX);
        dynamic_assert (y >= 0 && y < mCY);
        dynamic_assert (mImage.size () > 0);
        return mImage.get (y * mStride + mOffset + x);
    }

    const PIXEL& get (const int64& x, const int64& y) const {
        dynamic_assert (x >= 0 && x < mCX);
        dynamic_assert (y >= 0 && y < mCY);
        dynamic_assert (mImage.size () > 0);
        return mImage.get (y * mStride + mOffset + x);
    }

    // The implementation's native image, for the code built with the codecs.
    Reference native () const { return mThis.to ().native (); }

    int64 cx () const { return mThis.exist () ? mCX : 0; }

    int64 cy () const { return mThis.exist () ? mCY : 0; }

private:
    void refresh_view () {
        const LAYOUT_PACK layout = mThis.to ().layout ();
        const int64 count = layout.mStride * layout.mCY + layout.mOffset;
        mImage = Buffer<PIXEL, ARGC<-5>> (BUFFER_VIEW_TAG (), reinterpret_cast<PIXEL (*)[]> (layout.mImage), count);
        mCX = layout.mCX;
        mCY = layout.mCY;
        mStride = layout.mStride;
        mOffset = layout.mOffset;
    }

    StrongRef<Abstract> mThis;
    Buffer<PIXEL, ARGC<-5>> mImage;
    int64 mCX = 0;
    int64 mCY = 0;
    int64 mStride = 0;
    int64 mOffset = 0;
};

} // namespace QOB
