/*
 * Turns TIFF pages into bitmaps and reads their tags and EXIF values through libtiff. OpenTiff
 * owns the handle and feeds it from a file or from memory, while a message sink counts what
 * libtiff reports, so that damage noted in a message alone still fails the page. readCurrent
 * describes the current directory in a Layout, chooses the page format and gets the pixels from
 * our own strip decoders, from libtiff's tiles, strips or rows, or from its RGBA conversion.
 * TiffFile keeps one handle open and steps along the chain of pages; reading EXIF moves the
 * handle, so it must be brought back before the next step.
 */
#include "readers/TiffReader.h"

#include "imaging/ImageOrientation.h"
#include "readers/InputFile.h"
#include "writers/codecs/CcittDecoder.h"
#include "writers/codecs/Lzw.h"

#include <tiffio.h>
#include <unistd.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace leafrun {

// The file name and the bare problem are kept beside the full text of what().
ImageReadError::ImageReadError(const std::string& fileName, const std::string& problem)
    : std::runtime_error("Cannot read \"" + fileName + "\": " + problem), m_fileName(fileName),
      m_problem(problem) {}

namespace {

// Collects libtiff's messages for one open file.
struct MessageSink {
    // Messages joined with "; ", which OpenTiff::fail adds to its own text.
    std::string errors;
    // Grows with errors and with warnings about loops. Callers note it before a libtiff call and
    // compare afterwards.
    int count = 0;
};

// Formats at once, since the argument list is valid during this call alone; a message is cut to
// 511 characters. The result reads like "module: text; module: text".
int onError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* sink = static_cast<MessageSink*>(user);
    ++sink->count;
    char buf[512];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    if (!sink->errors.empty())
        sink->errors += "; ";
    if (module && *module) {
        sink->errors += module;
        sink->errors += ": ";
    }
    sink->errors += buf;
    return 1; // handled: nothing reaches stderr
}

// Warnings are kept apart: most are harmless, but libtiff reports a loop in
// the chain of pages only as a warning.
int onWarning(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
    auto* sink = static_cast<MessageSink*>(user);
    char buf[512];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    // The message text is the one sign of a loop here, in either spelling; other warnings are
    // dropped.
    if (std::strstr(buf, "loop") || std::strstr(buf, "Loop")) {
        ++sink->count;
        if (!sink->errors.empty())
            sink->errors += "; ";
        sink->errors += buf;
    }
    return 1;
}

// A view of bytes the caller owns, with a read position. The bytes must stay in place as long as
// the handle that reads them.
struct MemorySource {
    const std::uint8_t* data;
    std::uint64_t size;
    std::uint64_t pos = 0;
};

// Gives fewer bytes at the end, as read() does. A seek may have put the position past the end, so
// that is tested before the subtraction, which would wrap otherwise.
tmsize_t memRead(thandle_t h, void* buf, tmsize_t n) {
    auto* m = static_cast<MemorySource*>(h);
    if (n <= 0 || m->pos >= m->size)
        return 0;
    const std::uint64_t take = std::min<std::uint64_t>(std::uint64_t(n), m->size - m->pos);
    std::memcpy(buf, m->data + m->pos, std::size_t(take));
    m->pos += take;
    return tmsize_t(take);
}
// Handles are opened for reading; libtiff still wants a write callback.
tmsize_t memWrite(thandle_t, void*, tmsize_t) {
    return 0;
}
// The offset is unsigned, so a step back arrives as a huge number and the addition wraps to the
// right place: SEEK_END with -8 gives size - 8. A position past the end is accepted and memRead
// then returns 0.
toff_t memSeek(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<MemorySource*>(h);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = m->pos;
    else if (whence == SEEK_END)
        base = m->size;
    m->pos = base + off;
    return m->pos;
}
// Nothing to close: the memory belongs to the caller.
int memClose(thandle_t) {
    return 0;
}
toff_t memSize(thandle_t h) {
    return static_cast<MemorySource*>(h)->size;
}
// Zero tells libtiff that there is no mapping, so it goes through the read callback.
int memMap(thandle_t, void**, toff_t*) {
    return 0;
}
void memUnmap(thandle_t, void*, toff_t) {}

// A file read through its descriptor, whose header's first-directory field
// may read `firstIfd` instead: libtiff then starts at that page without
// walking the chain to it (TIFFSetSubDirectory walks the whole chain to
// learn the page's number).
struct FileSource {
    int fd = -1;
    std::uint64_t pos = 0;
    std::uint64_t size = 0;
    bool patched = false;
    std::uint8_t firstIfd[4] = {}; // in the file's byte order
};

// Reads at its own position with pread, independent of the descriptor's offset, and repeats until
// n bytes are there, the file ends or an error comes up. What was read until then is returned as a
// short count.
tmsize_t fileRead(thandle_t h, void* buf, tmsize_t n) {
    auto* f = static_cast<FileSource*>(h);
    auto* out = static_cast<std::uint8_t*>(buf);
    std::size_t done = 0;
    while (n > 0 && done < std::size_t(n)) {
        const ssize_t got = ::pread(f->fd, out + done, std::size_t(n) - done, off_t(f->pos + done));
        // A signal interrupted the call before it read anything: try again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += std::size_t(got);
    }
    // Replaces whichever of the file's bytes 4 to 7 this read covers. A read of 8 bytes at 0 gets
    // them in out[4] to out[7]; a read that starts at 6 gets firstIfd[2] and firstIfd[3] in out[0]
    // and out[1].
    if (f->patched)
        for (std::uint64_t at = std::max<std::uint64_t>(f->pos, 4);
             at < std::min<std::uint64_t>(f->pos + done, 8); ++at)
            out[at - f->pos] = f->firstIfd[at - 4];
    f->pos += done;
    return tmsize_t(done);
}
// Works like memSeek, with the same wrapping for steps back.
toff_t fileSeek(thandle_t h, toff_t off, int whence) {
    auto* f = static_cast<FileSource*>(h);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = f->pos;
    else if (whence == SEEK_END)
        base = f->size;
    f->pos = base + off;
    return f->pos;
}
// Called by TIFFClose, which thereby owns the descriptor; the InputFile it came from must have
// released it.
int fileClose(thandle_t h) {
    return ::close(static_cast<FileSource*>(h)->fd);
}
toff_t fileSize(thandle_t h) {
    return static_cast<FileSource*>(h)->size;
}

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// An open file with its message sink; the sink must outlive the handle.
class OpenTiff {
public:
    // With `firstIfd` (a file, classic TIFF), libtiff starts at the page
    // whose directory starts there; see positioned().
    OpenTiff(const std::string& name, const MemorySource* mem, const TiffReadLimits& limits,
             std::uint64_t firstIfd = 0)
        : m_name(name) {
        // Holds the descriptor until libtiff has taken it over. When opening fails it is not
        // released and stays with this object.
        std::optional<InputFile> file;
        if (!mem) {
            file.emplace(name);
            m_size = file->size();
        } else {
            m_size = mem->size;
        }
        // Limit and handlers belong to this one handle and are set before opening, so they already
        // apply while the first directory is read.
        TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(limits.maxLibtiffAlloc));
        TIFFOpenOptionsSetErrorHandlerExtR(opts, onError, &m_sink);
        TIFFOpenOptionsSetWarningHandlerExtR(opts, onWarning, &m_sink);
        if (mem) {
            // libtiff keeps the address of the source, so it needs a copy that lives as long as
            // the handle. For the same reason an OpenTiff must stay where it was built.
            m_mem = *mem;
            // "m": no memory mapping, the callbacks above do all reading.
            m_tif.reset(TIFFClientOpenExt(name.c_str(), "rm", &m_mem, memRead, memWrite, memSeek,
                                          memClose, memSize, memMap, memUnmap, opts));
        } else if (firstIfd != 0 && firstIfd <= 0xFFFFFFFFu && classicHeader(*file, firstIfd)) {
            // Taken for classic TIFF with an offset that fits the header's four-byte field. Other
            // files are opened at their first page, and positioned() then tells the caller to move
            // to the wanted one.
            m_file.fd = file->fd();
            m_file.size = m_size;
            m_file.patched = true;
            m_tif.reset(TIFFClientOpenExt(name.c_str(), "rm", &m_file, fileRead, memWrite, fileSeek,
                                          fileClose, fileSize, memMap, memUnmap, opts));
            if (m_tif)
                file->release(); // closed by TIFFClose
            m_positioned = m_tif != nullptr;
        } else {
            // "m": read() rather than a mapping, whose resident pages would
            // make memory grow with the size of the file (and whose pages
            // fault when another program cuts the file down).
            m_tif.reset(TIFFFdOpenExt(file->fd(), name.c_str(), "rm", opts));
            if (m_tif)
                file->release(); // closed by TIFFClose
        }
        // libtiff has copied the options into the handle by now, so they can go whether or not it
        // opened.
        TIFFOpenOptionsFree(opts);
        if (!m_tif)
            fail("not a readable TIFF file");
    }

    TIFF* get() const { return m_tif.get(); }
    // Whether libtiff started at the directory `firstIfd`.
    bool positioned() const { return m_positioned; }

    // Throws with libtiff's collected messages in brackets after our own text, as in "not a
    // readable TIFF file (module: text)".
    [[noreturn]] void fail(const std::string& what) const {
        std::string text = what;
        if (!m_sink.errors.empty())
            text += " (" + m_sink.errors + ")";
        throw ImageReadError(m_name, text);
    }
    // Errors reported so far; libtiff reports some damage only as a message
    // while its call still succeeds, so reads compare against a mark.
    int errorCount() const { return m_sink.count; }
    // Bytes in the file when it was opened.
    std::uint64_t size() const { return m_size; }

private:
    // A little- or big-endian classic header: `firstIfd` is stored for the
    // reads of its first-directory field.
    bool classicHeader(const InputFile& file, std::uint64_t firstIfd) {
        // Read with pread, which leaves the descriptor's offset alone for the ordinary way of
        // opening if this returns false.
        std::uint8_t head[4];
        if (::pread(file.fd(), head, 4, 0) != 4)
            return false;
        // "II" or "MM" gives the byte order, and 42 in that order marks classic TIFF. BigTIFF has
        // 43 there and is turned down, as its first-directory field lies elsewhere and is wider.
        const bool little = head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0;
        const bool big = head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42;
        if (!little && !big)
            return false;
        // Stores the offset in the file's byte order: 0x00012345 becomes 45 23 01 00 in a
        // little-endian file and 00 01 23 45 in a big-endian one.
        for (int i = 0; i < 4; ++i)
            m_file.firstIfd[little ? i : 3 - i] = std::uint8_t(firstIfd >> (8 * i));
        return true;
    }

    std::string m_name;
    // Taken at opening; readOwnStrips checks strip positions against it.
    std::uint64_t m_size = 0;
    FileSource m_file;
    bool m_positioned = false;
    MessageSink m_sink;
    MemorySource m_mem{nullptr, 0, 0};
    // Declared last and so destroyed first: TIFFClose still calls into the sources and may report
    // to the sink above.
    TiffPtr m_tif;
};

// Walks the whole chain, which takes a read per page, and leaves libtiff on the directory it was
// on. TiffFile counts on that when it reads its first page right after counting.
int countPages(const OpenTiff& t) {
    // libtiff stops at a loop in the chain and says so; a file whose chain
    // loops or leaves the file is damaged, not merely short of pages.
    const int mark = t.errorCount();
    const tdir_t n = TIFFNumberOfDirectories(t.get());
    if (t.errorCount() != mark)
        t.fail("the chain of pages is damaged");
    if (n == 0)
        t.fail("the file holds no image");
    return int(n);
}

// Copies the text, because libtiff's pointer is good only until another directory is read. A
// missing tag gives an empty string.
std::string textField(TIFF* tif, ttag_t tag) {
    const char* s = nullptr;
    if (TIFFGetField(tif, tag, &s) && s)
        return s;
    return {};
}

// Whole dots per inch, or -1 for a value that cannot be used. The negated test also catches NaN.
// For 118.11 per centimetre the result is 118.11 * 2.54 = 299.9994, rounded to 300.
int roundDpi(float v, uint16_t unit) {
    if (!(v > 0) || !std::isfinite(v))
        return -1;
    double d = v;
    if (unit == RESUNIT_CENTIMETER)
        d *= 2.54;
    // Keeps absurd values out and the rounded result within int.
    if (d > 1e6)
        return -1;
    return int(std::lround(d));
}

// A tag's values read the way libtiff's field table says it hands them
// back: by value or through a pointer, with or without a count, in the
// field's own C type. Reading a tag with any other type corrupts the stack
// or dereferences a value as a pointer.
struct FieldValues {
    // Numbers of whatever type, as double; integers beyond 2^53 lose their last digits.
    std::vector<double> numbers;
    std::string bytes; // ASCII and UNDEFINED data
    // Tells data in `bytes` from data in `numbers`, so an empty text differs from a missing tag.
    bool isText = false;
};

// Copies each value out with memcpy, so p needs no alignment for T.
template <typename T> void appendNumbers(FieldValues& out, const void* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        T v;
        std::memcpy(&v, static_cast<const std::uint8_t*>(p) + i * sizeof(T), sizeof(T));
        out.numbers.push_back(double(v));
    }
}

// `size` is the size of a value in memory as libtiff hands it over, not in the file: a rational
// takes 8 bytes in the file but arrives as a float or a double. The type then decides between
// real, signed and unsigned.
void appendArray(FieldValues& out, TIFFDataType type, int size, const void* p, std::size_t n) {
    const bool real = type == TIFF_RATIONAL || type == TIFF_SRATIONAL || type == TIFF_FLOAT ||
                      type == TIFF_DOUBLE;
    const bool sign =
        type == TIFF_SBYTE || type == TIFF_SSHORT || type == TIFF_SLONG || type == TIFF_SLONG8;
    if (type == TIFF_ASCII || type == TIFF_UNDEFINED) {
        out.isText = true;
        out.bytes.assign(static_cast<const char*>(p), n);
        return;
    }
    switch (size) {
    case 1:
        return sign ? appendNumbers<std::int8_t>(out, p, n)
                    : appendNumbers<std::uint8_t>(out, p, n);
    case 2:
        return sign ? appendNumbers<std::int16_t>(out, p, n)
                    : appendNumbers<std::uint16_t>(out, p, n);
    case 4:
        if (real)
            return appendNumbers<float>(out, p, n);
        return sign ? appendNumbers<std::int32_t>(out, p, n)
                    : appendNumbers<std::uint32_t>(out, p, n);
    case 8:
        if (real)
            return appendNumbers<double>(out, p, n);
        return sign ? appendNumbers<std::int64_t>(out, p, n)
                    : appendNumbers<std::uint64_t>(out, p, n);
    // An unexpected size adds nothing, and the caller sees the tag as missing.
    default:
        return;
    }
}

// Asks libtiff's field table how the tag is returned and calls TIFFGetField accordingly. A tag
// that is unknown, absent or of an unsupported form gives an empty result, not an error.
FieldValues fieldValues(TIFF* tif, ttag_t tag) {
    FieldValues out;
    const TIFFField* f = TIFFFieldWithTag(tif, tag);
    if (!f)
        return out;
    const TIFFDataType type = TIFFFieldDataType(f);
    const int size = TIFFFieldSetGetSize(f);
    if (TIFFFieldPassCount(f)) {
        const void* p = nullptr;
        std::size_t n = 0;
        // libtiff writes the count through a pointer, so the variable must have exactly the width
        // it uses: 32 bits for some fields, 16 for others.
        if (TIFFFieldSetGetCountSize(f) == 4) {
            std::uint32_t count = 0;
            if (!TIFFGetField(tif, tag, &count, &p))
                return out;
            n = count;
        } else {
            std::uint16_t count = 0;
            if (!TIFFGetField(tif, tag, &count, &p))
                return out;
            n = count;
        }
        if (p && n > 0)
            appendArray(out, type, size, p, n);
        return out;
    }
    const int readCount = TIFFFieldReadCount(f);
    // These fields come back as a pointer without a count. Text ends at its NUL and a fixed count
    // is in the table; for the variable forms no length is known here, so they stay empty.
    if (type == TIFF_ASCII || readCount > 1 || readCount == TIFF_VARIABLE2 ||
        readCount == TIFF_VARIABLE || readCount == TIFF_SPP) {
        const void* p = nullptr;
        if (!TIFFGetField(tif, tag, &p) || !p)
            return out;
        if (type == TIFF_ASCII) {
            out.isText = true;
            out.bytes = static_cast<const char*>(p);
        } else if (readCount > 1) {
            appendArray(out, type, size, p, std::size_t(readCount));
        }
        return out;
    }
    // One value, handed back by value in a variable of the field's size.
    alignas(8) std::uint8_t value[8] = {};
    // libtiff writes `size` bytes into the buffer, so a larger value must be refused before the
    // call.
    if (size < 1 || size > 8 || !TIFFGetField(tif, tag, value))
        return out;
    // A single UNDEFINED byte is kept as a number, where appendArray would make it text; that is
    // how `num` in readExif finds it.
    if (type == TIFF_UNDEFINED)
        out.numbers.push_back(value[0]);
    else
        appendArray(out, type, size, value, 1);
    return out;
}

// Converting a double outside the range of int is undefined, so it is clamped first: 4294967295
// becomes 2147483647. NaN, the one value unequal to itself, becomes 0.
int clampedInt(double v) {
    if (!(v == v))
        return 0;
    return int(std::clamp(v, -2147483648.0, 2147483647.0));
}

// Fills info.Exif from the page's own directory and then from the EXIF directory it points to. The
// order matters: TIFFReadEXIFDirectory makes the EXIF directory current, after which the page's
// tags are out of reach. ImageDescription must already be in `info`.
void readExif(TIFF* tif, TiffPageInfo& info) {
    toff_t exifOffset = 0;
    TiffExifValues& e = info.Exif;
    e.ImageDescription = info.ImageDescription;
    e.Make = textField(tif, TIFFTAG_MAKE);
    e.Model = textField(tif, TIFFTAG_MODEL);
    e.DateTime = textField(tif, TIFFTAG_DATETIME);
    e.Copyright = textField(tif, TIFFTAG_COPYRIGHT);
    e.Software = textField(tif, TIFFTAG_SOFTWARE);
    uint16_t u16 = 0;
    if (TIFFGetField(tif, TIFFTAG_ORIENTATION, &u16))
        e.Orientation = u16;
    float* fl = nullptr;
    // libtiff returns a pointer to its own array: two values here and six for each of the next two
    // tags.
    if (TIFFGetField(tif, TIFFTAG_WHITEPOINT, &fl) && fl)
        std::copy(fl, fl + 2, e.WhitePoint);
    if (TIFFGetField(tif, TIFFTAG_PRIMARYCHROMATICITIES, &fl) && fl)
        std::copy(fl, fl + 6, e.PrimaryChromaticities);
    if (TIFFGetField(tif, TIFFTAG_REFERENCEBLACKWHITE, &fl) && fl)
        std::copy(fl, fl + 6, e.ReferenceBlackWhite);
    // Pages without EXIF end here with HasExif unset and libtiff still on the page's directory.
    if (TIFFGetField(tif, TIFFTAG_EXIFIFD, &exifOffset) == 0 || exifOffset == 0)
        return;
    if (!TIFFReadEXIFDirectory(tif, exifOffset))
        return; // unreadable EXIF is not worth failing the page for
    // TiffFile::readNext takes this as the sign to bring libtiff back to the page.
    info.HasExif = true;
    // The first value counts; a missing tag leaves the field at its default.
    auto dbl = [&](ttag_t tag, double& out) {
        const FieldValues v = fieldValues(tif, tag);
        if (!v.numbers.empty())
            out = v.numbers[0];
    };
    auto num = [&](ttag_t tag, int& out) {
        const FieldValues v = fieldValues(tif, tag);
        if (!v.numbers.empty())
            out = clampedInt(v.numbers[0]);
    };
    // Cut at the first NUL, since counted text can carry its terminator or padding.
    auto text = [&](ttag_t tag, std::string& out) {
        const FieldValues v = fieldValues(tif, tag);
        if (v.isText)
            out = v.bytes.substr(0, v.bytes.find('\0'));
    };
    // Keeps NULs, because these fields are raw data. Values that came as numbers are turned back
    // into bytes, and a missing tag empties the field.
    auto bytes = [&](ttag_t tag, std::string& out) {
        const FieldValues v = fieldValues(tif, tag);
        if (v.isText) {
            out = v.bytes;
        } else {
            out.clear();
            for (double d : v.numbers)
                out += char(std::uint8_t(clampedInt(d)));
        }
    };
    dbl(EXIFTAG_EXPOSURETIME, e.ExposureTime);
    dbl(EXIFTAG_FNUMBER, e.FNumber);
    num(EXIFTAG_EXPOSUREPROGRAM, e.ExposureProgram);
    {
        // The tag may hold a list; the first two values are kept.
        const FieldValues iso = fieldValues(tif, EXIFTAG_ISOSPEEDRATINGS);
        for (std::size_t i = 0; i < std::min<std::size_t>(iso.numbers.size(), 2); ++i)
            e.ISOSpeedRatings[i] = clampedInt(iso.numbers[i]);
    }
    bytes(EXIFTAG_EXIFVERSION, e.ExifVersion);
    text(EXIFTAG_DATETIMEORIGINAL, e.DateTimeOriginal);
    text(EXIFTAG_DATETIMEDIGITIZED, e.DateTimeDigitized);
    dbl(EXIFTAG_COMPRESSEDBITSPERPIXEL, e.CompressedBitsPerPixel);
    dbl(EXIFTAG_SHUTTERSPEEDVALUE, e.ShutterSpeedValue);
    dbl(EXIFTAG_APERTUREVALUE, e.ApertureValue);
    dbl(EXIFTAG_BRIGHTNESSVALUE, e.BrightnessValue);
    dbl(EXIFTAG_EXPOSUREBIASVALUE, e.ExposureBiasValue);
    dbl(EXIFTAG_MAXAPERTUREVALUE, e.MaxApertureValue);
    dbl(EXIFTAG_SUBJECTDISTANCE, e.SubjectDistance);
    num(EXIFTAG_METERINGMODE, e.MeteringMode);
    num(EXIFTAG_LIGHTSOURCE, e.LightSource);
    num(EXIFTAG_FLASH, e.Flash);
    dbl(EXIFTAG_FOCALLENGTH, e.FocalLength);
    text(EXIFTAG_SUBSECTIME, e.SubsecTime);
    text(EXIFTAG_SUBSECTIMEORIGINAL, e.SubsecTimeOriginal);
    text(EXIFTAG_SUBSECTIMEDIGITIZED, e.SubsecTimeDigitized);
    bytes(EXIFTAG_FLASHPIXVERSION, e.FlashPixVersion);
    num(EXIFTAG_COLORSPACE, e.ColorSpace);
    num(EXIFTAG_PIXELXDIMENSION, e.PixelXDimension);
    num(EXIFTAG_PIXELYDIMENSION, e.PixelYDimension);
    text(EXIFTAG_RELATEDSOUNDFILE, e.RelatedSoundFile);
    dbl(EXIFTAG_FOCALPLANEXRESOLUTION, e.FocalPlaneXResolution);
    dbl(EXIFTAG_FOCALPLANEYRESOLUTION, e.FocalPlaneYResolution);
    num(EXIFTAG_FOCALPLANERESOLUTIONUNIT, e.FocalPlaneResolutionUnit);
    dbl(EXIFTAG_EXPOSUREINDEX, e.ExposureIndex);
    num(EXIFTAG_SENSINGMETHOD, e.SensingMethod);
    // One UNDEFINED byte each; libtiff's field table says how it hands them back.
    num(EXIFTAG_FILESOURCE, e.FileSource);
    num(EXIFTAG_SCENETYPE, e.SceneType);
    bytes(EXIFTAG_USERCOMMENT, e.UserComment);
}

// Reads one sample of `bits` (1, 2, 4, 8 or 16) at sample index i of a row.
inline unsigned sampleAt(const std::uint8_t* row, std::size_t i, int bits) {
    switch (bits) {
    case 8:
        return row[i];
    case 16: {
        // libtiff has already put 16-bit samples into the host's byte order; memcpy copes with odd
        // addresses.
        std::uint16_t v;
        std::memcpy(&v, row + 2 * i, 2);
        return v;
    }
    default: {
        // Small samples are packed from the high bit down: sample 3 of 2 bits starts at bit 6, so
        // byte 0 is shifted by 8 - 2 - 6 = 0 and masked with 3.
        const std::size_t bit = i * std::size_t(bits);
        return unsigned(row[bit >> 3] >> (8 - bits - int(bit & 7))) & ((1u << bits) - 1u);
    }
    }
}

// What convertRow needs to know about the stored rows, filled in by readCurrent. `spp` counts
// extra samples too, so it is also the step from one pixel to the next.
struct Layout {
    std::uint32_t width, height;
    int bits, spp, photometric;
    // These maps belong to libtiff and last as long as the page's directory is current.
    const uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    bool map16 = true;          // colormap holds 16-bit values
    int alpha = -1;             // sample of a pixel that is alpha, -1 without
    bool premultiplied = false; // associated alpha: colour already multiplied by it
    bool cmyk = false;          // four inks, 8 or 16 bits
};

// A sample (0..max) laid over white paper by its alpha. An associated
// (premultiplied) sample holds its share of colour already, so only the
// paper's share is added.
inline unsigned overWhite(unsigned c, unsigned a, unsigned max, bool premultiplied) {
    // For c = 64 and a = 128 of 255 the paper adds 127, which gives 191. The cap catches colour
    // larger than its alpha, which a damaged or careless file can hold.
    if (premultiplied)
        return std::min(c + (max - a), max);
    // Calculated in 64 bits and rounded to the nearest value.
    return unsigned((std::uint64_t(c) * a + std::uint64_t(max) * (max - a) + max / 2) / max);
}

// The hot loop of colour pages: red and blue trade places.
void rgbToBgrPlain(const std::uint8_t* s, std::uint8_t* d, std::size_t from, std::size_t w) {
    // `from` lets the vector version leave its last pixels to this loop. The rows must not
    // overlap, as a source byte would be overwritten before it is read.
    for (std::size_t x = from; x < w; ++x) {
        d[3 * x] = s[3 * x + 2];
        d[3 * x + 1] = s[3 * x + 1];
        d[3 * x + 2] = s[3 * x];
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// Four pixels a step with a byte shuffle; each 16-byte store runs 4 bytes
// ahead into what the next step writes, so the last steps are left to the
// plain loop.
__attribute__((target("ssse3"))) void rgbToBgrSsse3(const std::uint8_t* s, std::uint8_t* d,
                                                    std::size_t w) {
    // The first twelve entries swap red and blue of four pixels; the last four copy bytes of the
    // next pixels, which the following step or the plain loop overwrites.
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 12, 13, 14, 15);
    std::size_t x = 0;
    // Load and store touch 16 bytes from 3 * x on, so six pixels (18 bytes) must remain; five
    // would be one byte short. For w = 10 the steps start at 0 and 4, and two pixels are left
    // over.
    for (; x + 6 <= w; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 3 * x), _mm_shuffle_epi8(v, order));
    }
    rgbToBgrPlain(s, d, x, w);
}

// The processor is asked once per process. The target attribute confines SSSE3 code to the one
// function, so the program still starts on processors without it.
void rgbToBgr(const std::uint8_t* s, std::uint8_t* d, std::size_t w) {
    static const bool shuffle = __builtin_cpu_supports("ssse3");
    if (shuffle)
        rgbToBgrSsse3(s, d, w);
    else
        rgbToBgrPlain(s, d, 0, w);
}
#else
// The same entry for other processors and compilers.
void rgbToBgr(const std::uint8_t* s, std::uint8_t* d, std::size_t w) {
    rgbToBgrPlain(s, d, 0, w);
}
#endif

// A grey sample (0..max, as stored) with its alpha as the page's grey. With
// white stored as 0, a premultiplied sample is the ink left on the paper.
inline unsigned greyOverWhite(unsigned v, unsigned a, unsigned max, bool whiteIsZero,
                              const Layout& l) {
    // Without alpha the sample is used as it is, or inverted where 0 means white.
    if (l.alpha < 0)
        return whiteIsZero ? max - v : v;
    // Premultiplied ink is already weakened by its alpha, so it is simply taken off the paper: v =
    // 100 of 255 leaves 155. Plain ink is first turned into brightness and then blended.
    if (whiteIsZero)
        return l.premultiplied ? max - std::min(v, max) : overWhite(max - v, a, max, false);
    return overWhite(v, a, max, l.premultiplied);
}

// A pixel of four inks (0..max) and its alpha as R, G, B over white paper.
// Premultiplied inks are divided by their alpha first.
inline void cmykOverWhite(const unsigned ink[4], unsigned a, unsigned max, bool premultiplied,
                          unsigned rgb[3]) {
    // A fully transparent pixel shows bare paper. Leaving here also keeps zero out of the division
    // below.
    if (a == 0) {
        rgb[0] = rgb[1] = rgb[2] = max;
        return;
    }
    unsigned v[4];
    // Undoes the multiplication with rounding: ink 64 at alpha 128 gives (64 * 255 + 64) / 128 =
    // 128. Capped, because ink above its alpha would exceed the range.
    for (int k = 0; k < 4; ++k)
        v[k] =
            premultiplied && a < max
                ? unsigned(std::min<std::uint64_t>((std::uint64_t(ink[k]) * max + a / 2) / a, max))
                : std::min(ink[k], max);
    for (int k = 0; k < 3; ++k) {
        // Each colour is what its ink and black let through together: ink 55 and black 127 give
        // (200 * 128 + 127) / 255 = 100.
        const unsigned c = unsigned((std::uint64_t(max - v[k]) * (max - v[3]) + max / 2) / max);
        rgb[k] = overWhite(c, a, max, false);
    }
}

// Turns one stored row into the page's format. `raw` holds the samples of a pixel side by side, so
// planes stored apart cannot come through here. The page format was chosen by readCurrent from the
// same Layout, and each case relies on that pairing.
void convertRow(const Layout& l, const std::uint8_t* raw, TIEBitmap& bmp, int y) {
    std::uint8_t* d = bmp.scanline(y);
    const std::uint32_t w = l.width;
    const bool whiteIsZero = l.photometric == PHOTOMETRIC_MINISWHITE;
    switch (bmp.pixelFormat()) {
    case TIEPixelFormat::ie1g:
        if (l.spp == 1) {
            // Whole bytes at a time; inverting also turns the unused bits of the last byte into
            // ones.
            const std::size_t n = (w + 7) / 8;
            for (std::size_t i = 0; i < n; ++i)
                d[i] = whiteIsZero ? std::uint8_t(~raw[i]) : raw[i];
        } else {
            // With extra samples the first bit of each pixel counts. A set bit is white on the
            // page, so 1 sets it where 0 is black and 0 sets it where 0 is white.
            std::memset(d, 0, (w + 7) / 8);
            for (std::uint32_t x = 0; x < w; ++x) {
                const bool one = sampleAt(raw, std::size_t(x) * std::size_t(l.spp), 1) != 0;
                if (one != whiteIsZero)
                    d[x >> 3] = std::uint8_t(d[x >> 3] | (0x80 >> (x & 7)));
            }
        }
        return;
    case TIEPixelFormat::ie8g: {
        // The common case of plain 8-bit grey skips the work per sample.
        if (l.bits == 8 && l.spp == 1) {
            if (!whiteIsZero)
                std::memcpy(d, raw, w);
            else
                for (std::uint32_t x = 0; x < w; ++x)
                    d[x] = std::uint8_t(255 - raw[x]);
            return;
        }
        // Spreads small samples over 0 to 255: 5 of 15 gives 5 * 255 / 15 = 85, and 2 of 3 gives
        // 170. No rounding is needed, as 255 divides evenly by 3, 15 and 255.
        const unsigned maxv = (1u << l.bits) - 1u;
        for (std::uint32_t x = 0; x < w; ++x) {
            const unsigned v =
                sampleAt(raw, std::size_t(x) * std::size_t(l.spp), l.bits) * 255u / maxv;
            // Alpha is stretched like the sample, so both share one scale; a page without alpha
            // counts as opaque.
            const unsigned a =
                l.alpha < 0
                    ? 255u
                    : sampleAt(raw, std::size_t(x) * std::size_t(l.spp) + std::size_t(l.alpha),
                               l.bits) *
                          255u / maxv;
            d[x] = std::uint8_t(greyOverWhite(v, a, 255, whiteIsZero, l));
        }
        return;
    }
    case TIEPixelFormat::ie16g:
        for (std::uint32_t x = 0; x < w; ++x) {
            const unsigned v = sampleAt(raw, std::size_t(x) * std::size_t(l.spp), 16);
            const unsigned a =
                l.alpha < 0
                    ? 65535u
                    : sampleAt(raw, std::size_t(x) * std::size_t(l.spp) + std::size_t(l.alpha), 16);
            const std::uint16_t g = std::uint16_t(greyOverWhite(v, a, 65535, whiteIsZero, l));
            // Written in the host's byte order through memcpy, since the row is addressed as
            // bytes.
            std::memcpy(d + 2 * x, &g, 2);
        }
        return;
    case TIEPixelFormat::ie24RGB:
        if (l.cmyk) {
            for (std::uint32_t x = 0; x < w; ++x) {
                const std::uint8_t* s = raw + std::size_t(x) * std::size_t(l.spp);
                const unsigned ink[4] = {s[0], s[1], s[2], s[3]};
                unsigned rgb[3];
                cmykOverWhite(ink, l.alpha < 0 ? 255u : s[l.alpha], 255, l.premultiplied, rgb);
                // k runs over red, green, blue, and 2 - k puts them down as blue, green, red.
                for (std::uint32_t k = 0; k < 3; ++k)
                    d[3 * x + 2 - k] = std::uint8_t(rgb[k]);
            }
        } else if (l.photometric == PHOTOMETRIC_PALETTE) {
            // 16-bit colour maps keep their high byte; maps found to hold 8-bit values are used as
            // they are.
            const int shift = l.map16 ? 8 : 0;
            for (std::uint32_t x = 0; x < w; ++x) {
                // An index of l.bits bits is below 2^bits, the number of entries in each map.
                // Palette pages have one sample a pixel, so x is the sample index.
                const unsigned i = sampleAt(raw, x, l.bits);
                d[3 * x] = std::uint8_t(l.blue[i] >> shift);
                d[3 * x + 1] = std::uint8_t(l.green[i] >> shift);
                d[3 * x + 2] = std::uint8_t(l.red[i] >> shift);
            }
        } else if (l.spp == 3) {
            // Three samples leave no room for alpha, so the fast swap applies.
            rgbToBgr(raw, d, w);
        } else if (l.alpha >= 0) {
            for (std::uint32_t x = 0; x < w; ++x) {
                const std::uint8_t* s = raw + std::size_t(x) * std::size_t(l.spp);
                const unsigned a = s[l.alpha];
                for (std::uint32_t k = 0; k < 3; ++k)
                    d[3 * x + 2 - k] = std::uint8_t(overWhite(s[k], a, 255, l.premultiplied));
            }
        } else {
            // More than three samples but no alpha: the extra ones are skipped.
            for (std::uint32_t x = 0; x < w; ++x) {
                const std::uint8_t* s = raw + std::size_t(x) * std::size_t(l.spp);
                d[3 * x] = s[2];
                d[3 * x + 1] = s[1];
                d[3 * x + 2] = s[0];
            }
        }
        return;
    case TIEPixelFormat::ie48RGB:
        for (std::uint32_t x = 0; x < w; ++x) {
            if (l.cmyk) {
                std::uint16_t s[4], a = 65535;
                // The four inks of 16 bits lie first in the pixel; alpha is looked up by its own
                // index because other extra samples may precede it.
                std::memcpy(s, raw + std::size_t(x) * std::size_t(l.spp) * 2, 8);
                if (l.alpha >= 0)
                    std::memcpy(
                        &a, raw + (std::size_t(x) * std::size_t(l.spp) + std::size_t(l.alpha)) * 2,
                        2);
                const unsigned ink[4] = {s[0], s[1], s[2], s[3]};
                unsigned rgb[3];
                cmykOverWhite(ink, a, 65535, l.premultiplied, rgb);
                const std::uint16_t c[3] = {std::uint16_t(rgb[0]), std::uint16_t(rgb[1]),
                                            std::uint16_t(rgb[2])};
                std::memcpy(d + 6 * x, c, 6);
                continue;
            }
            if (l.alpha < 0) {
                // 48-bit pages keep the stored order red, green, blue, so the first six bytes are
                // copied as they are.
                std::memcpy(d + 6 * x, raw + std::size_t(x) * std::size_t(l.spp) * 2, 6);
                continue;
            }
            const std::uint8_t* p = raw + std::size_t(x) * std::size_t(l.spp) * 2;
            std::uint16_t c[3], a;
            std::memcpy(c, p, 6);
            std::memcpy(&a, p + 2 * std::size_t(l.alpha), 2);
            for (std::uint16_t& v : c)
                v = std::uint16_t(overWhite(v, a, 65535, l.premultiplied));
            std::memcpy(d + 6 * x, c, 6);
        }
        return;
    }
}

// Rows per strip when an uncompressed page can be read a strip at a time
// into a buffer of modest size; 0 when it is read row by row.
std::uint32_t directStripRows(TIFF* tif, uint16_t compression, tmsize_t lineSize,
                              std::uint32_t height) {
    // Above 4 MiB a strip is not worth a buffer, and the page is read row by row.
    constexpr std::uint64_t kMaxStripBuffer = 4u << 20;
    std::uint32_t rows = 0;
    if (compression != COMPRESSION_NONE || TIFFIsTiled(tif) ||
        !TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows) || rows == 0)
        return 0;
    // A page stored as one strip often has a huge rows-per-strip value, so it is cut to the page's
    // height before being used as a size.
    rows = std::min(rows, height);
    // libtiff's own strip size must match rows times row size, or the rows could not be found by
    // simple steps through the buffer.
    if (std::uint64_t(lineSize) * rows > kMaxStripBuffer ||
        TIFFVStripSize(tif, rows) != tmsize_t(std::uint64_t(lineSize) * rows))
        return 0;
    return rows;
}

// Reads the layouts convertRow does not handle by letting libtiff convert the page to 8-bit RGBA.
// This holds the whole page at 4 bytes a pixel beside the bitmap, so that size is checked before
// allocating.
TIEBitmap readRgbaFallback(const OpenTiff& t, const Layout& l, const TiffReadLimits& limits) {
    TIFF* tif = t.get();
    const int mark = t.errorCount();
    char emsg[1024] = "";
    if (!TIFFRGBAImageOK(tif, emsg))
        t.fail(std::string("unsupported image layout: ") + emsg);
    if (std::uint64_t(l.width) * l.height * 4 > limits.maxBitmapBytes)
        t.fail("image of " + std::to_string(l.width) + " x " + std::to_string(l.height) +
               " pixels is too large");
    TIEBitmap bmp(int(l.width), int(l.height), TIEPixelFormat::ie24RGB);
    std::vector<std::uint32_t> rgba(std::size_t(l.width) * l.height);
    // Asked for in the file's own orientation, libtiff flips nothing; the
    // caller turns every page the same way afterwards.
    uint16_t stored = ORIENTATION_TOPLEFT;
    if (!TIFFGetField(tif, TIFFTAG_ORIENTATION, &stored) || stored < 1 || stored > 8)
        stored = ORIENTATION_TOPLEFT;
    // The final 0 lets libtiff carry on after an error, and it may then still return success; the
    // error count makes such a page fail.
    if (!TIFFReadRGBAImageOriented(tif, l.width, l.height, rgba.data(), stored, 0) ||
        t.errorCount() != mark)
        t.fail("the image data cannot be decoded");
    for (std::uint32_t y = 0; y < l.height; ++y) {
        std::uint8_t* d = bmp.scanline(int(y));
        const std::uint32_t* s = &rgba[std::size_t(y) * l.width];
        // libtiff hands alpha over associated (premultiplied), 255 without.
        for (std::uint32_t x = 0; x < l.width; ++x) {
            // With alpha 255 nothing is added, so pages without alpha pass through unchanged.
            const unsigned a = TIFFGetA(s[x]);
            d[3 * x] = std::uint8_t(overWhite(TIFFGetB(s[x]), a, 255, true));
            d[3 * x + 1] = std::uint8_t(overWhite(TIFFGetG(s[x]), a, 255, true));
            d[3 * x + 2] = std::uint8_t(overWhite(TIFFGetR(s[x]), a, 255, true));
        }
    }
    return bmp;
}

// Strips our own decoders read: the forms our TIFF writer produces (and
// the same forms from other writers), told from the tags alone. Tiles,
// separate planes, bits stored in reverse order, CCITT's uncompressed mode,
// predictors other than horizontal differencing of 8- or 16-bit samples and
// every other compression are left to libtiff.
struct OwnStrips {
    // Decides between the two decoders: `predictor` matters for LZW, `scheme` for CCITT.
    bool lzw = false;
    CcittScheme scheme = CcittScheme::Group4;
    bool predictor = false;
    // Between 1 and the page's height once ownStripCodec has accepted the page.
    std::uint32_t rowsPerStrip = 0;
};

// Returns nothing whenever a tag falls outside what our decoders read, which sends the page to
// libtiff. This looks at tags alone; old-style LZW shows up later, in readOwnStrips.
std::optional<OwnStrips> ownStripCodec(TIFF* tif, const Layout& l, uint16_t compression,
                                       uint16_t planar, TIEPixelFormat format, tmsize_t lineSize,
                                       const TiffReadLimits& limits) {
    if (limits.libtiffDecodesAll || TIFFIsTiled(tif) ||
        (planar != PLANARCONFIG_CONTIG && l.spp != 1))
        return std::nullopt;
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
    OwnStrips own;
    if (fillOrder != FILLORDER_MSB2LSB ||
        !TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &own.rowsPerStrip) ||
        own.rowsPerStrip == 0)
        return std::nullopt;
    // Besides bounding the buffers, the cut keeps `y += rowsPerStrip` in readOwnStrips within 32
    // bits: the height is below 2^31, so the sum stays below 2^32.
    own.rowsPerStrip = std::min(own.rowsPerStrip, l.height);
    switch (compression) {
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: {
        // The CCITT decoder writes straight into the bitmap, so the page must be plain bilevel
        // with one sample.
        if (format != TIEPixelFormat::ie1g || l.spp != 1 || l.bits != 1 ||
            (l.photometric != PHOTOMETRIC_MINISWHITE && l.photometric != PHOTOMETRIC_MINISBLACK))
            return std::nullopt;
        uint32_t options = 0;
        if (compression == COMPRESSION_CCITTRLE) {
            own.scheme = CcittScheme::ModifiedHuffman;
        } else if (compression == COMPRESSION_CCITTFAX3) {
            // Fill bits before end-of-line codes need nothing of the decoder.
            TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &options);
            // Two-dimensional coding and fill bits are handled; a further option bit, such as the
            // one for uncompressed mode, leaves the page to libtiff.
            if (options & ~uint32_t(GROUP3OPT_2DENCODING | GROUP3OPT_FILLBITS))
                return std::nullopt;
            own.scheme = (options & GROUP3OPT_2DENCODING) ? CcittScheme::Group3TwoD
                                                          : CcittScheme::Group3OneD;
        } else {
            TIFFGetField(tif, TIFFTAG_GROUP4OPTIONS, &options);
            if (options != 0)
                return std::nullopt;
            own.scheme = CcittScheme::Group4;
        }
        return own;
    }
    case COMPRESSION_LZW: {
        uint16_t predictor = PREDICTOR_NONE;
        TIFFGetFieldDefaulted(tif, TIFFTAG_PREDICTOR, &predictor);
        // Differencing at other depths fails this test and then the next one, so it goes to
        // libtiff as well.
        if (predictor == PREDICTOR_HORIZONTAL && (l.bits == 8 || l.bits == 16))
            own.predictor = true;
        else if (predictor != PREDICTOR_NONE)
            return std::nullopt;
        // A strip is decoded whole; libtiff reads a huge one row by row.
        if (std::uint64_t(lineSize) * own.rowsPerStrip > limits.maxLibtiffAlloc)
            return std::nullopt;
        own.lzw = true;
        return own;
    }
    default:
        return std::nullopt;
    }
}

// Decodes the strips of page `page` (0-based) with our own decoders into
// `bmp`. Returns false for LZW of the old kind (codes least significant bit
// first), which libtiff tells from a strip's first two bytes and reads
// itself; the caller then reads every row again through libtiff.
bool readOwnStrips(const OpenTiff& t, int page, const Layout& l, const OwnStrips& own,
                   tmsize_t lineSize, const TiffReadLimits& limits, TIEBitmap& bmp) {
    TIFF* tif = t.get();
    // An error reported after this point fails the page even when the call itself succeeds.
    const int mark = t.errorCount();
    const std::string pageText = "page " + std::to_string(page + 1);
    const std::uint32_t strips = TIFFNumberOfStrips(tif);
    const bool bigEndian = TIFFIsBigEndian(tif) != 0;
    // Both buffers are reused from strip to strip, so they grow to the largest one and no further.
    std::vector<std::uint8_t> raw;
    std::vector<std::uint8_t> rows; // LZW: the strip's rows as stored
    for (std::uint32_t y = 0; y < l.height; y += own.rowsPerStrip) {
        // The last strip may hold fewer rows: height 100 with 32 rows a strip ends with 4.
        const std::uint32_t n = std::min(own.rowsPerStrip, l.height - y);
        const auto where = [&] {
            return pageText + ", rows " + std::to_string(y + 1) + " to " + std::to_string(y + n);
        };
        // One strip covers all samples of its rows here, so the row alone gives its number.
        const std::uint32_t strip = y / own.rowsPerStrip;
        if (strip >= strips)
            t.fail(where() + ": the page has no strip for them");
        const std::uint64_t offset = TIFFGetStrileOffset(tif, strip);
        const std::uint64_t count = TIFFGetStrileByteCount(tif, strip);
        // The offset is compared first so that size() - offset cannot wrap; adding offset and
        // count might overflow with made-up values.
        if (count == 0 || offset > t.size() || count > t.size() - offset)
            t.fail(where() + ": their strip lies outside the file");
        if (count > limits.maxLibtiffAlloc)
            t.fail(where() + ": their strip of " + std::to_string(count) + " bytes is too large");
        raw.resize(std::size_t(count));
        // Anything but the full count is a failure, as the decoders would otherwise run over stale
        // bytes of the previous strip.
        if (TIFFReadRawStrip(tif, strip, raw.data(), tmsize_t(count)) != tmsize_t(count) ||
            t.errorCount() != mark)
            t.fail(where() + ": their strip cannot be read");

        if (!own.lzw) {
            // CCITT data is decoded straight into the page's rows. `invert` covers pages where 0
            // is white, since the bitmap has 0 as black.
            CcittDecodeOptions options;
            options.scheme = own.scheme;
            options.invert = l.photometric == PHOTOMETRIC_MINISWHITE;
            const CcittDecodeResult r =
                ccittDecode(raw.data(), raw.size(), options, l.width, n, bmp.scanline(int(y)),
                            std::ptrdiff_t(bmp.rowLength()));
            // The decoder counts rows within the strip and bytes within its data; adding y and
            // offset gives places in the page and in the file.
            if (!r.ok())
                t.fail(pageText + ", row " + std::to_string(y + r.row + 1) + ", pixel " +
                       std::to_string(r.column) + ": " + r.problem + " (byte " +
                       std::to_string(offset + r.byteOffset) + " of the file)");
            // The bits past the width as libtiff's rows leave them once
            // inverted, so that whatever copies whole bytes copies the same.
            if (options.invert && (l.width & 7) != 0) {
                // For a width of 10 the mask is 0xFF >> 2 = 0x3F and the last byte is (10 - 1) / 8
                // = 1, so six unused bits are set.
                const auto tail = std::uint8_t(0xFFu >> (l.width & 7));
                const std::size_t last = (l.width - 1) / 8;
                for (std::uint32_t i = 0; i < n; ++i)
                    bmp.scanline(int(y + i))[last] |= tail;
            }
            continue;
        }

        // Current LZW data opens with the 9-bit code 256, high bits first: 80 00. The old kind
        // writes the same code low bits first: 00 01. Earlier strips may already be in the bitmap,
        // which does no harm as the caller overwrites every row.
        if (raw.size() >= 2 && raw[0] == 0 && (raw[1] & 1) != 0)
            return false;
        LzwStripFormat format;
        format.width = l.width;
        format.rows = n;
        format.samplesPerPixel = std::uint16_t(l.spp);
        format.bitsPerSample = std::uint16_t(l.bits);
        format.predictor = own.predictor;
        format.bigEndian = bigEndian;
        rows.resize(std::size_t(lineSize) * n);
        const LzwDecodeResult r = tiffLzwDecodeStrip(raw.data(), raw.size(), format, rows.data(),
                                                     std::ptrdiff_t(lineSize));
        if (r.status == LzwDecodeStatus::Corrupt)
            t.fail(where() + ": their LZW data is damaged");
        // A strip that decodes without complaint must still fill its rows completely, or the rest
        // would be whatever the buffer held before.
        if (r.status != LzwDecodeStatus::Ok || r.produced != rows.size())
            t.fail(where() + ": their LZW data ends early");
        // LZW rows are in the stored layout and take the same conversion as rows from libtiff.
        for (std::uint32_t i = 0; i < n; ++i)
            convertRow(l, &rows[std::size_t(i) * std::size_t(lineSize)], bmp, int(y + i));
    }
    return true;
}

// Reads the current directory of an open file. With `readExifBlock` the
// EXIF directory is read too, which leaves libtiff on that directory.
TIEBitmap readCurrent(const OpenTiff& t, int page, TiffPageInfo& info, const TiffReadLimits& limits,
                      bool readExifBlock) {
    // The order here matters: tags first, then pixels, then EXIF, then turning. The colour maps in
    // the Layout and the remaining tags are usable until the EXIF directory replaces the page's
    // own.
    TIFF* tif = t.get();
    std::uint32_t w = 0, h = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) ||
        w == 0 || h == 0)
        t.fail("the page has no valid width and height");
    // Bitmaps and TiffPageInfo count in int, and the row loops rely on the height staying below
    // 2^31.
    if (w > 0x7FFFFFFFu || h > 0x7FFFFFFFu)
        t.fail("image of " + std::to_string(w) + " x " + std::to_string(h) +
               " pixels is too large");
    uint16_t bits = 1, spp = 1, photometric = 0, planar = 1, compression = 1, sampleFormat = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    // A missing photometric tag is guessed from the samples: three or more are taken as RGB, fewer
    // as grey with 0 as black.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    info.Width = int(w);
    info.Height = int(h);
    info.BitsPerSample = bits;
    info.SamplesPerPixel = spp;
    info.Compression = compression;
    info.Photometric = photometric;
    info.Tiled = TIFFIsTiled(tif) != 0;
    info.BigEndian = TIFFIsBigEndian(tif) != 0;
    {
        uint16_t pred = 1;
        if (TIFFGetField(tif, TIFFTAG_PREDICTOR, &pred))
            info.Predictor = pred;
        uint32_t t4 = 0;
        if (compression == COMPRESSION_CCITTFAX3 && TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &t4))
            info.T4Options = int(t4);
        float xr = 0, yr = 0;
        uint16_t unit = RESUNIT_INCH;
        TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
        const bool hasX = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xr) != 0;
        const bool hasY = TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yr) != 0;
        // Without a unit the two values give only the shape of a pixel, so the resolution keeps
        // its default.
        if (unit != RESUNIT_NONE) {
            info.DpiX = hasX ? roundDpi(xr, unit) : -1;
            info.DpiY = hasY ? roundDpi(yr, unit) : -1;
        }
        float pos = 0;
        // The bound keeps the rounded value within int.
        if (TIFFGetField(tif, TIFFTAG_XPOSITION, &pos) && std::isfinite(pos) &&
            std::fabs(pos) < 1e6)
            info.XPos = int(std::lround(pos));
        if (TIFFGetField(tif, TIFFTAG_YPOSITION, &pos) && std::isfinite(pos) &&
            std::fabs(pos) < 1e6)
            info.YPos = int(std::lround(pos));
        uint16_t pn = 0, pc = 0;
        // This tag holds two values, so the call needs two pointers.
        if (TIFFGetField(tif, TIFFTAG_PAGENUMBER, &pn, &pc)) {
            info.PageNumber = pn;
            info.PageCount = pc;
        }
        info.ImageDescription = textField(tif, TIFFTAG_IMAGEDESCRIPTION);
        info.DocumentName = textField(tif, TIFFTAG_DOCUMENTNAME);
        info.PageName = textField(tif, TIFFTAG_PAGENAME);
    }

    Layout l{w, h, bits, spp, photometric};
    {
        // The first extra sample that is alpha, after the colour samples.
        uint16_t extraCount = 0;
        const uint16_t* extraTypes = nullptr;
        if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) && extraTypes &&
            extraCount <= spp)
            for (int i = 0; i < extraCount; ++i)
                if (extraTypes[i] == EXTRASAMPLE_ASSOCALPHA ||
                    extraTypes[i] == EXTRASAMPLE_UNASSALPHA) {
                    // Extra samples come last in a pixel: with spp = 4 and one extra, alpha is
                    // sample 4 - 1 + 0 = 3.
                    l.alpha = spp - extraCount + i;
                    l.premultiplied = extraTypes[i] == EXTRASAMPLE_ASSOCALPHA;
                    break;
                }
    }
    TIEPixelFormat format = TIEPixelFormat::ie24RGB;
    // Rows go through convertRow if their samples lie together and are unsigned integers. JPEG is
    // left to the RGBA path, which also deals with its colour conversion.
    bool direct = planar == PLANARCONFIG_CONTIG && sampleFormat == SAMPLEFORMAT_UINT &&
                  compression != COMPRESSION_OJPEG && compression != COMPRESSION_JPEG;
    if (direct) {
        switch (photometric) {
        case PHOTOMETRIC_MINISWHITE:
        case PHOTOMETRIC_MINISBLACK:
            if (bits == 1)
                format = TIEPixelFormat::ie1g;
            else if (bits == 2 || bits == 4 || bits == 8)
                format = TIEPixelFormat::ie8g;
            else if (bits == 16)
                format = TIEPixelFormat::ie16g;
            else
                direct = false;
            break;
        case PHOTOMETRIC_PALETTE:
            // The page stays 24-bit colour; the three maps are fetched here and used by
            // convertRow.
            direct = spp == 1 && (bits == 1 || bits == 2 || bits == 4 || bits == 8) &&
                     TIFFGetField(tif, TIFFTAG_COLORMAP, &l.red, &l.green, &l.blue) && l.red &&
                     l.green && l.blue;
            if (direct) {
                // Old writers stored 8-bit colour maps; treat an all-small map so.
                const std::size_t n = std::size_t(1) << bits;
                // One entry above 255 proves a 16-bit map. If there is none, shifting by 8 would
                // turn the whole page black.
                l.map16 = false;
                for (std::size_t i = 0; i < n && !l.map16; ++i)
                    l.map16 = l.red[i] > 255 || l.green[i] > 255 || l.blue[i] > 255;
            }
            break;
        case PHOTOMETRIC_RGB:
            if (spp >= 3 && bits == 8)
                format = TIEPixelFormat::ie24RGB;
            else if (spp >= 3 && bits == 16)
                format = TIEPixelFormat::ie48RGB;
            else
                direct = false;
            break;
        case PHOTOMETRIC_SEPARATED: {
            // Four inks and any extra samples; libtiff's RGBA path knows no
            // 16-bit inks and drops alpha.
            uint16_t inkSet = INKSET_CMYK, extraCount = 0;
            const uint16_t* extraTypes = nullptr;
            TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkSet);
            TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
            // Exactly four samples must remain after the extras: spp = 5 with one extra passes,
            // spp = 5 without extras does not.
            l.cmyk = inkSet == INKSET_CMYK && extraCount <= spp && spp - extraCount == 4 &&
                     (bits == 8 || bits == 16);
            direct = l.cmyk;
            format = bits == 16 ? TIEPixelFormat::ie48RGB : TIEPixelFormat::ie24RGB;
            break;
        }
        // Other colour models, such as YCbCr or Lab, go to the RGBA path, which accepts or refuses
        // them.
        default:
            direct = false;
        }
    }

    // Alpha among the colour samples is no alpha.
    if (l.alpha >= 0 && l.alpha < (photometric == PHOTOMETRIC_RGB         ? 3
                                   : photometric == PHOTOMETRIC_SEPARATED ? 4
                                                                          : 1))
        l.alpha = -1;

    TIEBitmap bmp;
    const int mark = t.errorCount();
    if (!direct) {
        bmp = readRgbaFallback(t, l, limits);
    } else {
        // Checked in 64 bits before allocating, since a few bytes of header can claim a gigantic
        // page.
        if (std::uint64_t(rowLengthFor(int(w), format)) * h > limits.maxBitmapBytes)
            t.fail("image of " + std::to_string(w) + " x " + std::to_string(h) +
                   " pixels is too large");
        try {
            // Every row is converted in full below.
            bmp.allocateUninitialised(int(w), int(h), format);
        } catch (const ImageTooLargeError& e) {
            t.fail(e.what());
        }
        // The size of a stored row, which differs from the bitmap's row; the buffers below are
        // measured with it.
        const tmsize_t lineSize = TIFFScanlineSize(tif);
        if (lineSize <= 0)
            t.fail("the page's rows have no valid size");
        if (std::uint64_t(lineSize) > limits.maxLibtiffAlloc)
            t.fail("the page's rows of " + std::to_string(lineSize) + " bytes are too large");
        const std::optional<OwnStrips> own =
            ownStripCodec(tif, l, compression, planar, format, lineSize, limits);
        // When old-style LZW makes this return false, the branches below read the page again from
        // row 0.
        if (own && readOwnStrips(t, page, l, *own, lineSize, limits, bmp)) {
            // Decoded by our own decoders.
        } else if (info.Tiled) {
            std::uint32_t tw = 0, th = 0;
            TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
            TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
            const tmsize_t tileSize = TIFFTileSize(tif);
            const tmsize_t tileRow = TIFFTileRowSize(tif);
            if (tw == 0 || th == 0 || tileSize <= 0 || tileRow <= 0)
                t.fail("the page's tiles have no valid size");
            // One band of tile rows at a time keeps memory at one tile row.
            if (std::uint64_t(tileSize) > limits.maxLibtiffAlloc ||
                std::uint64_t(lineSize) * th > limits.maxBitmapBytes)
                t.fail("the page's tiles of " + std::to_string(tw) + " x " + std::to_string(th) +
                       " pixels are too large");
            // One tile, and a band of full page rows as high as a tile. Tiles are copied side by
            // side into the band, which then looks like ordinary rows to convertRow.
            std::vector<std::uint8_t> tile(static_cast<std::size_t>(tileSize));
            std::vector<std::uint8_t> band(std::size_t(lineSize) * th);
            const std::uint64_t bitsPerPixel = std::uint64_t(bits) * spp;
            for (std::uint32_t ty = 0; ty < h; ty += th) {
                for (std::uint32_t tx = 0; tx < w; tx += tw) {
                    if (TIFFReadTile(tif, tile.data(), tx, ty, 0, 0) < 0 || t.errorCount() != mark)
                        t.fail("page " + std::to_string(page + 1) + ", the tile at " +
                               std::to_string(tx) + ", " + std::to_string(ty) +
                               " cannot be decoded");
                    // Where the tile's left edge falls in a stored row: tx = 256 gives byte 768 at
                    // 24 bits a pixel and byte 32 at one bit.
                    const std::size_t offset = std::size_t(tx * bitsPerPixel / 8);
                    // Tiles at the right edge are padded beyond the page. A page 600 wide in 8-bit
                    // grey with 256-wide tiles takes 600 - 512 = 88 bytes from the third.
                    const std::size_t take =
                        std::min<std::size_t>(std::size_t(tileRow), std::size_t(lineSize) - offset);
                    for (std::uint32_t r = 0; r < th; ++r)
                        std::memcpy(&band[std::size_t(r) * std::size_t(lineSize) + offset],
                                    &tile[std::size_t(r) * std::size_t(tileRow)], take);
                }
                // The last band may reach below the page, so its surplus rows are not converted.
                for (std::uint32_t r = 0; r < th && ty + r < h; ++r)
                    convertRow(l, &band[std::size_t(r) * std::size_t(lineSize)], bmp, int(ty + r));
            }
        } else if (const std::uint32_t rows = directStripRows(tif, compression, lineSize, h)) {
            // Uncompressed strips go from the file straight into one buffer,
            // without libtiff's own copy of each row.
            std::vector<std::uint8_t> strip(std::size_t(lineSize) * rows);
            for (std::uint32_t y = 0; y < h; y += rows) {
                const std::uint32_t n = std::min(rows, h - y);
                // A shorter last strip asks for fewer bytes, and the result must match exactly: a
                // short read would leave rows of the previous strip in the buffer.
                const tmsize_t want = tmsize_t(n) * lineSize;
                if (TIFFReadEncodedStrip(tif, TIFFComputeStrip(tif, y, 0), strip.data(), want) !=
                        want ||
                    t.errorCount() != mark)
                    t.fail("page " + std::to_string(page + 1) + ", rows " + std::to_string(y + 1) +
                           " to " + std::to_string(y + n) + " cannot be decoded");
                for (std::uint32_t r = 0; r < n; ++r)
                    convertRow(l, &strip[std::size_t(r) * std::size_t(lineSize)], bmp, int(y + r));
            }
        } else {
            // The general case, one row at a time in ascending order, which compressed strips need
            // because libtiff decodes them forwards.
            std::vector<std::uint8_t> line(static_cast<std::size_t>(lineSize));
            for (std::uint32_t y = 0; y < h; ++y) {
                if (TIFFReadScanline(tif, line.data(), y, 0) < 0 || t.errorCount() != mark)
                    t.fail("page " + std::to_string(page + 1) + ", row " + std::to_string(y + 1) +
                           " cannot be decoded");
                convertRow(l, line.data(), bmp, int(y));
            }
        }
    }

    {
        // Values outside 1 to 8 are ignored and the page stays as stored.
        uint16_t orientation = ORIENTATION_TOPLEFT;
        if (TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation) && orientation >= 1 &&
            orientation <= 8)
            info.Orientation = orientation;
    }
    // Left until the pixels are decoded and the tags read, because the handle may be on another
    // directory afterwards.
    if (readExifBlock)
        readExif(tif, info);
    if (info.Orientation != 1) {
        // Both the direct and the RGBA path deliver the page as stored, so it is turned here once
        // for both.
        orientBitmap(bmp, info.Orientation);
        // Orientations 5 to 8 exchange rows and columns, so a page of 200 x 100 dpi becomes 100 x
        // 200; width and height follow, and `info` describes the bitmap as returned.
        if (info.Orientation >= 5) {
            std::swap(info.DpiX, info.DpiY);
            std::swap(info.Width, info.Height);
        }
    }
    return bmp;
}

// Reads a page by its number on a handle opened for this one call. EXIF is read if the caller
// asked for the info; the handle is then left where it is, since nothing reads from it again.
TIEBitmap readPage(const OpenTiff& t, int index, TiffPageInfo* infoOut,
                   const TiffReadLimits& limits) {
    if (index < 0)
        t.fail("page index " + std::to_string(index) + " is negative");
    TiffPageInfo info;
    info.ImageCount = countPages(t);
    if (index >= info.ImageCount)
        t.fail("the file has " + std::to_string(info.ImageCount) + " pages, page " +
               std::to_string(index + 1) + " was asked for");
    if (!TIFFSetDirectory(t.get(), tdir_t(index)))
        t.fail("page " + std::to_string(index + 1) + " cannot be read");
    TIEBitmap bmp = readCurrent(t, index, info, limits, infoOut != nullptr);
    // Handed over after the page has been read, so a failure leaves the caller's struct untouched.
    if (infoOut)
        *infoOut = std::move(info);
    return bmp;
}

} // namespace

// Opens the file and counts its pages anew on each call; for several pages of a file TiffFile
// saves that work.
TIEBitmap readTiffPage(const std::string& fileName, int index, TiffPageInfo* info,
                       const TiffReadLimits& limits) {
    OpenTiff t(fileName, nullptr, limits);
    return readPage(t, index, info, limits);
}

// The bytes need to last for this call only, because the handle is closed before it returns.
TIEBitmap readTiffPageFromMemory(const void* data, std::size_t size, int index,
                                 const std::string& name, TiffPageInfo* info,
                                 const TiffReadLimits& limits) {
    const MemorySource mem{static_cast<const std::uint8_t*>(data), size, 0};
    OpenTiff t(name, &mem, limits);
    return readPage(t, index, info, limits);
}

// Keeps libtiff's types out of the class itself and gives the handle a fixed address, which its
// sources and sink require.
struct TiffFile::Impl {
    Impl(const std::string& name, const MemorySource* mem, const TiffReadLimits& l,
         std::uint64_t firstIfd = 0)
        : file(name, mem, l, firstIfd), limits(l) {}
    OpenTiff file;
    TiffReadLimits limits;
    int count = 0;
    // Index of the page the next call of readNext returns; it equals `count` once the pages are
    // used up.
    int next = 0;
    // libtiff sits on the directory of page `next` (after opening, or
    // opening at a page); otherwise on the page before it.
    bool atNext = true;
};

TiffFile::TiffFile(const std::string& fileName, const TiffReadLimits& limits)
    : m(std::make_unique<Impl>(fileName, nullptr, limits)) {
    m->count = countPages(m->file);
}

// The bytes are not copied: the caller must keep them until this object is gone.
TiffFile::TiffFile(const void* data, std::size_t size, const std::string& name,
                   const TiffReadLimits& limits) {
    const MemorySource mem{static_cast<const std::uint8_t*>(data), size, 0};
    m = std::make_unique<Impl>(name, &mem, limits);
    m->count = countPages(m->file);
}

// Opens at page `index`, whose directory starts at `offset`, without walking the chain. The count
// comes from the caller and is not compared with the file. For page 0 the offset is not used, as
// an ordinary opening already lands there.
TiffFile::TiffFile(const std::string& fileName, std::uint64_t offset, int index, int count,
                   const TiffReadLimits& limits)
    : m(std::make_unique<Impl>(fileName, nullptr, limits, index > 0 ? offset : 0)) {
    if (index < 0 || index >= count)
        m->file.fail("the file has " + std::to_string(count) + " pages, page " +
                     std::to_string(index + 1) + " was asked for");
    m->count = count;
    m->next = index;
    // Where the header could not be patched, as with BigTIFF, libtiff is moved to the page by its
    // offset, which may walk the chain. In both cases it sits on page `next`, as atNext says.
    if (index > 0 && !m->file.positioned() && !TIFFSetSubDirectory(m->file.get(), offset))
        m->file.fail("page " + std::to_string(index + 1) + " cannot be read");
}

// Defined here because Impl is complete in this place and the unique_ptr must be able to delete
// it.
TiffFile::~TiffFile() = default;

int TiffFile::pageCount() const {
    return m->count;
}

int TiffFile::nextIndex() const {
    return m->next;
}

// Returns the next page in file order and advances. The first call uses the directory libtiff is
// already on; later ones follow the link from the page before, which is why the handle must be
// back on that page when this returns.
TIEBitmap TiffFile::readNext(TiffPageInfo* infoOut) {
    const OpenTiff& t = m->file;
    TIFF* tif = t.get();
    if (m->next >= m->count)
        t.fail("the file has no page " + std::to_string(m->next + 1));
    // libtiff sits on page 0 after opening; each later page is the next
    // directory in the chain, so the file is walked once.
    if (!m->atNext && !TIFFReadDirectory(tif))
        t.fail("page " + std::to_string(m->next + 1) + " cannot be read");
    m->atNext = false;
    // The page's own place in the file, kept for the way back after EXIF.
    const toff_t here = TIFFCurrentDirOffset(tif);
    TiffPageInfo info;
    info.ImageCount = m->count;
    // Advanced before the pixels are read, so after a failed page `next` already names the
    // following one.
    const int index = m->next++;
    TIEBitmap bmp = readCurrent(t, index, info, m->limits, infoOut != nullptr);
    // The offset is compared as well, because a failed attempt at the EXIF directory may also have
    // moved libtiff. Returning by offset comes first, by page number second.
    if (info.HasExif || TIFFCurrentDirOffset(tif) != here) {
        // The EXIF block moved libtiff off the page's directory.
        if (!TIFFSetSubDirectory(tif, here) && !TIFFSetDirectory(tif, tdir_t(index)))
            t.fail("page " + std::to_string(index + 1) + " cannot be read again");
    }
    if (infoOut)
        *infoOut = std::move(info);
    return bmp;
}

// One walk along the chain that yields the directory offset of each page, in the form the TiffFile
// constructor takes to start at a page. Index i of the result is page i.
std::vector<std::uint64_t> tiffPageOffsets(const std::string& fileName) {
    OpenTiff t(fileName, nullptr, TiffReadLimits{});
    const int count = countPages(t);
    std::vector<std::uint64_t> offsets;
    for (int i = 0; i < count; ++i) {
        // The handle opens on page 0, so the first round reads no further directory.
        if (i > 0 && !TIFFReadDirectory(t.get()))
            t.fail("page " + std::to_string(i + 1) + " cannot be read");
        offsets.push_back(TIFFCurrentDirOffset(t.get()));
    }
    return offsets;
}

// Counts with the default limits; no pixels are read.
int tiffPageCount(const std::string& fileName) {
    OpenTiff t(fileName, nullptr, TiffReadLimits{});
    return countPages(t);
}

// The same for bytes in memory, where `name` appears in error messages alone.
int tiffPageCountFromMemory(const void* data, std::size_t size, const std::string& name) {
    const MemorySource mem{static_cast<const std::uint8_t*>(data), size, 0};
    OpenTiff t(name, &mem, TiffReadLimits{});
    return countPages(t);
}

} // namespace leafrun
