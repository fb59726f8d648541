// Raw CCITT Group 3 fax pages (.fax, .g3n, .g3f that are not TIFF files):
// 1728 pixels wide, one-dimensional coding, as many rows as there are
// end-of-line codes followed by data. The data is wrapped in a TIFF in
// memory and decoded by libtiff; 204 dpi across, 98 dpi high for .g3n
// (normal resolution) and 196 otherwise.

#include "readers/ImageDecoders.h"

#include <memory>

namespace leafrun {

namespace {

constexpr std::uint32_t kFaxWidth = 1728;

// Rows of the data: end-of-line codes (eleven or more 0 bits, then a 1)
// that some coded data follows. The six codes that end a page follow each
// other without data and do not count.
std::uint64_t countRows(const ImageBytes& file) {
    std::uint64_t rows = 0;
    int zeros = 0;
    bool afterEol = false;
    for (std::size_t i = 0; i < file.size; ++i) {
        const std::uint8_t b = file.data[i];
        if (b == 0) {
            zeros += 8;
            continue;
        }
        for (int bit = 7; bit >= 0; --bit) {
            if (((b >> bit) & 1) == 0) {
                ++zeros;
                continue;
            }
            if (zeros >= 11) {
                afterEol = true; // an end of line
            } else if (afterEol) {
                ++rows; // data after an end of line: a row
                afterEol = false;
            }
            zeros = 0;
        }
    }
    return rows;
}

void put16(std::string& s, std::uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

class FaxDecoder final : public ImageFileReader::Decoder {
public:
    FaxDecoder(const ImageBytes& file, const ImageReadLimits& limits) : m_name(file.name) {
        const std::uint64_t rows = countRows(file);
        if (rows == 0)
            failRead(file, "no fax rows (end-of-line codes followed by data) were found");
        checkPageSize(file, kFaxWidth, std::int64_t(rows), TIEPixelFormat::ie1g, limits);
        if (file.size > 0xFFFFFF00u)
            failRead(file, "the fax file is too large");
        const bool normal = file.extension == "g3n";
        // Header, then the fax data, then one IFD.
        m_tiff = std::string("II*\0", 4);
        put32(m_tiff, 0);
        const std::uint32_t data = std::uint32_t(m_tiff.size());
        m_tiff.append(reinterpret_cast<const char*>(file.data), file.size);
        if (m_tiff.size() % 2)
            m_tiff += '\0';
        const std::uint32_t resolutions = std::uint32_t(m_tiff.size());
        put32(m_tiff, 204);
        put32(m_tiff, 1);
        put32(m_tiff, normal ? 98 : 196);
        put32(m_tiff, 1);
        const std::uint32_t ifd = std::uint32_t(m_tiff.size());
        m_tiff[4] = char(ifd & 0xFF);
        m_tiff[5] = char((ifd >> 8) & 0xFF);
        m_tiff[6] = char((ifd >> 16) & 0xFF);
        m_tiff[7] = char(ifd >> 24);
        const auto entry = [this](std::uint32_t tag, std::uint32_t type, std::uint32_t value) {
            put16(m_tiff, tag);
            put16(m_tiff, type);
            put32(m_tiff, 1);
            put32(m_tiff, value);
        };
        put16(m_tiff, 12);
        entry(256, 4, kFaxWidth);
        entry(257, 4, std::uint32_t(rows));
        entry(258, 3, 1);
        entry(259, 3, 3); // CCITT Group 3
        entry(262, 3, 0); // 0 is white
        entry(273, 4, data);
        entry(277, 3, 1);
        entry(278, 4, std::uint32_t(rows));
        entry(279, 4, std::uint32_t(file.size));
        entry(282, 5, resolutions);
        entry(283, 5, resolutions + 8);
        entry(292, 4, 4); // T4Options: fill bits before end-of-line codes
        put32(m_tiff, 0);
        TiffReadLimits tiffLimits;
        tiffLimits.maxBitmapBytes =
            std::min<std::uint64_t>(limits.maxBitmapBytes, TIEBitmap::kMaxBytes);
        m_file = std::make_unique<TiffFile>(m_tiff.data(), m_tiff.size(), m_name, tiffLimits);
    }

    int pageCount() const override { return 1; }

    void readPage(int, DecodedPage& out) override {
        TiffPageInfo info;
        out.bitmap = m_file->readNext(&info);
        out.dpiX = info.DpiX;
        out.dpiY = info.DpiY;
    }

private:
    std::string m_name;
    std::string m_tiff;
    std::unique_ptr<TiffFile> m_file;
};

} // namespace

DecoderPtr makeFaxDecoder(const ImageBytes& file, const ImageReadLimits& limits) {
    return std::make_unique<FaxDecoder>(file, limits);
}

} // namespace leafrun
