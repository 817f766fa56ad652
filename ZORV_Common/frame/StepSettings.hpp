#pragma once

// The settings that several steps share key for key. A step whose settings
// are one of these names it as its SETTING and SETTING_KEYS.

#include "frame/SettingKey.hpp"

namespace ZORV {

// Only the size of the JSON writers' buffer.
struct FileWriterSetting {
    QOB::int64 mFileWriterBufferSize;
};

inline constexpr SettingKey<FileWriterSetting> FILE_WRITER_SETTING_KEYS[] = {
    {"mFileWriterBufferSize", 268435456, &FileWriterSetting::mFileWriterBufferSize},
};

// The worker count of a step's pools, then the writers' buffer.
struct ThreadedSetting {
    QOB::int64 mThreadConcurrency;
    QOB::int64 mFileWriterBufferSize;
};

inline constexpr SettingKey<ThreadedSetting> THREADED_SETTING_KEYS[] = {
    {"mThreadConcurrency", 64, &ThreadedSetting::mThreadConcurrency},
    {"mFileWriterBufferSize", 268435456, &ThreadedSetting::mFileWriterBufferSize},
};

} // namespace ZORV
