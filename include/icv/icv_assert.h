// Assertions of the engine's own invariants. They stay on in every build and
// report the expression text, the source path, the line and the function.
#ifndef ICV_ASSERT_H
#define ICV_ASSERT_H

// The C library's handler: prints the message and aborts. Declared here
// because <assert.h> hides it when NDEBUG is set.
extern "C" [[noreturn]] void __assert_fail(const char *assertion, const char *file,
                                           unsigned int line, const char *function) noexcept;

// ICV_ASSERT_TEXT reports `text` for a condition that is written differently
// in the code (for instance with extra parentheses).
#define ICV_ASSERT_TEXT(cond, text)                                                                \
    ((cond) ? static_cast<void>(0) : __assert_fail(text, __FILE__, __LINE__, __func__))
#define ICV_ASSERT(cond) ICV_ASSERT_TEXT(cond, #cond)

#endif
