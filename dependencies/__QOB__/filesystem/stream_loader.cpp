#include "filesystem/stream_loader.hpp"
#include "filesystem/file_descriptor.hpp"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace QOB {

class StreamLoader::Private::Implement final : public StreamLoader::Abstract {
public:
    Implement (UniqueRef<QOB::Private::FileDescriptor>&& write_file,
               UniqueRef<QOB::Private::FileDescriptor>&& read_file)
        : mReadFile (std::move (read_file)), mWriteFile (std::move (write_file)) {}

    // A failed read counts as nothing read: the whole view is zeros then.
    void read (const Buffer<uint8, ARGC<-5>>& data) override {
        dynamic_assert (data.size () < FileSystemProc::load_file_size ());
        if (data.size () == 0)
            return;
        uint8* const r1x = &data.get (0);
        auto r2x = ::read (mReadFile.to ().mValue, r1x, std::size_t (data.size ()));
        while (r2x < 0 && errno == EINTR)
            r2x = ::read (mReadFile.to ().mValue, r1x, std::size_t (data.size ()));
        const int64 r3x = r2x > 0 ? int64 (r2x) : 0;
        std::memset (r1x + r3x, 0, std::size_t (data.size () - r3x));
    }

    void write (const Buffer<uint8, ARGC<-4>>& data) override {
        dynamic_assert (data.size () < FileSystemProc::load_file_size ());
        if (data.size () == 0)
            return;
        const uint8* const r1x = &data.get (0);
        auto r2x = ::write (mWriteFile.to ().mValue, r1x, std::size_t (data.size ()));
        while (r2x < 0 && errno == EINTR)
            r2x = ::write (mWriteFile.to ().mValue, r1x, std::size_t (data.size ()));
        const int64 r3x = r2x > 0 ? int64 (r2x) : 0;
        dynamic_assert (r3x == data.size ());
    }

    void flush () override { ::fsync (mWriteFile.to ().mValue); }

private:
    // Destroyed in reverse order: the write side closes first.
    UniqueRef<QOB::Private::FileDescriptor> mReadFile;
    UniqueRef<QOB::Private::FileDescriptor> mWriteFile;
};

// The write side appends at the end of the file whatever else writes to it.
StreamLoader::StreamLoader (const String<char>& path) {
    const char* const r1x = QOB::Private::path_text (path);
    auto r2x = QOB::Private::open_descriptor (r1x, O_WRONLY | O_CREAT | O_APPEND, 0666);
    auto r3x = QOB::Private::open_descriptor (r1x, O_RDONLY | O_CREAT, 0666);
    mThis = StrongRef<Private::Implement>::make (std::move (r2x), std::move (r3x)).rebind<Abstract> ();
}

} // namespace QOB
