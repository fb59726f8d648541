/*
 * Turns recognised words into PDF text operators and builds the font those operators name.
 * pdfTextLayerContent converts pixel boxes to paper points and writes the words as hex strings of
 * UTF-16 units. addPdfTextFont registers the font's dictionaries and streams, embedding the
 * program from glyphlessTrueTypeFont and adding the map that turns codes back into text. The two
 * sides meet in kAdvance, kAscent and kDescent: the font sizes and horizontal scales worked out
 * for the words hold only while the font declares the same metrics.
 */
#include "writers/pdf/PdfTextLayer.h"

#include "writers/pdf/Utf8.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace leafrun {

namespace {

// Glyph advance of the font, in thousandths of the em.
constexpr int kAdvance = 500;
// Ascent minus descent is 800 + 200 = 1000 units, one em, so the font size comes out equal to the
// height of the type in points.
constexpr int kAscent = 800;
constexpr int kDescent = -200;

// Writes fixed notation, since PDF numbers have no exponent form, and drops needless digits: with
// two decimals 12.5 gives 12.5 and 3 gives 3. NaN and infinities become 0.
void appendNumber(std::string& out, double value, int decimals) {
    if (!std::isfinite(value))
        value = 0;
    char buf[64];
    auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    // A huge value in fixed notation can need more than the 64 characters of buf; it is written as
    // 0.
    if (ec != std::errc()) {
        out += '0';
        return;
    }
    std::string_view text(buf, static_cast<std::size_t>(end - buf));
    // Zeros are cut only behind a decimal point, otherwise 100 would shrink to 1. The point itself
    // also stops the loop.
    if (text.find('.') != std::string_view::npos) {
        while (text.back() == '0')
            text.remove_suffix(1);
        if (text.back() == '.')
            text.remove_suffix(1);
    }
    // A tiny negative value such as -0.001 rounds to -0.00 and is cut to -0 above.
    if (text == "-0")
        text = "0";
    out += text;
}

// UTF-8 to UTF-16 code units of the Basic Multilingual Plane; a character
// outside it, a surrogate or a malformed byte becomes U+FFFD.
std::vector<std::uint16_t> utf16Units(const std::string& utf8) {
    std::vector<std::uint16_t> units;
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = 0xFFFD;
        std::size_t step = 1;
        if (const std::optional<char32_t> v = utf8CharAt(utf8, i, step)) {
            if (*v <= 0xFFFF && !(*v >= 0xD800 && *v <= 0xDFFF))
                c = *v;
        } else {
            // After a failed decode the loop must still move on, whatever the decoder left in
            // step, so exactly one byte is skipped.
            step = 1;
        }
        units.push_back(static_cast<std::uint16_t>(c));
        i += step;
    }
    return units;
}

// Four digits per unit, high byte first, because the font's Identity-H encoding reads two-byte
// codes: the letter A becomes <0041>.
void appendHexUnits(std::string& out, const std::vector<std::uint16_t>& units) {
    static const char digits[] = "0123456789ABCDEF";
    out += '<';
    for (const std::uint16_t u : units)
        for (int shift = 12; shift >= 0; shift -= 4)
            out += digits[(u >> shift) & 0xF];
    out += '>';
}

// Sorts its own copy. The list must not be empty; with an even count the upper middle value is
// taken, so 10, 12, 14, 20 gives 14.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// compressBound gives room for the worst case; compress2 then lowers size to the bytes really
// written, and the vector is cut to that.
std::vector<std::uint8_t> deflated(const std::vector<std::uint8_t>& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<std::uint8_t> out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9) != Z_OK)
        throw std::runtime_error("zlib could not compress the text layer's font");
    out.resize(size);
    return out;
}

// The target must have been through RegisterObject first, as the reference copies its object
// number.
std::unique_ptr<TIEPDFObject> ref(const TIEPDFObject& target) {
    return pdfRef(target.ObjectNumber, 0);
}

// Big-endian table writer for the font program.
struct Bytes {
    std::vector<std::uint8_t> Data;
    // Keeps the low 16 bits, so a negative metric is stored in two's complement: -200 becomes
    // 0xFF38.
    void u16(int v) {
        Data.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        Data.push_back(static_cast<std::uint8_t>(v & 0xFF));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<int>(v >> 16));
        u16(static_cast<int>(v & 0xFFFF));
    }
    void zeros(std::size_t n) { Data.insert(Data.end(), n, 0); }
};

// Adds the data up as big-endian 32-bit words modulo 2^32. Bytes missing from the last word count
// as zero, so the sum is the same before and after a table is padded: 01 02 03 counts as
// 0x01020300.
std::uint32_t tableChecksum(const std::vector<std::uint8_t>& data) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < data.size(); i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k)
            word = (word << 8) | (i + k < data.size() ? data[i + k] : 0u);
        sum += word;
    }
    return sum;
}

} // namespace

std::string pdfTextLayerContent(const PageText& text, int width, int height, DrawnSize drawn,
                                int paperHeight) {
    std::string out;
    // Besides there being nothing to draw, this keeps the two divisions below from dividing by
    // zero.
    if (text.Failed || width <= 0 || height <= 0 || drawn.Width <= 0 || drawn.Height <= 0)
        return out;
    const double sx = double(drawn.Width) / width;
    const double sy = double(drawn.Height) / height;
    // The image hangs from the top of the paper, and PDF measures y upwards from the bottom: on
    // paper 842 points high an image drawn 800 high starts at 42.
    const double bottom = double(paperHeight) - drawn.Height;
    for (const TextLine& line : text.Lines) {
        std::vector<double> heights;
        for (const TextWord& word : line.Words)
            if (!word.Text.empty() && word.Right > word.Left && word.Bottom > word.Top)
                heights.push_back(double(word.Bottom - word.Top));
        // The filter here is the same as the one that fills words below, so a line that gets past
        // this point has at least one word to draw.
        if (heights.empty())
            continue;
        // The font size that makes the font's ascent and descent span the
        // line's type (or, not knowing it, a typical word's box).
        const double typeHeight =
            line.TypeHeight > 0 ? line.TypeHeight : median(std::move(heights));
        // Type 24 pixels high at 0.5 points per pixel gives size 12. The lower limit of 0.5 keeps
        // unitWidth above zero, which the scales below divide by.
        const double fontSize = std::max(typeHeight * sy * 1000.0 / (kAscent - kDescent), 0.5);
        // The baseline's direction on the paper.
        const double slope = std::isfinite(line.BaselineSlope) ? line.BaselineSlope : 0.0;
        // Slope counts pixels downwards per pixel to the right, while PDF's y grows upwards, hence
        // the minus. The axes are scaled separately because sx and sy can differ slightly.
        const double angle = std::atan2(-slope * sy, sx);
        const double cosA = std::cos(angle), sinA = std::sin(angle);
        const double stretch = std::hypot(sx, slope * sy); // points per pixel along it

        out += "BT\n3 Tr\n/";
        out += kPdfTextFontName;
        out += ' ';
        appendNumber(out, fontSize, 2);
        out += " Tf\n";
        std::vector<const TextWord*> words;
        for (const TextWord& word : line.Words)
            if (!word.Text.empty() && word.Right > word.Left && word.Bottom > word.Top)
                words.push_back(&word);
        // Width of one code at 100% scale: 6 points at size 12.
        const double unitWidth = kAdvance / 1000.0 * fontSize;
        for (std::size_t i = 0; i < words.size(); ++i) {
            const TextWord& word = *words[i];
            const std::vector<std::uint16_t> units = utf16Units(word.Text);
            // BaselineY holds at the line's left end. With slope 0.01, a word starting 200 pixels
            // further right has its baseline 2 pixels lower.
            const double baseY = line.BaselineY + slope * (word.Left - line.Left);
            // Six numbers for Tm: the rotation, then the word's start in points. Tm replaces the
            // previous matrix, so each word is placed on its own and rounding errors do not add up
            // along the line.
            appendNumber(out, cosA, 5);
            out += ' ';
            appendNumber(out, sinA, 5);
            out += ' ';
            appendNumber(out, -sinA, 5);
            out += ' ';
            appendNumber(out, cosA, 5);
            out += ' ';
            appendNumber(out, word.Left * sx, 2);
            out += ' ';
            appendNumber(out, bottom + (height - baseY) * sy, 2);
            out += " Tm\n";
            // A word 100 pixels wide at 0.5 points per pixel must fill 50 points; five units of 6
            // points give 30, so the scale is 166.67 percent. units is not empty, as the words
            // kept have text and each decoding step yields a unit.
            appendNumber(
                out,
                100.0 * (word.Right - word.Left) * stretch / (double(units.size()) * unitWidth), 2);
            out += " Tz\n";
            appendHexUnits(out, units);
            out += " Tj\n";
            // The space after a word fills the gap to the next one, so the
            // line's text runs on without holes.
            if (i + 1 < words.size()) {
                // Words that touch or overlap still get a space one pixel wide, so the scale stays
                // positive and the words stay apart when copied.
                const double gap = std::max(words[i + 1]->Left - word.Right, 1);
                appendNumber(out, 100.0 * gap * stretch / unitWidth, 2);
                out += " Tz\n<0020> Tj\n";
            }
        }
        out += "ET\n";
    }
    return out;
}

// Builds each table on its own, then the table directory, then the padded table data, and last
// patches the one checksum that depends on the whole file.
std::vector<std::uint8_t> glyphlessTrueTypeFont() {
    struct Table {
        const char* Tag;
        std::vector<std::uint8_t> Data;
    };
    Bytes cmap; // format 4, no character mapped: codes reach the glyph by CID
    // One subtable, for platform 3 and encoding 1, starting at byte 12, after the 4-byte header
    // and its 8-byte record. It is 24 bytes long and holds only the closing segment 0xFFFF that
    // format 4 demands.
    cmap.u16(0);
    cmap.u16(1);
    cmap.u16(3);
    cmap.u16(1);
    cmap.u32(12);
    cmap.u16(4);
    cmap.u16(24);
    cmap.u16(0);
    cmap.u16(2);
    cmap.u16(2);
    cmap.u16(0);
    cmap.u16(0);
    cmap.u16(0xFFFF);
    cmap.u16(0);
    cmap.u16(0xFFFF);
    cmap.u16(1);
    cmap.u16(0);
    Bytes glyf; // both glyphs empty
    Bytes head;
    head.u32(0x00010000);
    head.u32(0x00010000);
    head.u32(0); // checkSumAdjustment, set below
    head.u32(0x5F0F3CF5);
    head.u16(0x000B);
    head.u16(1000);
    // Zero dates keep the program's bytes the same on every run.
    head.zeros(16); // created, modified
    head.u16(0);
    head.u16(kDescent & 0xFFFF);
    head.u16(kAdvance);
    head.u16(kAscent);
    head.u16(0);
    head.u16(3);
    head.u16(2);
    head.u16(0); // short loca
    head.u16(0);
    Bytes hhea;
    hhea.u32(0x00010000);
    hhea.u16(kAscent);
    hhea.u16(kDescent & 0xFFFF);
    hhea.u16(0);
    hhea.u16(kAdvance);
    hhea.zeros(6);
    hhea.u16(1);
    hhea.u16(0);
    hhea.zeros(12);
    hhea.u16(0);
    hhea.u16(2);
    Bytes hmtx;
    for (int g = 0; g < 2; ++g) {
        hmtx.u16(kAdvance);
        hmtx.u16(0);
    }
    Bytes loca;
    // Two glyphs need three offsets; as all are 0, each glyph has length zero, which is how
    // TrueType marks an empty one.
    for (int g = 0; g < 3; ++g)
        loca.u16(0);
    Bytes maxp;
    maxp.u32(0x00010000);
    maxp.u16(2);
    maxp.zeros(8);
    maxp.u16(2); // maxZones
    maxp.zeros(16);
    Bytes name; // no records
    name.u16(0);
    name.u16(0);
    name.u16(6);
    Bytes post;
    post.u32(0x00030000);
    post.u32(0);
    post.u16(-100 & 0xFFFF);
    post.u16(50);
    post.u32(1);
    post.zeros(16);

    // The tags are in ascending order, as the table directory requires; a new table must keep to
    // it.
    std::vector<Table> tables = {{"cmap", cmap.Data}, {"glyf", glyf.Data}, {"head", head.Data},
                                 {"hhea", hhea.Data}, {"hmtx", hmtx.Data}, {"loca", loca.Data},
                                 {"maxp", maxp.Data}, {"name", name.Data}, {"post", post.Data}};
    Bytes font;
    const int count = static_cast<int>(tables.size());
    int power = 1, log2 = 0;
    // Finds the largest power of two not above the table count for the directory's search fields:
    // nine tables give 8 and 3, so 128, 3 and 16 are written.
    while (power * 2 <= count) {
        power *= 2;
        ++log2;
    }
    font.u32(0x00010000);
    font.u16(count);
    font.u16(power * 16);
    font.u16(log2);
    font.u16(count * 16 - power * 16);
    // The first table follows the 12-byte header and the 16-byte records: 156 for nine tables.
    std::uint32_t offset = 12 + 16 * static_cast<std::uint32_t>(count);
    std::size_t headOffset = 0;
    for (const Table& table : tables) {
        for (int k = 0; k < 4; ++k)
            font.Data.push_back(static_cast<std::uint8_t>(table.Tag[k]));
        font.u32(tableChecksum(table.Data));
        font.u32(offset);
        font.u32(static_cast<std::uint32_t>(table.Data.size()));
        if (std::string_view(table.Tag) == "head")
            headOffset = offset;
        // Tables start on multiples of four, so 54 bytes take up 56. The loop that writes the data
        // pads in the same way, or these offsets would be wrong.
        offset += static_cast<std::uint32_t>((table.Data.size() + 3) & ~std::size_t(3));
    }
    for (const Table& table : tables) {
        font.Data.insert(font.Data.end(), table.Data.begin(), table.Data.end());
        font.zeros(((table.Data.size() + 3) & ~std::size_t(3)) - table.Data.size());
    }
    // Must be computed while the field still holds zero, over the finished file. It goes to byte 8
    // of head, behind the version and the revision.
    const std::uint32_t adjustment = 0xB1B0AFBAu - tableChecksum(font.Data);
    for (int k = 0; k < 4; ++k)
        font.Data[headOffset + 8 + static_cast<std::size_t>(k)] =
            static_cast<std::uint8_t>(adjustment >> (24 - 8 * k));
    return std::move(font.Data);
}

// The three dictionaries are registered empty first, so they have object numbers and can refer to
// each other and to the streams whatever the order they are filled in.
TIEPDFDictionaryObject* addPdfTextFont(TIEPDFObjectList& objects) {
    TIEPDFDictionaryObject* type0 = RegisterObject(objects, pdfDictionary());
    TIEPDFDictionaryObject* cidFont = RegisterObject(objects, pdfDictionary());
    TIEPDFDictionaryObject* descriptor = RegisterObject(objects, pdfDictionary());

    const std::vector<std::uint8_t> program = glyphlessTrueTypeFont();
    TIEPDFStreamObject* fontFile = RegisterObject(objects, pdfStream(deflated(program)));
    fontFile->Dictionary->Add("Filter", pdfName("FlateDecode"));
    // Length1 is the size before compression, not that of the stream.
    fontFile->Dictionary->Add("Length1", pdfNumber(static_cast<double>(program.size())));

    // Every code (a UTF-16 unit) is drawn with glyph 1.
    std::vector<std::uint8_t> toGlyph(2 * 65536);
    // The map holds two bytes per code, high byte first; setting the odd ones makes every entry
    // 0x0001.
    for (std::size_t i = 1; i < toGlyph.size(); i += 2)
        toGlyph[i] = 1;
    TIEPDFStreamObject* cidToGid = RegisterObject(objects, pdfStream(deflated(toGlyph)));
    cidToGid->Dictionary->Add("Filter", pdfName("FlateDecode"));

    // Each code means itself; surrogate codes mean nothing.
    std::string cmap = "/CIDInit /ProcSet findresource begin\n"
                       "12 dict begin\n"
                       "begincmap\n"
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                       "/CMapName /Adobe-Identity-UCS def\n"
                       "/CMapType 2 def\n"
                       "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<int> highBytes;
    for (int hi = 0; hi < 256; ++hi)
        if (hi < 0xD8 || hi > 0xDF)
            highBytes.push_back(hi);
    static const char digits[] = "0123456789ABCDEF";
    const auto hex2 = [](int v) { return std::string{digits[v >> 4], digits[v & 15]}; };
    // A bfrange block may hold at most 100 entries, so the 248 high bytes left without surrogates
    // go out as 100, 100 and 48.
    for (std::size_t start = 0; start < highBytes.size(); start += 100) {
        const std::size_t end = std::min(highBytes.size(), start + 100);
        cmap += std::to_string(end - start) + " beginbfrange\n";
        for (std::size_t i = start; i < end; ++i) {
            const std::string hi = hex2(highBytes[i]);
            // Each range stays within one high byte, as only the last byte of a code may vary
            // inside a range: <0400> <04FF> <0400>.
            cmap += "<" + hi + "00> <" + hi + "FF> <" + hi + "00>\n";
        }
        cmap += "endbfrange\n";
    }
    cmap += "endcmap\n"
            "CMapName currentdict /CMap defineresource pop\n"
            "end\n"
            "end\n";
    TIEPDFStreamObject* toUnicode = RegisterObject(objects, pdfStream(cmap.data(), cmap.size()));

    type0->Add("Type", pdfName("Font"));
    type0->Add("Subtype", pdfName("Type0"));
    type0->Add("BaseFont", pdfName("GlyphLessFont"));
    type0->Add("Encoding", pdfName("Identity-H"));
    auto descendants = pdfArray();
    descendants->Add(ref(*cidFont));
    type0->Add("DescendantFonts", std::move(descendants));
    type0->Add("ToUnicode", ref(*toUnicode));

    cidFont->Add("Type", pdfName("Font"));
    cidFont->Add("Subtype", pdfName("CIDFontType2"));
    cidFont->Add("BaseFont", pdfName("GlyphLessFont"));
    auto systemInfo = pdfDictionary();
    systemInfo->Add("Registry", pdfString("Adobe"));
    systemInfo->Add("Ordering", pdfString("Identity"));
    systemInfo->Add("Supplement", pdfNumber(0));
    cidFont->Add("CIDSystemInfo", std::move(systemInfo));
    cidFont->Add("FontDescriptor", ref(*descriptor));
    // There is no W array, so this width counts for every code; pdfTextLayerContent computes its
    // scales from the same constant.
    cidFont->Add("DW", pdfNumber(kAdvance));
    cidFont->Add("CIDToGIDMap", ref(*cidToGid));

    descriptor->Add("Type", pdfName("FontDescriptor"));
    descriptor->Add("FontName", pdfName("GlyphLessFont"));
    descriptor->Add("Flags", pdfNumber(5)); // fixed pitch, symbolic
    auto bbox = pdfArray();
    for (const int v : {0, kDescent, kAdvance, kAscent})
        bbox->Add(pdfNumber(v));
    descriptor->Add("FontBBox", std::move(bbox));
    descriptor->Add("ItalicAngle", pdfNumber(0));
    descriptor->Add("Ascent", pdfNumber(kAscent));
    descriptor->Add("Descent", pdfNumber(kDescent));
    descriptor->Add("CapHeight", pdfNumber(kAscent));
    descriptor->Add("StemV", pdfNumber(80));
    descriptor->Add("FontFile2", ref(*fontFile));
    return type0;
}

} // namespace leafrun
