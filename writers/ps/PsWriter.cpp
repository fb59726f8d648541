/*
 * Turns bilevel and 24-bit colour pages into PostScript in two stages: encodePage makes a page's
 * operator text and ASCII85 data in memory, then writeEncodedPage puts them into the stream under
 * the next page number. PsWriterState carries the file from call to call: where the page count
 * stands, where the next page goes and how many pages there are. PsWriteHeader must come first,
 * then the pages, then PsWriteTrailer once. PsDocumentWriter takes these steps for a whole
 * document and SavePsPage for one page, both after bilevelOrBgr24 has prepared the pixels.
 */
#include "writers/ps/PsWriter.h"

#include "imaging/TIEConvert.h"
#include "writers/JpegData.h"
#include "writers/codecs/Ascii85.h"
#include "writers/codecs/CcittEncoder.h"
#include "writers/codecs/RunLength.h"
#include "writers/pdf/FitToPaper.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace leafrun {

namespace {

// Builds the text of a few lines before it is written in one piece.
class Lines {
public:
    Lines& operator<<(std::string_view text) {
        m_text += text;
        return *this;
    }
    // Digits come from std::to_chars, so no locale can put separators into the PostScript numbers.
    // The longest value, -9223372036854775808, takes 20 characters and fits the buffer.
    Lines& operator<<(long long value) {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, value);
        m_text.append(buf, r.ptr);
        return *this;
    }
    Lines& operator<<(int value) { return *this << static_cast<long long>(value); }
    Lines& operator<<(std::size_t value) { return *this << static_cast<long long>(value); }
    Lines& end() {
        m_text += "\r\n";
        return *this;
    }
    // Nothing reaches the stream before this call, so stream.position() is only meaningful after
    // it. The text is cleared, which lets one object build several pieces in turn.
    void writeTo(OutStream& stream) {
        stream.write(m_text.data(), m_text.size());
        m_text.clear();
    }

private:
    std::string m_text;
};

// "%%Pages: " and the count padded with blanks to six characters.
std::string pagesComment(int count) {
    // The fixed width lets writeEncodedPage overwrite the comment in place without moving what
    // follows. "%%Pages: " has 9 characters, so 12 gives 11 characters and 4 blanks; counts up to
    // 999999 keep the length at 15.
    std::string text = "%%Pages: " + std::to_string(count);
    if (text.size() < 15)
        text.append(15 - text.size(), ' ');
    return text;
}

// The ASCII85 data of a page and its group character count.
struct EncodedData {
    std::vector<std::uint8_t> Bytes;
    std::size_t Count = 0;
};

void appendBlock(EncodedData& data, const std::uint8_t* bytes, std::size_t size) {
    // Count adds up what the encoder returns, not the growth of Bytes, and is the number that goes
    // into "%%BeginData:".
    data.Count += ascii85EncodeAppend(bytes, size, data.Bytes);
}

EncodedData bilevelRunLength(const TIEBitmapView& page) {
    // The rows are first copied together without the padding at their ends, because the decoded
    // data must be the bare pixel bytes the image operator expects, row after row.
    const std::size_t used = page.usedRowBytes();
    std::vector<std::uint8_t> rows(used * static_cast<std::size_t>(page.height));
    for (int y = 0; y < page.height; ++y)
        std::copy_n(page.scanline(y), used,
                    rows.begin() + static_cast<std::ptrdiff_t>(used * static_cast<std::size_t>(y)));
    std::vector<std::uint8_t> packed;
    packed.reserve(runLengthBound(rows.size()));
    runLengthEncodeAppend(rows.data(), rows.size(), packed);
    EncodedData data;
    data.Bytes.reserve(ascii85Bound(packed.size()));
    appendBlock(data, packed.data(), packed.size());
    return data;
}

EncodedData bilevelCcitt(const TIEBitmapView& page, CcittScheme scheme) {
    MemoryStream coded;
    CcittEncoder encoder(scheme, static_cast<std::uint32_t>(page.width), coded);
    // The rows are handed over as one block starting at row 0 with rowLength as the step, so
    // padding between rows is skipped by the encoder.
    encoder.encodeRows(page.scanline(0), static_cast<std::ptrdiff_t>(page.rowLength),
                       static_cast<std::uint32_t>(page.height));
    // Must come before coded.bytes() is read, or the end of the code stream could be absent from
    // the page data.
    encoder.finish();
    EncodedData data;
    data.Bytes.reserve(ascii85Bound(coded.bytes().size()));
    appendBlock(data, coded.bytes().data(), coded.bytes().size());
    return data;
}

EncodedData colourJpeg(const TIEBitmapView& page, const TIOParamsVals& record,
                       std::uint8_t jpegColorSpace) {
    const std::vector<std::uint8_t> jpeg =
        encodeJpegData(page, record, record.JpegQuality, jpegColorSpace);
    EncodedData data;
    data.Bytes.reserve(ascii85Bound(jpeg.size()));
    appendBlock(data, jpeg.data(), jpeg.size());
    return data;
}

// One RunLength + ASCII85 block per row and channel, red, green, blue.
EncodedData colourChannels(const TIEBitmapView& page) {
    const auto w = static_cast<std::size_t>(page.width);
    std::vector<std::uint8_t> channel(w);
    std::vector<std::uint8_t> packed;
    packed.reserve(runLengthBound(w));
    EncodedData data;
    for (int y = 0; y < page.height; ++y) {
        const std::uint8_t* row = page.scanline(y);
        // Each channel of a row becomes a complete stream of its own, since the page's data
        // procedures open new filters on every call. The order red, green, blue must match the
        // order of those procedures in encodePage.
        for (int c = 2; c >= 0; --c) { // stored blue, green, red
            for (std::size_t x = 0; x < w; ++x)
                channel[x] = row[3 * x + static_cast<std::size_t>(c)];
            packed.clear();
            runLengthEncodeAppend(channel.data(), w, packed);
            appendBlock(data, packed.data(), packed.size());
        }
    }
    return data;
}

void writeBeginData(Lines& lines, std::size_t count) {
    lines << "%%BeginData:      " << count << " ASCII Bytes";
    lines.end();
}

void writeCcittSource(Lines& lines, int k, const TIEBitmapView& page) {
    // With /EndOfBlock false the decoder doesn't rely on an end pattern but stops after /Rows
    // rows, so the height must be exact. A negative /K selects Group 4, a positive one mixed one-
    // and two-dimensional Group 3 coding.
    lines << "currentfile /ASCII85Decode filter << /K " << k << " /BlackIs1 true /Columns "
          << page.width << " /Rows " << page.height
          << " /EndOfLine false /Uncompressed true /EncodedByteAlign false /EndOfBlock false >> "
             "/CCITTFaxDecode filter";
    lines.end();
}

// A page's text and data without its "%%Page:" line, which needs the page
// number; made without the stream, so any thread may make it.
struct PsEncodedPage final : EncodedPage {
    Lines Head;
    EncodedData Data;
    std::size_t heldBytes() const override { return Data.Bytes.size(); }
};

// The format is checked before the record is touched, so a rejected page leaves the record as it
// was. The data is encoded before the head is finished, because "%%BeginData:" states its size
// ahead of it.
PsEncodedPage encodePage(const TIEBitmapView& page, TIOParamsVals& record) {
    const bool bilevel = page.format == TIEPixelFormat::ie1g;
    if (page.isEmpty() || !(bilevel || page.format == TIEPixelFormat::ie24RGB))
        throw std::invalid_argument("PsWritePage needs a bilevel or 24-bit colour page");
    record.BitsPerSample = bilevel ? 1 : 8;
    record.SamplesPerPixel = bilevel ? 1 : 3;

    PsEncodedPage encoded;
    Lines& lines = encoded.Head;
    EncodedData& data = encoded.Data;
    // Moves the origin to the top left corner of the paper; the negative height in the scale line
    // then makes the first image row the top one. On paper 842 high, a page drawn 595 by 400
    // covers y from 842 down to 442.
    lines << "0 " << record.PsPaperHeight << " translate";
    lines.end();
    const DrawnSize drawn =
        FitToPaper(page.width, page.height, record.PsPaperWidth, record.PsPaperHeight);
    lines << drawn.Width << " -" << drawn.Height << " scale";
    lines.end();
    lines << page.width << " " << page.height << " " << record.BitsPerSample;
    lines.end();
    // Maps the unit square onto the pixel grid, so the scale line alone sets the printed size.
    lines << "[ " << page.width << " 0 0 " << page.height << " 0 0 ]";
    lines.end();

    if (bilevel) {
        switch (record.PsCompression) {
        case PsCompressionSel::G4:
        case PsCompressionSel::Jpeg: // no JPEG form for bilevel pages
            data = bilevelCcitt(page, CcittScheme::Group4);
            writeCcittSource(lines, -1, page);
            break;
        case PsCompressionSel::G3TwoD:
            data = bilevelCcitt(page, CcittScheme::Group3TwoD);
            writeCcittSource(lines, 1, page);
            break;
        default:
            data = bilevelRunLength(page);
            lines << "currentfile /ASCII85Decode filter /RunLengthDecode filter";
            lines.end();
            break;
        }
        writeBeginData(lines, data.Count);
        // The operator ends the head because it reads its data from currentfile, starting right
        // after its own line.
        lines << "image";
        lines.end();
    } else if (record.PsCompression == PsCompressionSel::Jpeg) {
        // isGreyPage is asked only when the record wants grey kept. Such a page leaves the record
        // at 8 bits and 1 sample instead of 3, set before the JPEG encoder receives the record.
        const bool greyKept = record.GreyAsGrey && isGreyPage(page);
        const std::uint8_t colorSpace = greyKept ? JpegColorSpaceSel::Grey : record.JpegColorSpace;
        if (greyKept)
            record.SamplesPerPixel = 1;
        data = colourJpeg(page, record, colorSpace);
        lines << "currentfile /ASCII85Decode filter << >> /DCTDecode filter";
        lines.end();
        // As many components as the JPEG data has (grey, RGB or CMYK).
        lines << "false " << jpegComponentCount(colorSpace);
        lines.end();
        writeBeginData(lines, data.Count);
        lines << "colorimage";
        lines.end();
    } else {
        data = colourChannels(page);
        // One row buffer per channel, defined anew on each page because the width may differ. The
        // names go into the dictionary opened by "10 dict begin" in the prolog.
        for (const char* channel : {"rstr", "gstr", "bstr"}) {
            lines << "/" << channel << " " << page.width << " string def";
            lines.end();
        }
        // A procedure call delivers one row of one channel: readstring fills the buffer and pop
        // drops its success flag, leaving the string for colorimage. "true 3" below says that
        // there are three separate sources.
        for (const char* channel : {"rstr", "gstr", "bstr"}) {
            lines << "{currentfile /ASCII85Decode filter /RunLengthDecode filter " << channel
                  << " readstring pop}";
            lines.end();
        }
        lines << "true 3";
        lines.end();
        writeBeginData(lines, data.Count);
        lines << "colorimage";
        lines.end();
    }
    return encoded;
}

// Writes an encoded page as page number n at the stream's current position.
void writeEncodedPage(OutStream& stream, int n, PsEncodedPage& page) {
    Lines lines;
    lines << "%%Page: " << n << " " << n;
    lines.end();
    lines.writeTo(stream);
    // Head ends with the image operator, so the data must follow with nothing in between. Writing
    // also empties Head, so an encoded page can be written only once.
    page.Head.writeTo(stream);
    stream.write(page.Data.Bytes.data(), page.Data.Bytes.size());
    lines << "%%EndData";
    lines.end();
    lines << "showpage";
    lines.end();
    lines.writeTo(stream);
}

} // namespace

PsWriterState PsWriteHeader(OutStream& stream, const TIOParamsVals& record, const std::tm& now) {
    // English day and month names whatever the locale: the header promises
    // 7-bit text, and a French or Japanese LC_TIME is not.
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char date[128];
    // The index arithmetic keeps odd values inside the tables: a weekday of -1 becomes 6, "Sat",
    // and a month of 12 becomes 0, "Jan". The clamp further down covers snprintf's negative result
    // on error and a length beyond the buffer.
    const int dateLength =
        std::snprintf(date, sizeof date, "%s %s %02d %02d:%02d:%02d %d",
                      kDays[(now.tm_wday % 7 + 7) % 7], kMonths[(now.tm_mon % 12 + 12) % 12],
                      now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec, now.tm_year + 1900);

    PsWriterState state;
    Lines lines;
    lines << "%!PS-Adobe-3.0";
    lines.end();
    lines << "%%Creator: ImageEn by HiComponents";
    lines.end();
    lines << "%%Title: " << record.PsTitle;
    lines.end();
    lines << "%%CreationDate: "
          << std::string_view(date, std::size_t(std::clamp(dateLength, 0, int(sizeof date) - 1)));
    lines.end();
    lines << "%%DocumentData: Clean7Bit";
    lines.end();
    lines << "%%LanguageLevel: 2";
    lines.end();
    lines.writeTo(stream);
    // Taken after the lines above have been written and before the count line, so it points at the
    // first "%" of "%%Pages: ". The 0 written here stays if no page follows.
    state.PagesCommentPos = stream.position();
    lines << pagesComment(0);
    lines.end();
    // The box ends one unit inside the paper: 595 by 842 gives "0 0 594 841".
    lines << "%%BoundingBox: 0 0 " << record.PsPaperWidth - 1 << " " << record.PsPaperHeight - 1;
    lines.end();
    lines << "%%EndComments";
    lines.end();
    lines << "%%BeginProlog";
    lines.end();
    lines << "10 dict begin";
    lines.end();
    lines << "%%EndProlog";
    lines.end();
    lines.writeTo(stream);
    state.NextPos = stream.position();
    return state;
}

namespace {

// Puts the new count into the header, then returns to NextPos for the page itself. The comment is
// written without a line end, as the CR LF from the header is still there behind it.
void writeEncodedPage(PsWriterState& state, OutStream& stream, PsEncodedPage& page) {
    const int n = state.PageCount + 1;
    const std::string comment = pagesComment(n);
    stream.seek(state.PagesCommentPos);
    stream.write(comment.data(), comment.size());
    state.PageCount = n;
    stream.seek(state.NextPos);
    writeEncodedPage(stream, n, page);
    state.NextPos = stream.position();
}

} // namespace

void PsWritePage(PsWriterState& state, OutStream& stream, const TIEBitmapView& page,
                 TIOParamsVals& record) {
    // Encoding comes first, so an exception from it leaves the stream, the page count and NextPos
    // unchanged.
    PsEncodedPage encoded = encodePage(page, record);
    writeEncodedPage(state, stream, encoded);
}

// "end" closes the dictionary opened in the prolog. NextPos then lies behind "%%EOF", so no page
// may be written after this.
void PsWriteTrailer(PsWriterState& state, OutStream& stream) {
    stream.seek(state.NextPos);
    Lines lines;
    lines << "%%Trailer";
    lines.end();
    lines << "end";
    lines.end();
    lines << "%%EOF";
    lines.end();
    lines.writeTo(stream);
    state.NextPos = stream.position();
}

namespace {

// The document save's steps: the header with page 0's record, each page
// where the last one ended (the page count rewritten), the trailer.
class PsDocumentWriter final : public DocumentWriter {
public:
    PsDocumentWriter(AtomicOutput& out, const LocalTimeSource& clock)
        : m_out(out), m_stream(out.file()), m_clock(clock) {}

    // The header takes page 0's record as the collection has it before the
    // page is read.
    bool loadsPagesOnWorkers() const override { return false; }

    void begin(const TIOParamsVals& firstRecord) override {
        m_state = PsWriteHeader(m_stream, firstRecord, currentLocalTime(m_clock));
    }
    // Being const, it leaves m_state and the stream alone; page numbers are given out in
    // writePage. `holder` may own the converted pixels and has to live until encodePage returns,
    // after which the result no longer refers to them.
    std::unique_ptr<EncodedPage> encodePage(int, const TIEBitmapView& page,
                                            TIOParamsVals& record) const override {
        TIEBitmap holder;
        return std::make_unique<PsEncodedPage>(
            leafrun::encodePage(bilevelOrBgr24(page, holder), record));
    }
    // The cast relies on the page coming from this class's encodePage. std::ferror stays set once
    // a write has failed, so a failure in the header or an earlier page also gives false here.
    bool writePage(EncodedPage& page, TIOParamsVals&) override {
        writeEncodedPage(m_state, m_stream, static_cast<PsEncodedPage&>(page));
        return !std::ferror(m_out.file());
    }
    void end(const TIOParamsVals&) override { PsWriteTrailer(m_state, m_stream); }

private:
    AtomicOutput& m_out;
    FileStream m_stream;
    const LocalTimeSource& m_clock;
    PsWriterState m_state;
};

} // namespace

bool SavePsDocument(DocumentPages& pages, const std::string& fileName, WriterProgress& progress,
                    const LocalTimeSource& clock) {
    return SaveDocument(pages, fileName, progress, [&clock](AtomicOutput& out) {
        return std::make_unique<PsDocumentWriter>(out, clock);
    });
}

bool SavePsDocument(DocumentPages& pages, AtomicOutput& out, WriterProgress& progress,
                    const LocalTimeSource& clock) {
    // The writer keeps references to `out` and `clock`, so both must outlive the save.
    PsDocumentWriter writer(out, clock);
    return SaveDocument(pages, out, progress, writer);
}

bool SavePsPage(const TIEBitmapView& page, TIOParamsVals& record, const std::string& fileName,
                const LocalTimeSource& clock) {
    return saveAtomically(fileName,
                          [&](AtomicOutput& out) { return SavePsPage(page, record, out, clock); });
}

bool SavePsPage(const TIEBitmapView& page, TIOParamsVals& record, AtomicOutput& out,
                const LocalTimeSource& clock) {
    FileStream stream(out.file());
    TIEBitmap holder;
    // The header is already in `out` when the page is encoded, so an exception from PsWritePage
    // leaves an incomplete file there. Write errors are not looked at step by step; the result
    // comes from flushed() at the end.
    PsWriterState state = PsWriteHeader(stream, record, currentLocalTime(clock));
    PsWritePage(state, stream, bilevelOrBgr24(page, holder), record);
    PsWriteTrailer(state, stream);
    return flushed(out);
}

} // namespace leafrun
