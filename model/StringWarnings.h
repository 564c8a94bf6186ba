#pragma once

// GCC 12, optimizing, follows the standard library's string code inlined into a function down
// branches for sizes no string can have, and warns there of overlapping copies (-Wrestrict) and
// of bounds past any object (-Wstringop-overflow, -Wstringop-overread, -Warray-bounds on a
// short string's own buffer): behind `"x" + text`, `text += " " + other`, a literal assigned to
// a string, and the like. The warnings are false; put around such a function, these two
// silence them there alone.
#if defined(__GNUC__) && !defined(__clang__)
#define CORVANE_STRING_WARNINGS_OFF                                                                \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wrestrict\"")                \
        _Pragma("GCC diagnostic ignored \"-Wstringop-overflow\"")                                  \
            _Pragma("GCC diagnostic ignored \"-Wstringop-overread\"")                              \
                _Pragma("GCC diagnostic ignored \"-Warray-bounds\"")
#define CORVANE_STRING_WARNINGS_ON _Pragma("GCC diagnostic pop")
#else
#define CORVANE_STRING_WARNINGS_OFF
#define CORVANE_STRING_WARNINGS_ON
#endif

// GCC 12 also takes a table of aggregates that hold strings, built from a braced list and
// destroyed at the end of its scope, for one whose strings may never have been built
// (-Wmaybe-uninitialized in the string's or optional's destructor), though every element is
// built before the table is used. Put around such a function, these two silence that there.
#if defined(__GNUC__) && !defined(__clang__)
#define CORVANE_STRING_TABLE_WARNINGS_OFF                                                          \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#define CORVANE_STRING_TABLE_WARNINGS_ON _Pragma("GCC diagnostic pop")
#else
#define CORVANE_STRING_TABLE_WARNINGS_OFF
#define CORVANE_STRING_TABLE_WARNINGS_ON
#endif
