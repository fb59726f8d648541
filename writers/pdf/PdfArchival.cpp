/*
 * Builds the data blocks that an archival PDF embeds: an sRGB ICC profile, an XMP metadata packet
 * and a 16-byte file identifier. The profile is assembled in one growing byte vector, where space
 * for the header and tag table is reserved first and patched once offsets and sizes are known. The
 * XMP packet is concatenated as text, with each record field passing through the UTF-8 check and
 * XML escaping. The functions share no state and read no clock, so equal arguments give equal
 * bytes.
 */
#include "writers/pdf/PdfArchival.h"

#include <cmath>
#include <cstdio>

namespace leafrun {

namespace {

// Stores v big-endian, as ICC profiles require, over four bytes that must already exist; append32
// makes the room first.
void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v >> 24);
    out[at + 1] = static_cast<std::uint8_t>(v >> 16);
    out[at + 2] = static_cast<std::uint8_t>(v >> 8);
    out[at + 3] = static_cast<std::uint8_t>(v);
}

void append32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.resize(out.size() + 4);
    put32(out, out.size() - 4, v);
}

// Copies exactly four characters and no terminator, so shorter signatures need padding with
// spaces, as in "XYZ ".
void appendSig(std::vector<std::uint8_t>& out, const char* sig) {
    out.insert(out.end(), sig, sig + 4);
}

// Signed fixed point with 16 fraction bits: 1.0 becomes 0x00010000 and 0.9642 becomes 63190 =
// 0xF6D6. Going through int32_t gives negative values their two's complement form. v must lie
// within -32768 to just under 32768.
std::uint32_t s15Fixed16(double v) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(v * 65536.0)));
}

std::vector<std::uint8_t> xyzTag(double x, double y, double z) {
    std::vector<std::uint8_t> t;
    appendSig(t, "XYZ ");
    append32(t, 0);
    append32(t, s15Fixed16(x));
    append32(t, s15Fixed16(y));
    append32(t, s15Fixed16(z));
    return t;
}

std::vector<std::uint8_t> textDescriptionTag(const std::string& text) {
    std::vector<std::uint8_t> t;
    appendSig(t, "desc");
    append32(t, 0);
    // The count includes the terminating zero: the 17 characters of "sRGB IEC61966-2.1" are stored
    // as 18.
    append32(t, static_cast<std::uint32_t>(text.size() + 1));
    t.insert(t.end(), text.begin(), text.end());
    t.push_back(0);
    append32(t, 0); // Unicode language
    append32(t, 0); // Unicode count
    t.push_back(0); // ScriptCode code
    t.push_back(0);
    t.push_back(0); // ScriptCode count
    // The Macintosh description field has a fixed 67 bytes and must be present even though its
    // count is 0.
    t.resize(t.size() + 67, 0);
    return t;
}

std::vector<std::uint8_t> textTag(const std::string& text) {
    std::vector<std::uint8_t> t;
    appendSig(t, "text");
    append32(t, 0);
    t.insert(t.end(), text.begin(), text.end());
    t.push_back(0);
    return t;
}

std::vector<std::uint8_t> srgbCurveTag() {
    constexpr int n = 1024;
    std::vector<std::uint8_t> t;
    appendSig(t, "curv");
    append32(t, 0);
    append32(t, n);
    for (int i = 0; i < n; ++i) {
        // Dividing by n - 1 makes the last entry exactly 1.0, stored as 65535. Entries 0 to 41
        // fall on the straight part of the sRGB curve (entry 41 is 203), the rest on the power
        // part.
        const double v = double(i) / (n - 1);
        const double linear = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        const auto w = static_cast<std::uint16_t>(std::lround(linear * 65535.0));
        t.push_back(static_cast<std::uint8_t>(w >> 8));
        t.push_back(static_cast<std::uint8_t>(w));
    }
    return t;
}

bool isUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const int extra = b < 0x80             ? 0
                          : (b & 0xE0) == 0xC0 ? 1
                          : (b & 0xF0) == 0xE0 ? 2
                          : (b & 0xF8) == 0xF0 ? 3
                                               : -1;
        // Rejects a byte that cannot lead a sequence, and a sequence cut off by the end of the
        // text: a final 0xC3 needs one more byte, so i + 1 reaches size(). Empty text passes.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size())
            return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0xC0) != 0x80)
                return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// XML text: the Info dictionary stores bytes that are not UTF-8 as they are
// (readers take them as PDFDocEncoding, Latin-1 above 0xA0), so the XMP
// gets them as Latin-1 too.
std::string xmlEscaped(const std::string& raw) {
    std::string text;
    // The choice covers the whole string: one malformed sequence makes every byte count as
    // Latin-1.
    if (isUtf8(raw)) {
        text = raw;
    } else {
        for (const char c : raw) {
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x80) {
                text += c;
            } else {
                // Latin-1 codes from 0x80 up take two UTF-8 bytes: 0xE9 becomes 0xC3 0xA9.
                text += static_cast<char>(0xC0 | (b >> 6));
                text += static_cast<char>(0x80 | (b & 0x3F));
            }
        }
    }
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // Control characters are not allowed in XML 1.0.
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r')
                out += c;
            break;
        }
    }
    return out;
}

} // namespace

// The layout is a 128-byte header, a tag count, nine table entries of 12 bytes (signature, offset,
// size), then the tag data from offset 240.
std::vector<std::uint8_t> srgbIccProfile() {
    struct Tag {
        const char* sig;
        std::vector<std::uint8_t> data;
    };
    const std::vector<std::uint8_t> curve = srgbCurveTag();
    const Tag tags[] = {
        {"desc", textDescriptionTag("sRGB IEC61966-2.1")},
        {"cprt", textTag("No copyright, use freely")},
        {"wtpt", xyzTag(0.9642, 1.0, 0.8249)},
        {"rXYZ", xyzTag(0.4360747, 0.2225045, 0.0139322)},
        {"gXYZ", xyzTag(0.3850649, 0.7168786, 0.0971045)},
        {"bXYZ", xyzTag(0.1430804, 0.0606169, 0.7141733)},
        {"rTRC", curve},
        {"gTRC", curve},
        {"bTRC", curve},
    };
    constexpr std::size_t tagCount = sizeof tags / sizeof tags[0];

    std::vector<std::uint8_t> p(128, 0);
    append32(p, tagCount);
    const std::size_t table = p.size();
    p.resize(table + 12 * tagCount);
    // 0 means the curve is not written yet; no tag can start there because the header does.
    std::size_t curveAt = 0;
    for (std::size_t i = 0; i < tagCount; ++i) {
        std::size_t at = p.size();
        // The three colour channels have the same curve, so the green and blue entries point at
        // the data stored for red.
        const bool sharedCurve = tags[i].data == curve && curveAt != 0;
        if (sharedCurve) {
            at = curveAt;
        } else {
            p.insert(p.end(), tags[i].data.begin(), tags[i].data.end());
            // Tag data must start on a multiple of four, but the table keeps the unpadded size:
            // "cprt" has 33 bytes at 348, and "wtpt" follows at 384 instead of 381.
            while (p.size() % 4)
                p.push_back(0);
            if (tags[i].data == curve)
                curveAt = at;
        }
        std::copy(tags[i].sig, tags[i].sig + 4,
                  p.begin() + static_cast<std::ptrdiff_t>(table + 12 * i));
        put32(p, table + 12 * i + 4, static_cast<std::uint32_t>(at));
        put32(p, table + 12 * i + 8, static_cast<std::uint32_t>(tags[i].data.size()));
    }

    // The total size can be filled in only now that all tags are appended.
    put32(p, 0, static_cast<std::uint32_t>(p.size()));
    put32(p, 8, 0x02100000); // version 2.1
    // Three adjacent header fields at bytes 12 to 23: display device class, RGB data, XYZ
    // connection space.
    std::copy_n("mntrRGB XYZ ", 12, p.begin() + 12);
    // Creation date: 2000-01-01 00:00:00 (fixed, so the profile is too).
    const std::uint16_t date[6] = {2000, 1, 1, 0, 0, 0};
    for (std::size_t i = 0; i < 6; ++i) {
        p[24 + 2 * i] = static_cast<std::uint8_t>(date[i] >> 8);
        p[25 + 2 * i] = static_cast<std::uint8_t>(date[i]);
    }
    std::copy_n("acsp", 4, p.begin() + 36);
    put32(p, 64, 0); // perceptual
    // The D50 illuminant of the connection space, equal to the "wtpt" tag above.
    put32(p, 68, s15Fixed16(0.9642));
    put32(p, 72, s15Fixed16(1.0));
    put32(p, 76, s15Fixed16(0.8249));
    return p;
}

std::string xmpDate(const std::tm& t) {
    char text[64];
    // std::tm counts years from 1900 and months from 0, so tm_year 100 with tm_mon 0 prints as
    // 2000-01.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string pdfaXmp(const TIOParamsVals& record, const std::tm& created) {
    const std::string date = xmpDate(created);
    // The begin attribute holds the UTF-8 byte order mark, which tells packet scanners the
    // encoding; all text added below must therefore be UTF-8.
    std::string x = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                    "<rdf:Description rdf:about=\"\"\n"
                    " xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"\n"
                    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
                    " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
                    " xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
                    "<pdfaid:part>2</pdfaid:part>\n"
                    "<pdfaid:conformance>B</pdfaid:conformance>\n"
                    "<dc:format>application/pdf</dc:format>\n";
    // Title and description are language alternatives in XMP and need the rdf:Alt wrapper, whereas
    // the author is an ordered list. Empty fields leave no element at all. Only the text is
    // escaped, so name must be a valid element name.
    const auto alt = [&x](const char* name, const std::string& text) {
        if (!text.empty())
            x += std::string("<") + name + "><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
                 xmlEscaped(text) + "</rdf:li></rdf:Alt></" + name + ">\n";
    };
    const auto simple = [&x](const char* name, const std::string& text) {
        if (!text.empty())
            x += std::string("<") + name + ">" + xmlEscaped(text) + "</" + name + ">\n";
    };
    alt("dc:title", record.PdfTitle);
    if (!record.PdfAuthor.empty())
        x += "<dc:creator><rdf:Seq><rdf:li>" + xmlEscaped(record.PdfAuthor) +
             "</rdf:li></rdf:Seq></dc:creator>\n";
    alt("dc:description", record.PdfSubject);
    simple("pdf:Keywords", record.PdfKeywords);
    simple("xmp:CreatorTool", record.PdfCreator);
    simple("pdf:Producer", record.PdfProducer);
    x += "<xmp:CreateDate>" + date + "</xmp:CreateDate>\n";
    x += "<xmp:MetadataDate>" + date + "</xmp:MetadataDate>\n";
    x += "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
    return x;
}

std::string fileIdentifier(const std::string& seed) {
    // Two FNV-1a hashes with different offsets: 128 bits.
    std::uint64_t a = 0xcbf29ce484222325ULL, b = 0x84222325cbf29ce4ULL;
    for (const char c : seed) {
        a = (a ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
        b = (b ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
        // The extra mixing makes b differ from a plain FNV-1a hash in more than its starting
        // value.
        b ^= b >> 29;
    }
    // The result is 16 raw bytes, high byte of each hash first. Zero bytes may occur, so callers
    // must go by size() and not treat it as a C string. Equal seeds give equal identifiers.
    std::string id(16, '\0');
    for (int i = 0; i < 8; ++i) {
        id[static_cast<std::size_t>(i)] = static_cast<char>(a >> (56 - 8 * i));
        id[static_cast<std::size_t>(8 + i)] = static_cast<char>(b >> (56 - 8 * i));
    }
    return id;
}

} // namespace leafrun
