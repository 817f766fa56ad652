#pragma once

// The one failure path of the library: a failed dynamic_assert raises a
// QOB::Exception that carries only the address of a message composed when the
// program was built, so failing allocates and formats nothing.

#include "basic/plain.hpp"

namespace QOB {

class Exception {
public:
    explicit Exception (const Plain<char>& message) : mMessage (message.data ()) {}

    const char* message () const { return mMessage; }

private:
    const char* mMessage;
};

// Raises a copy of the exception; kept out of line so that every check site
// stays a test and a call.
[[noreturn]] void throw_assert_exception (const Exception& exception);

namespace Private {

template <int64 N>
struct AssertMessage {
    char mText[N];
};

consteval int64 assert_text_length (const char* text) {
    int64 ret = 0;
    while (text[ret] != 0)
        ret++;
    return ret;
}

// head + function signature + tail, terminating zero included.
template <int64 FUNCTION, int64 HEAD, int64 TAIL>
consteval AssertMessage<HEAD - 1 + FUNCTION + TAIL>
compose_assert_message (const char (&head)[HEAD], const char* function, const char (&tail)[TAIL]) {
    AssertMessage<HEAD - 1 + FUNCTION + TAIL> ret{};
    int64 at = 0;
    for (int64 i = 0; i < HEAD - 1; i++)
        ret.mText[at++] = head[i];
    for (int64 i = 0; i < FUNCTION; i++)
        ret.mText[at++] = function[i];
    for (int64 i = 0; i < TAIL; i++)
        ret.mText[at++] = tail[i];
    return ret;
}

} // namespace Private
} // namespace QOB

#define QOB_ASSERT_STRING_IMPL(...) #__VA_ARGS__
#define QOB_ASSERT_STRING(...) QOB_ASSERT_STRING_IMPL (__VA_ARGS__)

// The condition is evaluated once. On failure the site's message is a static
// constexpr array built from the literal pieces and the enclosing function's
// signature; the signature is taken outside the inner lambda so that it names
// the function that holds the check. Each site (each instantiation of a
// template) has exactly one message, so repeated failures share its address.
#define dynamic_assert(...) QOB_ASSERT_WITH_TEXT (#__VA_ARGS__, __VA_ARGS__)

// The same check, failing with the condition text given instead of its own:
// for a check that callers know by a documented text (such as "me !=
// nullptr" of a file that could not be opened) while it is tested here in
// another form, on an outcome rather than on the object that text names.
#define dynamic_assert_as(TEXT, ...) QOB_ASSERT_WITH_TEXT (TEXT, __VA_ARGS__)

#define QOB_ASSERT_WITH_TEXT(TEXT, ...)                                                                                \
    do {                                                                                                               \
        if (!(__VA_ARGS__)) [[unlikely]] {                                                                             \
            constexpr const char* QOB_assert_function = __PRETTY_FUNCTION__;                                           \
            ::QOB::throw_assert_exception (::QOB::Exception (::QOB::Plain<char> ([]() -> const auto& {                 \
                static constexpr auto QOB_assert_message =                                                             \
                    ::QOB::Private::compose_assert_message<::QOB::Private::assert_text_length (QOB_assert_function)> ( \
                        "dynamic_assert failed : " TEXT " : at ", QOB_assert_function,                                 \
                        " in " __FILE__ " ," QOB_ASSERT_STRING (__LINE__));                                            \
                return QOB_assert_message.mText;                                                                       \
            }())));                                                                                                    \
        }                                                                                                              \
    } while (false)
