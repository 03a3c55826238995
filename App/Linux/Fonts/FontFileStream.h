#pragma once

#include "includes/includes.h"

#include <memory>
#include <string>

struct FT_StreamRec_;

// A FreeType stream that reads a font file with pread() as FreeType asks.
//
// FreeType's own file streams map the whole file into memory.  A CJK
// collection is 20 MB, and the pages that the kernel maps in around each
// glyph that is read (it maps in large blocks) soon make up most of it, once
// per open face; read through this stream, only the bytes that FreeType
// copies out stay, in its own small buffers, and the file itself is left to
// the page cache, shared with every other program.
class FontFileStream
{
public:
    // Null when the file cannot be opened.
    static std::unique_ptr<FontFileStream> open(const std::string& path);
    // Closes the file.  FreeType must be done with the stream (FT_Done_Face).
    ~FontFileStream();

    // What FT_Open_Face reads from, with FT_OPEN_STREAM.
    FT_StreamRec_* get() noexcept { return m_stream.get(); }

    FontFileStream(const FontFileStream&) = delete;
    FontFileStream& operator=(const FontFileStream&) = delete;

private:
    FontFileStream(int descriptor, unsigned long size);

    int m_descriptor;
    std::unique_ptr<FT_StreamRec_> m_stream;
};
