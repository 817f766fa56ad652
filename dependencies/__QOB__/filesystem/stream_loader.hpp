#pragma once

// StreamLoader: one file kept open for a caller that appends to it piece by
// piece over a long time and may read it back from the start. The read and
// write positions are independent. Copies share the open file.

#include "filesystem/file_outcome.hpp"
#include "filesystem/file_system_proc.hpp"

namespace QOB {

class StreamLoader {
public:
    class Abstract : public Interface {
    public:
        // Fills the view from the read position; past the end, with zeros.
        virtual void read (const Buffer<uint8, ARGC<-5>>& data) = 0;
        // Appends the bytes at the end of the file.
        virtual void write (const Buffer<uint8, ARGC<-4>>& data) = 0;
        // Asks the system to put the written bytes on the disk.
        virtual void flush () = 0;
        // The same as write, without failing: DONE, or the system's reason
        // (ENOSPC where it took only a part).
        virtual FileOutcome append (const Buffer<uint8, ARGC<-4>>& data) = 0;
    };

    struct Private {
        class Implement;
    };

    StreamLoader () = default;

    // Opens the file, creating it empty when absent; its content stays.
    // Only a regular file at the path itself is taken: a symbolic link, a
    // named pipe or a device there fails at once.
    explicit StreamLoader (const String<char>& path);

    // Opens the file as the constructor does, without failing: DONE with
    // the file open in loader, or why not (the system's reason, NOT_REGULAR
    // for anything but a regular file) with loader as it was.
    static FileOutcome open (const String<char>& path, StreamLoader& loader);

    void read (const Buffer<uint8, ARGC<-5>>& data) { mThis.to ().read (data); }

    void write (const Buffer<uint8, ARGC<-4>>& data) { mThis.to ().write (data); }

    void flush () { mThis.to ().flush (); }

    FileOutcome append (const Buffer<uint8, ARGC<-4>>& data) { return mThis.to ().append (data); }

private:
    StrongRef<Abstract> mThis;
};

} // namespace QOB
