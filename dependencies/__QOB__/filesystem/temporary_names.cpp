#include "filesystem/temporary_names.hpp"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <random>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QOB {

namespace {

constexpr char NUMBER_MARK = '#';
constexpr char LETTER_OR_DIGIT_MARK = '?';
// A process id or a counter of 64 bits never needs more.
constexpr std::size_t LONGEST_NUMBER = 19;

constexpr std::string_view form_of (const TemporaryKind& kind) {
    return kind == TemporaryKind::SAVE ? ".save-#-#.tmp" : ".link-#-#.tmp";
}

bool is_digit (const char& character) {
    return character >= '0' && character <= '9';
}

// ASCII only, whatever the locale: the makers draw from these alone.
bool is_letter_or_digit (const char& character) {
    return is_digit (character) || (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
}

// Whether text[at...] starts with a number of at most LONGEST_NUMBER
// digits; at moves past its digits.
bool skip_number (const std::string_view& text, std::size_t& at) {
    const std::size_t start = at;
    while (at < text.size () && is_digit (text[at]) && at - start <= LONGEST_NUMBER)
        at++;
    return at > start && at - start <= LONGEST_NUMBER;
}

} // namespace

std::string temporary_name (const TemporaryKind& kind) {
    static std::atomic<std::int64_t> sCounter{0};
    // The form's numbers in turn: the process id, then the counter.
    const std::int64_t numbers[] = {::getpid (), sCounter.fetch_add (1)};
    std::size_t next_number = 0;
    std::string ret;
    for (const char piece : form_of (kind)) {
        if (piece == NUMBER_MARK)
            ret += std::to_string (numbers[next_number++]);
        else
            ret += piece;
    }
    return ret;
}

bool has_temporary_form (const std::string_view& name, const std::string_view& form) {
    std::size_t at = 0;
    for (const char piece : form) {
        if (piece == NUMBER_MARK) {
            if (!skip_number (name, at))
                return false;
            continue;
        }
        if (at >= name.size ())
            return false;
        const bool matches = piece == LETTER_OR_DIGIT_MARK ? is_letter_or_digit (name[at]) : name[at] == piece;
        if (!matches)
            return false;
        at++;
    }
    return at == name.size ();
}

std::string name_of_form (const std::string_view& form) {
    static constexpr std::string_view LETTERS_AND_DIGITS =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 drawn (std::random_device{}());
    std::uniform_int_distribution<std::size_t> pick (0, LETTERS_AND_DIGITS.size () - 1);
    std::string ret;
    for (const char piece : form) {
        if (piece == NUMBER_MARK)
            ret += std::to_string (::getpid ());
        else if (piece == LETTER_OR_DIGIT_MARK)
            ret += LETTERS_AND_DIGITS[pick (drawn)];
        else
            ret += piece;
    }
    return ret;
}

bool is_temporary_name (const std::string& name) {
    return has_temporary_form (name, form_of (TemporaryKind::SAVE)) ||
           has_temporary_form (name, form_of (TemporaryKind::LINK));
}

bool hold_temporary (const int& descriptor) {
    while (::flock (descriptor, LOCK_SH | LOCK_NB) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

bool remove_unheld_temporary (const PathHandle& folder, const std::string& name) {
    // Looked at before it is opened: an open of a device runs its driver,
    // and a named pipe or a folder is no maker's file.
    struct stat seen {};
    if (::fstatat (folder.descriptor (), name.c_str (), &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG (seen.st_mode))
        return false;
    const PathHandle file (
        ::openat (folder.descriptor (), name.c_str (), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    // Something else may stand at the name by the time it is opened.
    struct stat opened {};
    if (!file.is_open () || ::fstat (file.descriptor (), &opened) != 0 || identity_of (opened) != identity_of (seen))
        return false;
    if (::flock (file.descriptor (), LOCK_EX | LOCK_NB) != 0)
        return false;
    // The name may have been renamed over its target meanwhile, and then
    // names another file or none.
    struct stat named {};
    if (::fstatat (folder.descriptor (), name.c_str (), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        identity_of (named) != identity_of (opened))
        return false;
    return ::unlinkat (folder.descriptor (), name.c_str (), 0) == 0;
}

} // namespace QOB
