// TIFF pages through one libtiff handle, walked once.

#include "readers/ImageDecoders.h"

namespace leafrun {

namespace {

// Opening happens in the constructors, so an unreadable file fails when the decoder is made, not
// at its first page.
class TiffDecoder final : public ImageFileReader::Decoder {
public:
    TiffDecoder(const ImageBytes& file, const ImageReadLimits& limits)
        : m_file(file.data, file.size, file.name, tiffLimits(limits)) {}
    TiffDecoder(const std::string& fileName, const ImageReadLimits& limits)
        : m_file(fileName, tiffLimits(limits)) {}
    // Begins at page start.Index; pageCount() still gives the count of the whole file as passed in
    // start.Count.
    TiffDecoder(const std::string& fileName, const TiffPageStart& start,
                const ImageReadLimits& limits)
        : m_file(fileName, start.Offset, start.Index, start.Count, tiffLimits(limits)) {}

    int pageCount() const override { return m_file.pageCount(); }

    // The page number is ignored: pages come in file order, one per call, and a call past the last
    // page throws.
    void readPage(int, DecodedPage& out) override {
        out.isTiff = true;
        out.bitmap = m_file.readNext(&out.tiff);
    }

private:
    // Static because the constructors call it before m_file exists.
    static TiffReadLimits tiffLimits(const ImageReadLimits& limits) {
        TiffReadLimits t;
        t.maxBitmapBytes = std::min<std::uint64_t>(limits.maxBitmapBytes, TIEBitmap::kMaxBytes);
        // The decoder limit can lower the default allocation cap of TiffReadLimits but not raise
        // it.
        t.maxLibtiffAlloc = std::min<std::uint64_t>(t.maxLibtiffAlloc, limits.maxDecoderBytes);
        return t;
    }

    TiffFile m_file;
};

} // namespace

DecoderPtr makeTiffDecoder(const ImageBytes& file, const ImageReadLimits& limits) {
    return std::make_unique<TiffDecoder>(file, limits);
}

DecoderPtr makeTiffFileDecoder(const std::string& fileName, const ImageReadLimits& limits) {
    return std::make_unique<TiffDecoder>(fileName, limits);
}

DecoderPtr makeTiffFileDecoderAt(const std::string& fileName, const TiffPageStart& start,
                                 const ImageReadLimits& limits) {
    return std::make_unique<TiffDecoder>(fileName, start, limits);
}

} // namespace leafrun
