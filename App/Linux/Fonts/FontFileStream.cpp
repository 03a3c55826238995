#include "Fonts/FontFileStream.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYSTEM_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// FreeType's read callback; a count of 0 is a seek, which needs no work
// with pread and succeeds with 0.
unsigned long readAt(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count)
{
    if (count == 0)
        return offset <= stream->size ? 0 : 1;

    unsigned long done = 0;
    while (done < count)
    {
        const auto got = pread(stream->descriptor.value, buffer + done, count - done, (off_t) (offset + done));
        if (got <= 0)
            break;
        done += (unsigned long) got;
    }
    return done;
}

// The file is closed by the owner, after FreeType is done with the stream.
void keepOpen(FT_Stream) {}
} // namespace

std::unique_ptr<FontFileStream> FontFileStream::open(const std::string& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;

    struct stat info {};
    if (fstat(descriptor, &info) != 0 || info.st_size <= 0)
    {
        ::close(descriptor);
        return nullptr;
    }
    return std::unique_ptr<FontFileStream>(new FontFileStream(descriptor, (unsigned long) info.st_size));
}

FontFileStream::FontFileStream(int descriptor, unsigned long size)
    : m_descriptor(descriptor),
      m_stream(std::make_unique<FT_StreamRec_>())
{
    m_stream->size = size;
    m_stream->descriptor.value = descriptor;
    m_stream->read = readAt;
    m_stream->close = keepOpen;
}

FontFileStream::~FontFileStream()
{
    ::close(m_descriptor);
}
