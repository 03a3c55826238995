#pragma once

#include <memory>
#include <mutex>

struct FT_LibraryRec_;

// One FreeType library and the lock that serialises every call into it and
// into the faces opened from it.  FreeType objects are not thread-safe, and
// JUCE may measure text on another thread than the one that draws it; a
// single lock costs nothing on the message thread, where all the drawing
// happens.  Faces keep the library alive (shared ownership), because JUCE
// holds typefaces in caches that outlive whoever created them.
class FreeTypeLibrary
{
public:
    // Null when FreeType cannot start.
    static std::shared_ptr<FreeTypeLibrary> create();
    ~FreeTypeLibrary();

    FT_LibraryRec_* get() const noexcept { return m_library; }

    // Recursive: a typeface that borrows a glyph from another one may ask it
    // while still inside its own call.
    std::recursive_mutex& getLock() noexcept { return m_lock; }

    FreeTypeLibrary(const FreeTypeLibrary&) = delete;
    FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;

private:
    explicit FreeTypeLibrary(FT_LibraryRec_* library) : m_library(library) {}

    FT_LibraryRec_* m_library;
    std::recursive_mutex m_lock;
};
