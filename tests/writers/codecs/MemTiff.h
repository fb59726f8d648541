#pragma once
// In-memory TIFF files through libtiff, so codec tests can hand raw strips
// to libtiff's own decoders without temporary files.

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace leafrun::test {

class MemTiff {
public:
    // Opens the buffer for writing ("w") or reading ("r").
    TIFF* open(const char* mode) {
        m_pos = 0;
        return TIFFClientOpen("mem", mode, reinterpret_cast<thandle_t>(this), &readProc, &writeProc,
                              &seekProc, &closeProc, &sizeProc, &mapProc, &unmapProc);
    }
    std::vector<std::uint8_t> bytes;

private:
    static MemTiff* self(thandle_t h) { return reinterpret_cast<MemTiff*>(h); }
    static tmsize_t readProc(thandle_t h, void* buf, tmsize_t size) {
        MemTiff* m = self(h);
        const auto avail = m->bytes.size() > m->m_pos ? m->bytes.size() - m->m_pos : 0;
        const auto n = std::min<std::size_t>(avail, static_cast<std::size_t>(size));
        std::memcpy(buf, m->bytes.data() + m->m_pos, n);
        m->m_pos += n;
        return static_cast<tmsize_t>(n);
    }
    static tmsize_t writeProc(thandle_t h, void* buf, tmsize_t size) {
        MemTiff* m = self(h);
        const auto n = static_cast<std::size_t>(size);
        if (m->m_pos + n > m->bytes.size())
            m->bytes.resize(m->m_pos + n);
        std::memcpy(m->bytes.data() + m->m_pos, buf, n);
        m->m_pos += n;
        return size;
    }
    static toff_t seekProc(thandle_t h, toff_t off, int whence) {
        MemTiff* m = self(h);
        std::uint64_t base = 0;
        if (whence == SEEK_CUR)
            base = m->m_pos;
        else if (whence == SEEK_END)
            base = m->bytes.size();
        m->m_pos = static_cast<std::size_t>(base + off);
        return m->m_pos;
    }
    static int closeProc(thandle_t) { return 0; }
    static toff_t sizeProc(thandle_t h) { return self(h)->bytes.size(); }
    static int mapProc(thandle_t, void**, toff_t*) { return 0; }
    static void unmapProc(thandle_t, void*, toff_t) {}

    std::size_t m_pos = 0;
};

// Wraps one raw strip of an 8-bit, one-sample image of width x height in a
// TIFF with the given compression and decodes it with libtiff. Returns the
// decoded bytes, or an empty vector when libtiff reports an error.
inline std::vector<std::uint8_t> libtiffDecodeStrip(const std::vector<std::uint8_t>& raw,
                                                    std::uint32_t width, std::uint32_t height,
                                                    std::uint16_t compression) {
    MemTiff mem;
    TIFF* out = mem.open("w");
    if (!out)
        return {};
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(out, TIFFTAG_COMPRESSION, compression);
    const bool wrote =
        TIFFWriteRawStrip(out, 0, const_cast<std::uint8_t*>(raw.data()),
                          static_cast<tmsize_t>(raw.size())) == static_cast<tmsize_t>(raw.size());
    TIFFClose(out);
    if (!wrote)
        return {};
    TIFF* in = mem.open("r");
    if (!in)
        return {};
    std::vector<std::uint8_t> decoded(static_cast<std::size_t>(width) * height);
    const tmsize_t got =
        TIFFReadEncodedStrip(in, 0, decoded.data(), static_cast<tmsize_t>(decoded.size()));
    TIFFClose(in);
    if (got != static_cast<tmsize_t>(decoded.size()))
        return {};
    return decoded;
}

} // namespace leafrun::test
