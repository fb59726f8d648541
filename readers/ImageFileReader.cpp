/*
 * Reads image files behind one class: it tells the kind from the leading bytes (or the extension),
 * picks a decoder for it, and then hands out pages in order. A TIFF opened by path goes to a
 * decoder that reads the file itself; for other kinds the bytes are loaded into a private buffer
 * and open() chooses the decoder. Decoders and reader share the name, extension and byte pointer
 * held in Source, so Source has to outlive the decoder. readNextPage() drives the decoder, fills
 * in the page's record, and drops decoder and bytes once the last page is read or decoding fails.
 * The page size checks at the top are helpers for the decoders.
 */
#include "readers/ImageFileReader.h"

#include "readers/ImageDecoders.h"
#include "readers/InputFile.h"
#include "readers/TiffRecord.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace leafrun {

// The text after the switch answers for a value outside the enum. open() puts these names into its
// message for kinds it refuses.
const char* imageFileKindName(ImageFileKind kind) {
    switch (kind) {
    case ImageFileKind::Tiff:
        return "TIFF";
    case ImageFileKind::Fax:
        return "fax";
    case ImageFileKind::Jpeg:
        return "JPEG";
    case ImageFileKind::Png:
        return "PNG";
    case ImageFileKind::Jpeg2000:
        return "JPEG 2000";
    case ImageFileKind::Pcx:
        return "PCX";
    case ImageFileKind::Tga:
        return "TGA";
    case ImageFileKind::Bmp:
        return "BMP";
    case ImageFileKind::Icon:
        return "icon";
    case ImageFileKind::Pnm:
        return "PBM/PGM/PPM";
    case ImageFileKind::Wbmp:
        return "WBMP";
    case ImageFileKind::Metafile:
        return "metafile";
    case ImageFileKind::Video:
        return "AVI";
    }
    return "image";
}

// Always throws, so callers treat the code after a call as unreachable; detectKind() ends with one
// instead of a return.
void failRead(const ImageBytes& file, const std::string& problem) {
    throw ImageReadError(file.name, problem);
}

// Works on the size a header claims, before memory is asked for. Width and height are 64-bit so
// that a decoder can pass unsigned 32-bit header values unchanged.
void checkPageSize(const ImageBytes& file, std::int64_t width, std::int64_t height,
                   TIEPixelFormat format, const ImageReadLimits& limits) {
    // Has to come before the casts to unsigned below, where a negative size would turn into a huge
    // one.
    if (width <= 0 || height <= 0)
        failRead(file, "the image has no pixels (" + std::to_string(width) + " x " +
                           std::to_string(height) + ")");
    // A caller's limit can only tighten the bitmap's own maximum, not raise it.
    const std::uint64_t limit =
        std::min<std::uint64_t>(limits.maxBitmapBytes, TIEBitmap::kMaxBytes);
    // Bytes in a row, rounded up to a multiple of 4: 10 pixels of 24 bits are 240 bits, (240 + 31)
    // / 32 = 8 words, so 32 bytes rather than 30.
    const std::uint64_t row =
        (std::uint64_t(width) * std::uint64_t(bitsPerPixel(format)) + 31) / 32 * 4;
    // The first two tests keep the int casts in allocatePage() from cutting the size. The last
    // refuses a row that is over the limit by itself, whatever the 64-bit product comes to.
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF || row * std::uint64_t(height) > limit ||
        row > limit)
        failRead(file, "the image of " + std::to_string(width) + " x " + std::to_string(height) +
                           " pixels is too large (at most " + std::to_string(limit >> 20) +
                           " MiB a page)");
}

TIEBitmap allocatePage(const ImageBytes& file, std::int64_t width, std::int64_t height,
                       TIEPixelFormat format, const ImageReadLimits& limits) {
    checkPageSize(file, width, height, format, limits);
    // The bitmap can still refuse the size or run out of memory; both become an ImageReadError, so
    // callers have one error type to handle and the message names the file.
    try {
        return TIEBitmap(int(width), int(height), format);
    } catch (const ImageTooLargeError& e) {
        failRead(file, e.what());
    } catch (const std::bad_alloc&) {
        failRead(file, "not enough memory for an image of " + std::to_string(width) + " x " +
                           std::to_string(height) + " pixels");
    }
}

namespace {

// Memory for a file's bytes, in huge pages where the system gives them:
// filling ordinary pages takes a page fault every 4 KiB, which for a large
// file costs several times the copying itself.
class FileBuffer {
public:
    FileBuffer() = default;
    ~FileBuffer() { reset(); }
    FileBuffer(const FileBuffer&) = delete;
    FileBuffer& operator=(const FileBuffer&) = delete;

    // False when there is not enough memory.
    bool allocate(std::size_t size) {
        // Gives back an earlier mapping first; overwriting m_data would leak it.
        reset();
        // mmap() fails for a size of 0, so the file constructor turns empty files away before it
        // comes here.
        void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // The failure value is MAP_FAILED, not null. m_data is set only after this test, so
        // reset() does not try to unmap a failed mapping.
        if (p == MAP_FAILED)
            return false;
        ::madvise(p, size, MADV_HUGEPAGE); // only a hint
        m_data = static_cast<std::uint8_t*>(p);
        m_size = size;
        return true;
    }
    // Can be called repeatedly: closeFile() calls it early and the destructor calls it again,
    // which then finds null and does nothing.
    void reset() {
        if (m_data)
            ::munmap(m_data, m_size);
        m_data = nullptr;
        m_size = 0;
    }
    std::uint8_t* data() const { return m_data; }

private:
    std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

} // namespace

// `bytes` points into `owned` for a file read whole, or at the caller's memory, in which case
// `owned` stays empty. For a TIFF opened by path it carries just the name and extension.
struct ImageFileReader::Source {
    ImageBytes bytes;
    // The file's bytes, read when it is opened: a mapping of the file would
    // fault (and kill the program) where another program cuts it down.
    FileBuffer owned;
};

namespace {

std::string extensionOf(const std::string& name) {
    const std::size_t slash = name.find_last_of('/');
    const std::size_t dot = name.find_last_of('.');
    // A dot before the last slash belongs to a folder: "v1.2/scan" has no extension, while
    // "v1.2/scan.TIF" gives "tif".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return ext;
}

// The length is passed explicitly because several signatures contain zero bytes, where a string
// comparison would stop. Data too short to hold the signature is no match, and nothing past its
// end is read.
bool startsWith(const ImageBytes& b, const void* magic, std::size_t n, std::size_t at = 0) {
    return b.size >= at + n && std::memcmp(b.data + at, magic, n) == 0;
}

// Tells the kind from the first bytes; the extension only for kinds that
// have no signature. Throws ImageReadError for anything else.
ImageFileKind detectKind(const ImageBytes& b) {
    const std::string& ext = b.extension;
    // Classic TIFF (42, '*') and BigTIFF (43, '+'), each in little-endian (II) and big-endian (MM)
    // order.
    if (startsWith(b, "II*\0", 4) || startsWith(b, "MM\0*", 4) || startsWith(b, "II+\0", 4) ||
        startsWith(b, "MM\0+", 4))
        return ImageFileKind::Tiff;
    if (startsWith(b, "\xFF\xD8\xFF", 3))
        return ImageFileKind::Jpeg;
    if (startsWith(b, "\x89PNG\r\n\x1A\n", 8))
        return ImageFileKind::Png;
    // The JP2 container's signature box, or the opening markers of a bare codestream.
    if (startsWith(b, "\0\0\0\x0CjP  \r\n\x87\n", 12) || startsWith(b, "\xFF\x4F\xFF\x51", 4))
        return ImageFileKind::Jpeg2000;
    // 26 bytes are the 14 of the file header and the 12 of the smallest info header. "BM" alone is
    // weak evidence, so shorter data goes on to the later tests.
    if (startsWith(b, "BM", 2) && b.size >= 26)
        return ImageFileKind::Bmp;
    // A TGA header has no signature and can look like an icon or PCX
    // header; a file named as TGA is taken as one.
    const bool tgaName =
        ext == "tga" || ext == "targa" || ext == "vda" || ext == "icb" || ext == "vst";
    // Placed after the strong signatures, so a PNG misnamed .tga is still read as a PNG, and
    // before the weaker tests that a TGA header could pass.
    if (tgaName)
        return ImageFileKind::Tga;
    // Bytes 4 and 5 hold the number of images, which must not be zero. A WBMP also starts with
    // zero bytes, so a file with that extension is left for the test further down.
    if ((startsWith(b, "\0\0\1\0", 4) || startsWith(b, "\0\0\2\0", 4)) && b.size >= 6 &&
        (b.data[4] | b.data[5]) != 0 && ext != "wbmp")
        return ImageFileKind::Icon;
    if (b.size >= 3 && b.data[0] == 'P' && b.data[1] >= '1' && b.data[1] <= '6' &&
        (b.data[2] == ' ' || b.data[2] == '\t' || b.data[2] == '\r' || b.data[2] == '\n' ||
         b.data[2] == '#'))
        return ImageFileKind::Pnm;
    // PCX has just one fixed byte, so version, encoding and bits per pixel must be plausible too.
    if (b.size >= 4 && b.data[0] == 0x0A && b.data[1] <= 5 && b.data[2] <= 1 &&
        (b.data[3] == 1 || b.data[3] == 2 || b.data[3] == 4 || b.data[3] == 8))
        return ImageFileKind::Pcx;
    if (startsWith(b, "\xD7\xCD\xC6\x9A", 4) || startsWith(b, " EMF", 4, 40))
        return ImageFileKind::Metafile;
    if (startsWith(b, "RIFF", 4) && startsWith(b, "AVI ", 4, 8))
        return ImageFileKind::Video;
    if (ext == "wbmp")
        return ImageFileKind::Wbmp;
    // Without the file header the data starts with the info header's own size, little-endian: 28
    // 00 00 00 (hex) is 40. Only known header sizes are accepted.
    if (ext == "dib" && b.size >= 4) {
        const std::uint32_t header = std::uint32_t(b.data[0]) | std::uint32_t(b.data[1]) << 8 |
                                     std::uint32_t(b.data[2]) << 16 |
                                     std::uint32_t(b.data[3]) << 24;
        if (header == 12 || header == 40 || header == 52 || header == 56 || header == 108 ||
            header == 124)
            return ImageFileKind::Bmp; // a DIB without the file header
    }
    if (ext == "fax" || ext == "g3n" || ext == "g3f")
        return ImageFileKind::Fax;
    if (ext == "wmf" || ext == "emf")
        return ImageFileKind::Metafile;
    if (ext == "avi")
        return ImageFileKind::Video;
    failRead(b, "not an image file of a kind that can be imported");
}

} // namespace

ImageFileReader::ImageFileReader(const std::string& fileName, const ImageReadLimits& limits)
    : m_source(std::make_unique<Source>()) {
    ImageBytes& b = m_source->bytes;
    b.name = fileName;
    b.extension = extensionOf(fileName);
    InputFile file(fileName);
    if (file.size() == 0)
        failRead(b, "the file is empty");
    // A TIFF can hold many pages: libtiff reads it through its own
    // descriptor, page by page, so memory does not grow with the file.
    // Other kinds hold one page and are read whole.
    std::uint8_t head[512];
    // Enough for detectKind(), which looks no further than byte 44. pread() leaves the
    // descriptor's position alone, and the loop below starts again at offset 0.
    const ssize_t got = ::pread(file.fd(), head, sizeof head, 0);
    if (got < 0)
        failRead(b, std::strerror(errno));
    ImageBytes probe;
    probe.name = b.name;
    probe.extension = b.extension;
    probe.data = head;
    probe.size = std::size_t(got);
    bool tiff = false;
    try {
        tiff = detectKind(probe) == ImageFileKind::Tiff;
    } catch (const ImageReadError&) {
        // told again below, with the whole file
    }
    if (tiff) {
        m_kind = ImageFileKind::Tiff;
        m_decoder = makeTiffFileDecoder(fileName, limits);
        m_count = m_decoder->pageCount();
        if (m_count <= 0)
            failRead(b, "the file holds no image");
        return;
    }
    const std::size_t size = std::size_t(file.size());
    if (!m_source->owned.allocate(size))
        failRead(b, "not enough memory to read the file (" + std::to_string(size >> 20) + " MiB)");
    std::uint8_t* data = m_source->owned.data();
    std::size_t done = 0;
    // pread() may return less than was asked: for 10 bytes, a first read of 6 leaves done at 6,
    // and the next asks for 4 at offset 6. A signal's interruption is retried.
    while (done < size) {
        const ssize_t n = ::pread(file.fd(), data + done, size - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failRead(b, std::strerror(errno));
        if (n == 0)
            failRead(b, "the file got shorter while it was read (" + std::to_string(done) + " of " +
                            std::to_string(size) + " bytes)");
        done += std::size_t(n);
    }
    // Set only once the buffer is full, so open() and the decoder see the complete file.
    b.data = data;
    b.size = size;
    open(limits);
}

// The caller's start.Count is taken as the page count. With Index 3 and Count 10, the first call
// of readNextPage() reads index 3, and the reader is at its end after index 9.
ImageFileReader::ImageFileReader(const std::string& fileName, const TiffPageStart& start,
                                 const ImageReadLimits& limits)
    : m_source(std::make_unique<Source>()) {
    ImageBytes& b = m_source->bytes;
    b.name = fileName;
    b.extension = extensionOf(fileName);
    m_kind = ImageFileKind::Tiff;
    m_decoder = makeTiffFileDecoderAt(fileName, start, limits);
    m_count = start.Count;
    m_next = start.Index;
}

ImageFileReader::ImageFileReader(const void* data, std::size_t size, const std::string& name,
                                 const ImageReadLimits& limits)
    : m_source(std::make_unique<Source>()) {
    ImageBytes& b = m_source->bytes;
    b.name = name;
    b.extension = extensionOf(name);
    // The bytes are not copied, and closeFile() merely forgets the pointer.
    b.data = static_cast<const std::uint8_t*>(data);
    b.size = size;
    if (size == 0)
        failRead(b, "the file is empty");
    open(limits);
}

// Defined here because Source is incomplete in the header. Members go in reverse order of
// declaration, so the decoder is destroyed before the bytes it may point to.
ImageFileReader::~ImageFileReader() = default;

void ImageFileReader::open(const ImageReadLimits& limits) {
    const ImageBytes& b = m_source->bytes;
    m_kind = detectKind(b);
    switch (m_kind) {
    case ImageFileKind::Tiff:
        m_decoder = makeTiffDecoder(b, limits);
        break;
    case ImageFileKind::Jpeg:
        m_decoder = makeJpegDecoder(b, limits);
        break;
    case ImageFileKind::Png:
        m_decoder = makePngDecoder(b, limits);
        break;
    case ImageFileKind::Jpeg2000:
        m_decoder = makeJp2Decoder(b, limits);
        break;
    case ImageFileKind::Pcx:
        m_decoder = makePcxDecoder(b, limits);
        break;
    case ImageFileKind::Tga:
        m_decoder = makeTgaDecoder(b, limits);
        break;
    case ImageFileKind::Fax:
        m_decoder = makeFaxDecoder(b, limits);
        break;
    case ImageFileKind::Metafile:
    case ImageFileKind::Video:
        failRead(b, std::string("files of this kind (") + imageFileKindName(m_kind) +
                        ") cannot be imported on Linux");
    // BMP, icon, PNM and WBMP share one decoder, which is told the kind already detected. A new
    // enum value without its own case would land here too.
    default:
        m_decoder = makeQtDecoder(b, m_kind, limits);
        break;
    }
    m_count = m_decoder->pageCount();
    if (m_count <= 0)
        failRead(b, "the file holds no image");
}

// The decoder goes first, as it may hold pointers into the bytes. The name stays for fileName()
// and later messages. There is no decoder afterwards, so callers must leave m_next at m_count.
void ImageFileReader::closeFile() {
    // Nothing more is read: the file's bytes and the decoder's memory go
    // now, not when the reader does.
    m_decoder.reset();
    m_source->owned.reset();
    m_source->bytes.data = nullptr;
    m_source->bytes.size = 0;
}

const std::string& ImageFileReader::fileName() const {
    return m_source->bytes.name;
}

ImageFileKind ImageFileReader::kind() const {
    return m_kind;
}

int ImageFileReader::pageCount() const {
    return m_count;
}

int ImageFileReader::nextPageIndex() const {
    return m_next;
}

TIEBitmap ImageFileReader::readNextPage(TIOParamsVals& record) {
    const ImageBytes& b = m_source->bytes;
    // Also keeps a call after closeFile() from reaching the null decoder. Indexes start at 0 but
    // messages count from 1.
    if (m_next >= m_count)
        failRead(b, "the file has no page " + std::to_string(m_next + 1));
    record = TIOParamsVals();
    DecodedPage page;
    const int index = m_next;
    // Set before decoding and put right after it, so an exception from readPage() leaves the
    // reader at its end with no further bookkeeping.
    m_next = m_count; // a failed page ends the reading
    try {
        m_decoder->readPage(index, page);
    } catch (...) {
        closeFile();
        throw;
    }
    m_next = index + 1;
    // The page owns its pixels, so file and decoder can go before the record is filled. `b` stays
    // valid because Source itself remains.
    if (m_next >= m_count)
        closeFile();
    if (page.bitmap.isEmpty())
        failRead(b, "the image is empty");

    if (page.isTiff) {
        applyTiffInfo(page.tiff, record);
        if (record.HasExif && page.tiff.Orientation != 1)
            record.ExifOrientation = 1; // the pixels are upright now
    } else {
        record.DpiX = page.dpiX;
        record.DpiY = page.dpiY;
    }
    switch (page.bitmap.pixelFormat()) {
    case TIEPixelFormat::ie1g:
    case TIEPixelFormat::ie8g:
    case TIEPixelFormat::ie16g:
        // These values describe the decoded bitmap, not the file: 12-bit grey JPEG 2000 arrives as
        // ie16g and is recorded as 16 bits. A TIFF page keeps what applyTiffInfo() gave it.
        if (!page.isTiff) {
            record.BitsPerSample = page.bitmap.bitCount();
            record.SamplesPerPixel = 1;
            record.TiffPhotometric = TiffPhotometricSel::BlackIsZero;
        }
        break;
    case TIEPixelFormat::ie24RGB:
    case TIEPixelFormat::ie48RGB:
        if (!page.isTiff) {
            // Bits per channel: 48 / 3 gives 16 for ie48RGB.
            record.BitsPerSample = page.bitmap.bitCount() / 3;
            record.SamplesPerPixel = 3;
            record.TiffPhotometric = TiffPhotometricSel::Rgb;
        }
        break;
    }
    // Each axis is filled in separately, so 200 x 0 becomes 200 x 300.
    if (record.DpiX <= 0)
        record.DpiX = kDefaultImageDpi;
    if (record.DpiY <= 0)
        record.DpiY = kDefaultImageDpi;
    record.ImageIndex = 0;
    record.TiffPageNumber = 0;
    record.TiffPageCount = 0;
    // The bitmap is a member of a local, which a plain return would copy rather than move.
    return std::move(page.bitmap);
}

} // namespace leafrun
