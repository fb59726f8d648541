/*
 * Builds a PDF from bitmap pages in memory objects and writes it in one pass at the end. BeginPdf
 * makes the catalog and the resources that the pages share; each page is then encoded to an image
 * object, given a text layer if there is one, and added with its content stream and page
 * dictionary. FinishPdf adds the page tree, the Info dictionary and, for archival files, the
 * metadata and colour profile, and then writes everything. Encoding is kept apart from adding,
 * because encoding touches no document while adding hands out object numbers and must follow page
 * order. PdfDocumentWriter fits these steps to the common document save; SavePdfPage runs them
 * directly for one page.
 */
#include "writers/pdf/PdfWriter.h"

#include "writers/pdf/Utf8.h"

#include "imaging/TIEConvert.h"
#include "writers/JpegData.h"
#include "writers/codecs/CcittEncoder.h"
#include "writers/codecs/FlateImage.h"
#include "writers/codecs/Jbig2Encoder.h"
#include "writers/codecs/Lzw.h"
#include "writers/codecs/RunLength.h"
#include "writers/pdf/PdfArchival.h"
#include "writers/pdf/PdfTextLayer.h"

#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

namespace leafrun {

namespace {

// The target has to be registered already, since its object number is copied here.
std::unique_ptr<TIEPDFObject> ref(const TIEPDFObject& target) {
    return pdfRef(target.ObjectNumber, 0);
}

// Bilevel rows, ceil(width / 8) bytes each, joined top to bottom.
std::vector<std::uint8_t> joinedRows(const TIEBitmapView& page) {
    // Copying only the used bytes drops the padding a bitmap may have at the end of its rows; a
    // PDF image expects rows to follow each other directly.
    const std::size_t used = page.usedRowBytes();
    std::vector<std::uint8_t> data(used * static_cast<std::size_t>(page.height));
    for (int y = 0; y < page.height; ++y)
        std::copy_n(page.scanline(y), used,
                    data.begin() + static_cast<std::ptrdiff_t>(used * static_cast<std::size_t>(y)));
    return data;
}

// Row y of a Bgr24 page reordered to red, green, blue.
void rgbRow(const TIEBitmapView& page, int y, std::uint8_t* out) {
    const std::uint8_t* in = page.scanline(y);
    for (int x = 0; x < page.width; ++x, in += 3, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
}

std::vector<std::uint8_t> rgbRows(const TIEBitmapView& page) {
    const std::size_t used = 3 * static_cast<std::size_t>(page.width);
    std::vector<std::uint8_t> data(used * static_cast<std::size_t>(page.height));
    for (int y = 0; y < page.height; ++y)
        rgbRow(page, y, data.data() + used * static_cast<std::size_t>(y));
    return data;
}

// Can return null when neither the record nor the system offers an encoder, so callers test the
// result and fall back to uncompressed rows.
TIELzwEncoderProc lzwEncoderOf(const TIOParamsVals& record) {
    return record.LzwEncoder ? record.LzwEncoder : systemLzwEncoder();
}

// Feeds rows (produced by rowOf into a scratch buffer of rowBytes) through
// the LZW encoder as one continuous stream.
template <class RowOf>
std::vector<std::uint8_t> lzwRows(TIELzwEncoderProc encoder, int height, std::size_t rowBytes,
                                  RowOf rowOf) {
    // The encoder keeps its progress in state, which starts null and is passed to each call; the
    // call without data ends the stream. Rows therefore share one LZW stream instead of restarting
    // the code table.
    MemoryStream out;
    LzwEncoderState* state = nullptr;
    std::vector<std::uint8_t> scratch(rowBytes);
    try {
        for (int y = 0; y < height; ++y)
            encoder(rowOf(y, scratch.data()), rowBytes, out, state);
        encoder(nullptr, 0, out, state);
    } catch (...) {
        // When a row or the encoder throws, the stream is not brought to its end, so the state is
        // released here before the exception goes on.
        delete state;
        throw;
    }
    return std::move(out.bytes());
}

std::vector<std::uint8_t> ccittRows(const TIEBitmapView& page, CcittScheme scheme) {
    MemoryStream out;
    CcittEncoder encoder(scheme, static_cast<std::uint32_t>(page.width), out);
    // Starts at the top row and steps by the signed row length, so the rows are read in place
    // without being joined first.
    encoder.encodeRows(page.scanline(0), static_cast<std::ptrdiff_t>(page.rowLength),
                       static_cast<std::uint32_t>(page.height));
    // The bytes may be taken only after finish, which completes the coded data.
    encoder.finish();
    return std::move(out.bytes());
}

// Our rows have 0 for black, JBIG2 1: the encoder inverts them, so the
// image needs no Decode array.
std::vector<std::uint8_t> jbig2Rows(const TIEBitmapView& page) {
    MemoryStream out;
    Jbig2Encoder encoder(static_cast<std::uint32_t>(page.width),
                         static_cast<std::uint32_t>(page.height), out, nullptr, {.invert = true});
    encoder.encodeRows(page.scanline(0), static_cast<std::ptrdiff_t>(page.rowLength),
                       static_cast<std::uint32_t>(page.height));
    encoder.finish();
    return std::move(out.bytes());
}

// k tells the reader the scheme: -1 for Group 4, 1 for two-dimensional Group 3. It must match the
// scheme given to ccittRows. As EndOfBlock is false, the reader stops after Rows rows, so that
// count has to be the page's real height.
std::unique_ptr<TIEPDFDictionaryObject> ccittParms(int k, const TIEBitmapView& page) {
    auto parms = pdfDictionary();
    parms->Add("K", pdfNumber(k));
    parms->Add("BlackIs1", pdfBoolean(true));
    parms->Add("Columns", pdfNumber(page.width));
    parms->Add("Rows", pdfNumber(page.height));
    parms->Add("EndOfLine", pdfBoolean(false));
    parms->Add("Uncompressed", pdfBoolean(true));
    parms->Add("EncodedByteAlign", pdfBoolean(false));
    parms->Add("EndOfBlock", pdfBoolean(false));
    return parms;
}

// Picks the coding for a bilevel page and sets the filter entries that belong to it; size, type
// and subtype are added by encodePageImage. The record may be changed: JPEG has no bilevel form,
// so that choice is replaced by two-dimensional Group 3 and the caller sees the new value.
std::unique_ptr<TIEPDFStreamObject> bilevelImage(const TIEBitmapView& page, TIOParamsVals& record) {
    if (record.PdfCompression == PdfCompressionSel::Jpeg)
        record.PdfCompression = PdfCompressionSel::G3TwoD;

    std::unique_ptr<TIEPDFStreamObject> image;
    switch (record.PdfCompression) {
    case PdfCompressionSel::RunLength: {
        const std::vector<std::uint8_t> rows = joinedRows(page);
        std::vector<std::uint8_t> data;
        // Reserves the worst case up front, so appending does not have to reallocate.
        data.reserve(runLengthBound(rows.size()));
        runLengthEncodeAppend(rows.data(), rows.size(), data);
        image = pdfStream(std::move(data));
        auto filter = pdfArray();
        filter->Add(pdfName("RunLengthDecode"));
        image->Dictionary->Add("Filter", std::move(filter));
        break;
    }
    case PdfCompressionSel::G4:
        // Group 4 gives way to JBIG2 when the record allows it and the encoder takes the page's
        // size; otherwise control falls through to the CCITT case, which still sees G4 and codes
        // Group 4.
        if (record.PdfBilevelJbig2 &&
            Jbig2Encoder::canEncode(static_cast<std::uint32_t>(page.width),
                                    static_cast<std::uint32_t>(page.height))) {
            image = pdfStream(jbig2Rows(page));
            image->Dictionary->Add("Filter", pdfName("JBIG2Decode"));
            break;
        }
        [[fallthrough]];
    case PdfCompressionSel::G3TwoD: {
        // Two selectors arrive here, so the scheme is read back from the record and used for both
        // the encoder and K.
        const bool g4 = record.PdfCompression == PdfCompressionSel::G4;
        image = pdfStream(ccittRows(page, g4 ? CcittScheme::Group4 : CcittScheme::Group3TwoD));
        image->Dictionary->Add("Filter", pdfName("CCITTFaxDecode"));
        image->Dictionary->Add("DecodeParms", ccittParms(g4 ? -1 : 1, page));
        break;
    }
    case PdfCompressionSel::Lzw:
        if (TIELzwEncoderProc encoder = lzwEncoderOf(record)) {
            // The rows already have the layout PDF wants, so the scratch buffer is ignored and the
            // encoder reads the bitmap itself.
            image = pdfStream(lzwRows(encoder, page.height, page.usedRowBytes(),
                                      [&page](int y, std::uint8_t*) { return page.scanline(y); }));
            image->Dictionary->Add("Filter", pdfName("LZWDecode"));
            break;
        }
        [[fallthrough]];
    default:
        // Selector 0, and values no bilevel form is defined for: plain rows.
        image = pdfStream(joinedRows(page));
        break;
    }
    image->Dictionary->Add("ColorSpace", pdfName("DeviceGray"));
    image->Dictionary->Add("BitsPerComponent", pdfNumber(1));
    return image;
}

// The grey samples of a Bgr24 page whose pixels are all grey.
std::vector<std::uint8_t> greyRows(const TIEBitmapView& page) {
    // Takes the first byte of each pixel, which is its grey value only because the three
    // components are equal; the caller must have checked that with isGreyPage.
    const auto w = static_cast<std::size_t>(page.width);
    std::vector<std::uint8_t> data(w * static_cast<std::size_t>(page.height));
    for (int y = 0; y < page.height; ++y) {
        const std::uint8_t* in = page.scanline(y);
        std::uint8_t* out = data.data() + w * static_cast<std::size_t>(y);
        for (std::size_t x = 0; x < w; ++x)
            out[x] = in[3 * x];
    }
    return data;
}

// Flate data with PNG predictors of joined rows, `colours` components of
// `bits` bits; null when it would not be smaller than `limit` bytes.
std::unique_ptr<TIEPDFStreamObject> flateImage(const std::vector<std::uint8_t>& rows, int width,
                                               int height, int colours, int bits,
                                               std::size_t limit) {
    // Rounds a row up to whole bytes: 2479 pixels of one bit take (2479 + 7) / 8 = 310 bytes.
    const std::size_t rowBytes =
        (static_cast<std::size_t>(width) * static_cast<std::size_t>(colours * bits) + 7) / 8;
    // The predictors compare a byte with the one this far to its left: 3 for RGB, 1 for grey, and
    // 1 also for bilevel rows, where a pixel is smaller than a byte.
    const std::size_t pixelBytes = bits == 8 ? static_cast<std::size_t>(colours) : 1;
    std::vector<std::uint8_t> coded =
        flatePngRows(rows.data(), rowBytes, static_cast<std::size_t>(height), pixelBytes);
    // A tie counts as not smaller, so the caller keeps its other form. Passing SIZE_MAX as the
    // limit means the Flate data is wanted in any case.
    if (coded.size() >= limit)
        return nullptr;
    auto image = pdfStream(std::move(coded));
    image->Dictionary->Add("Filter", pdfName("FlateDecode"));
    auto parms = pdfDictionary();
    // 15 announces PNG prediction with the predictor named in each row. Colors, BitsPerComponent
    // and Columns let the reader work out the same row length as above; if they disagreed, the
    // rows would be decoded out of step.
    parms->Add("Predictor", pdfNumber(15));
    parms->Add("Colors", pdfNumber(colours));
    parms->Add("BitsPerComponent", pdfNumber(bits));
    parms->Add("Columns", pdfNumber(width));
    image->Dictionary->Add("DecodeParms", std::move(parms));
    image->Dictionary->Add("ColorSpace", pdfName(colours == 1 ? "DeviceGray" : "DeviceRGB"));
    image->Dictionary->Add("BitsPerComponent", pdfNumber(bits));
    return image;
}

// Lossless Flate data of the page (grey: one component) when it is smaller
// than `limit` bytes; null otherwise.
std::unique_ptr<TIEPDFStreamObject> flateIfSmaller(const TIEBitmapView& page, bool grey,
                                                   std::size_t limit) {
    return flateImage(grey ? greyRows(page) : rgbRows(page), page.width, page.height, grey ? 1 : 3,
                      8, limit);
}

// With `grey` the JPEG data has one component whatever the record asks.
std::unique_ptr<TIEPDFStreamObject> colourImage(const TIEBitmapView& page,
                                                const TIOParamsVals& record, bool grey) {
    std::unique_ptr<TIEPDFStreamObject> image;
    const TIELzwEncoderProc encoder = lzwEncoderOf(record);
    if (record.PdfCompression == PdfCompressionSel::Jpeg) {
        std::vector<std::uint8_t> jpeg =
            grey ? encodeJpegData(page, record, record.JpegQuality, JpegColorSpaceSel::Grey)
                 : encodeJpegData(page, record);
        // Both forms are made and compared by size: if the JPEG data takes 50,000 bytes, Flate is
        // used at 49,999 or fewer and brings its own complete dictionary.
        if (record.PdfFlateWhenSmaller)
            if (auto flate = flateIfSmaller(page, grey, jpeg.size()))
                return flate;
        image = pdfStream(std::move(jpeg));
        image->Dictionary->Add("Filter", pdfName("DCTDecode"));
        // The colour space the JPEG data really has, not always RGB.
        const int components = grey ? 1 : jpegComponentCount(record.JpegColorSpace);
        // Three components need no special entry and run on to the DeviceRGB lines at the end; one
        // or four return here with their own colour space, since a wrong component count would
        // make the image unreadable.
        if (components != 3) {
            image->Dictionary->Add("ColorSpace",
                                   pdfName(components == 1 ? "DeviceGray" : "DeviceCMYK"));
            image->Dictionary->Add("BitsPerComponent", pdfNumber(8));
            return image;
        }
    } else if (record.PdfCompression == PdfCompressionSel::Lzw && encoder) {
        image = pdfStream(lzwRows(encoder, page.height, 3 * std::size_t(page.width),
                                  [&page](int y, std::uint8_t* scratch) {
                                      // The bitmap stores blue first, so each row is reordered in
                                      // the scratch buffer before the encoder gets it.
                                      rgbRow(page, y, scratch);
                                      return static_cast<const std::uint8_t*>(scratch);
                                  }));
        image->Dictionary->Add("Filter", pdfName("LZWDecode"));
    } else {
        image = pdfStream(rgbRows(page));
    }
    image->Dictionary->Add("ColorSpace", pdfName("DeviceRGB"));
    image->Dictionary->Add("BitsPerComponent", pdfNumber(8));
    return image;
}

void writeInt(std::string& text, long long value) {
    text += std::to_string(value);
}

} // namespace

// The spool is opened first, so a folder that cannot be written to throws before a document
// exists. The document then owns the spool, and addEncodedPage moves image data there when it is
// set.
std::unique_ptr<PdfDocument> BeginPdf(const std::string& spoolFolder) {
    auto spool = std::make_unique<PdfSpool>(spoolFolder);
    std::unique_ptr<PdfDocument> doc = BeginPdf();
    doc->Spool = std::move(spool);
    return doc;
}

// Tries the one-byte PDFDocEncoding first and goes over to UTF-16 with a byte order mark as soon
// as one character has no code there. A euro sign becomes the single byte A0, while a text holding
// a Greek omega is written as FE FF and two bytes per unit.
std::string pdfTextString(std::string_view utf8) {
    // PDFDocEncoding codes 0x18-0x1F and 0x80-0xA0 that differ from Latin-1.
    static const std::pair<char32_t, unsigned char> special[] = {
        {0x02D8, 0x18}, {0x02C7, 0x19}, {0x02C6, 0x1A}, {0x02D9, 0x1B}, {0x02DD, 0x1C},
        {0x02DB, 0x1D}, {0x02DA, 0x1E}, {0x02DC, 0x1F}, {0x2022, 0x80}, {0x2020, 0x81},
        {0x2021, 0x82}, {0x2026, 0x83}, {0x2014, 0x84}, {0x2013, 0x85}, {0x0192, 0x86},
        {0x2044, 0x87}, {0x2039, 0x88}, {0x203A, 0x89}, {0x2212, 0x8A}, {0x2030, 0x8B},
        {0x201E, 0x8C}, {0x201C, 0x8D}, {0x201D, 0x8E}, {0x2018, 0x8F}, {0x2019, 0x90},
        {0x201A, 0x91}, {0x2122, 0x92}, {0xFB01, 0x93}, {0xFB02, 0x94}, {0x0141, 0x95},
        {0x0152, 0x96}, {0x0160, 0x97}, {0x0178, 0x98}, {0x017D, 0x99}, {0x0131, 0x9A},
        {0x0142, 0x9B}, {0x0153, 0x9C}, {0x0161, 0x9D}, {0x017E, 0x9E}, {0x20AC, 0xA0},
    };
    std::u32string chars;
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t length = 0;
        const std::optional<char32_t> c = utf8CharAt(utf8, i, length);
        // Text that is not valid UTF-8 is returned byte for byte instead of being converted
        // halfway.
        if (!c || *c > 0x10FFFF || (*c >= 0xD800 && *c <= 0xDFFF))
            return std::string(utf8);
        chars.push_back(*c);
        i += length;
    }

    std::string doc;
    bool fits = true;
    for (const char32_t c : chars) {
        // The ranges where PDFDocEncoding agrees with Latin-1, plus tab, line feed and carriage
        // return. 0xAD is left out because the encoding has no character there, so a soft hyphen
        // leads to UTF-16.
        if ((c >= 0x20 && c <= 0x7E) || c == 0x09 || c == 0x0A || c == 0x0D ||
            (c >= 0xA1 && c <= 0xFF && c != 0xAD)) {
            doc += static_cast<char>(c);
            continue;
        }
        bool found = false;
        for (const auto& [code, byte] : special)
            if (code == c) {
                doc += static_cast<char>(byte);
                found = true;
                break;
            }
        if (!found) {
            fits = false;
            break;
        }
    }
    if (fits)
        return doc;

    // Starts again from the decoded characters; what doc collected before the misfit is dropped.
    std::string wide = "\xFE\xFF";
    const auto unit = [&wide](char32_t u) {
        wide += static_cast<char>(u >> 8);
        wide += static_cast<char>(u & 0xFF);
    };
    for (const char32_t c : chars) {
        if (c >= 0x10000) {
            // Characters above 0xFFFF become a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
            // which gives D83D and DE00.
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
    }
    return wide;
}

// Sets up what must exist before the first page: the catalog, and one resource dictionary whose
// XObject entry addEncodedPage fills. The page tree waits for FinishPdf, as the pages are not
// known yet.
std::unique_ptr<PdfDocument> BeginPdf() {
    auto doc = std::make_unique<PdfDocument>();
    doc->Catalog = RegisterObject(doc->Objects, pdfDictionary());
    doc->Catalog->Add("Type", pdfName("Catalog"));
    doc->Resources = RegisterObject(doc->Objects, pdfDictionary());
    auto procSet = pdfArray();
    procSet->Add(pdfName("PDF"));
    procSet->Add(pdfName("ImageB"));
    doc->Resources->Add("ProcSet", std::move(procSet));
    doc->Resources->Add("XObject", pdfDictionary());
    return doc;
}

namespace {

// The image XObject of a page, with its whole dictionary; touches no
// document, so any thread may make it.
std::unique_ptr<TIEPDFStreamObject> encodePageImage(const TIEBitmapView& page,
                                                    TIOParamsVals& record) {
    const bool bilevel = page.format == TIEPixelFormat::ie1g;
    // The encoders below read rows either as packed bits or as three bytes per pixel, so other
    // formats are refused here; callers convert with bilevelOrBgr24 first.
    if (page.isEmpty() || !(bilevel || page.format == TIEPixelFormat::ie24RGB))
        throw std::invalid_argument("AddPdfPage needs a bilevel or 24-bit colour page");

    // Grey pages stay grey only as JPEG (or the Flate data that replaces it).
    const bool grey = !bilevel && record.GreyAsGrey &&
                      record.PdfCompression == PdfCompressionSel::Jpeg && isGreyPage(page);
    // The record is updated to describe the image as stored, so the caller's copy changes with the
    // page.
    if (bilevel) {
        record.BitsPerSample = 1;
        record.SamplesPerPixel = 1;
    } else {
        record.BitsPerSample = 8;
        record.SamplesPerPixel = grey ? 1 : 3;
    }

    std::unique_ptr<TIEPDFStreamObject> image;
    if (record.PdfArchival && record.PdfCompression == PdfCompressionSel::Lzw) {
        // PDF/A has no LZW; Flate is as lossless.
        image = bilevel ? flateImage(joinedRows(page), page.width, page.height, 1, 1, SIZE_MAX)
                        : flateIfSmaller(page, false, SIZE_MAX);
    } else {
        image = bilevel ? bilevelImage(page, record) : colourImage(page, record, grey);
    }
    // The encoders have already added entries of their own, so these two are inserted at the front
    // to lead the dictionary.
    image->Dictionary->Insert(0, "Type", pdfName("XObject"));
    image->Dictionary->Insert(1, "Subtype", pdfName("Image"));
    image->Dictionary->Add("Width", pdfNumber(page.width));
    image->Dictionary->Add("Height", pdfNumber(page.height));
    return image;
}

// The text layer's content for page `index`, asked of the record's text
// source with `source` (the page as it came, before any conversion for
// PDF); empty without a source or text. Any thread.
std::string textLayerOf(int index, const TIEBitmapView& source, int width, int height,
                        const TIOParamsVals& record) {
    if (!record.PdfText)
        return {};
    const std::shared_ptr<const PageText> text =
        record.PdfText->textFor(index, source, record.DpiX, record.DpiY);
    if (!text)
        return {};
    // The word boxes are taken as pixels of a width x height page, so source must have the same
    // size as the converted page. FitToPaper gets the same arguments as in addEncodedPage, which
    // is what puts the words over their picture.
    return pdfTextLayerContent(
        *text, width, height,
        FitToPaper(width, height, record.PdfPaperWidth, record.PdfPaperHeight),
        record.PdfPaperHeight);
}

// Adds the page's objects for an image made by encodePageImage, with the
// text layer `text` (content operators) when it is not empty.
void addEncodedPage(PdfDocument& doc, std::unique_ptr<TIEPDFStreamObject> image, int width,
                    int height, const TIOParamsVals& record, const std::string& text) {
    // The data moves out before the image is registered, so a long document does not gather its
    // images in memory. Without a spool the bytes stay in the object until FinishPdf writes them.
    if (doc.Spool)
        image->MoveDataTo(*doc.Spool);
    TIEPDFStreamObject* imageObj = RegisterObject(doc.Objects, std::move(image));
    doc.Images.push_back(imageObj);
    // Counted after the image is added, so names start at lm1. The content stream and the resource
    // entry below must use the same number.
    const long long n = static_cast<long long>(doc.Images.size());

    const DrawnSize drawn = FitToPaper(width, height, record.PdfPaperWidth, record.PdfPaperHeight);
    // The matrix stretches PDF's unit square to the drawn size and moves it to the top of the
    // paper: 595 x 800 on paper 842 high gives 595 0 0 800 0 42. Q undoes it, so that the text
    // operators that follow work in plain paper points.
    std::string content = "q\n";
    writeInt(content, drawn.Width);
    content += " 0 0 ";
    writeInt(content, drawn.Height);
    content += " 0 ";
    writeInt(content, static_cast<long long>(record.PdfPaperHeight) - drawn.Height);
    content += " cm\n/lm";
    writeInt(content, n);
    content += " Do\nQ";
    if (!text.empty()) {
        // One font for all pages, made with the first page that has text.
        if (!doc.TextFont) {
            doc.TextFont = addPdfTextFont(doc.Objects);
            auto fonts = pdfDictionary();
            fonts->Add(kPdfTextFontName, ref(*doc.TextFont));
            doc.Resources->Add("Font", std::move(fonts));
        }
        content += '\n';
        content += text;
    }
    TIEPDFStreamObject* contentObj =
        RegisterObject(doc.Objects, pdfStream(content.data(), content.size()));
    doc.Contents.push_back(contentObj);

    // The cast relies on BeginPdf having stored a dictionary under this key.
    auto* xobjects = static_cast<TIEPDFDictionaryObject*>(doc.Resources->Get("XObject"));
    xobjects->Add("lm" + std::to_string(n), ref(*imageObj));

    auto pageDict = pdfDictionary();
    pageDict->Add("Type", pdfName("Page"));
    pageDict->Add("Resources", ref(*doc.Resources));
    auto mediaBox = pdfArray();
    mediaBox->Add(pdfNumber(0));
    mediaBox->Add(pdfNumber(0));
    mediaBox->Add(pdfNumber(record.PdfPaperWidth));
    mediaBox->Add(pdfNumber(record.PdfPaperHeight));
    pageDict->Add("MediaBox", std::move(mediaBox));
    pageDict->Add("Contents", ref(*contentObj));
    // Parent is still absent from the page; FinishPdf adds it when the tree has an object number.
    doc.Pages.push_back(RegisterObject(doc.Objects, std::move(pageDict)));
}

} // namespace

// Encodes and adds a page in one call. Text is recognised on source when given, so that it sees
// the page before conversion, and on page otherwise. The record may come back changed by
// encodePageImage.
void AddPdfPage(PdfDocument& doc, const TIEBitmapView& page, TIOParamsVals& record, int index,
                const TIEBitmapView* source) {
    std::unique_ptr<TIEPDFStreamObject> image = encodePageImage(page, record);
    const std::string text =
        textLayerOf(index, source ? *source : page, page.width, page.height, record);
    addEncodedPage(doc, std::move(image), page.width, page.height, record, text);
}

// Completes the document and writes it, taking ownership because nothing can be added afterwards.
// Objects still missing are registered first, since the body and the cross-reference table must
// cover the whole list. The record supplies the document's texts and the archival choice.
void FinishPdf(std::unique_ptr<PdfDocument> doc, OutStream& stream, const TIOParamsVals& record,
               const LocalTimeSource& clock) {
    TIEPDFDictionaryObject* tree = RegisterObject(doc->Objects, pdfDictionary());
    tree->Add("Type", pdfName("Pages"));
    auto kids = pdfArray();
    for (TIEPDFDictionaryObject* page : doc->Pages) {
        kids->Add(ref(*page));
        // Links both ways: the tree lists its pages and each page names the tree. The tree is
        // registered before the loop so that this reference has a number.
        page->Add("Parent", ref(*tree));
    }
    tree->Add("Kids", std::move(kids));
    tree->Add("Count", pdfNumber(static_cast<double>(doc->Pages.size())));
    doc->Catalog->Add("Pages", ref(*tree));

    auto info = pdfDictionary();
    const std::pair<const char*, const std::string*> texts[] = {
        {"Title", &record.PdfTitle},     {"Author", &record.PdfAuthor},
        {"Subject", &record.PdfSubject}, {"Keywords", &record.PdfKeywords},
        {"Creator", &record.PdfCreator}, {"Producer", &record.PdfProducer},
    };
    for (const auto& [key, text] : texts)
        if (!text->empty())
            info->Add(key, pdfString(pdfTextString(*text)));
    // The clock is read once, so the Info date and the dates in the XMP packet agree.
    const std::tm now = currentLocalTime(clock);
    char date[96];
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
    std::snprintf(date, sizeof date, "D:%04d%02d%02d%02d%02d%02d", now.tm_year + 1900,
                  now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
    info->Add("CreationDate", pdfString(date));
    TIEPDFDictionaryObject* infoObj = RegisterObject(doc->Objects, std::move(info));

    std::string fileId;
    if (record.PdfArchival) {
        const std::string xmp = pdfaXmp(record, now);
        TIEPDFStreamObject* metadata =
            RegisterObject(doc->Objects, pdfStream(xmp.data(), xmp.size()));
        metadata->Dictionary->Insert(0, "Type", pdfName("Metadata"));
        metadata->Dictionary->Insert(1, "Subtype", pdfName("XML"));
        doc->Catalog->Add("Metadata", ref(*metadata));

        TIEPDFStreamObject* profile = RegisterObject(doc->Objects, pdfStream(srgbIccProfile()));
        // N is the number of components of the profile, three for sRGB.
        profile->Dictionary->Insert(0, "N", pdfNumber(3));
        auto intent = pdfDictionary();
        intent->Add("Type", pdfName("OutputIntent"));
        intent->Add("S", pdfName("GTS_PDFA1"));
        intent->Add("OutputConditionIdentifier", pdfString("sRGB IEC61966-2.1"));
        intent->Add("Info", pdfString("sRGB IEC61966-2.1"));
        intent->Add("DestOutputProfile", ref(*profile));
        auto intents = pdfArray();
        intents->Add(std::move(intent));
        doc->Catalog->Add("OutputIntents", std::move(intents));

        // Date, texts and page count could match for two files saved within the same second, so
        // the image lengths are added. The commas keep them apart: without them 12 and 3 would
        // read the same as 1 and 23.
        std::string seed = std::string(date) + xmp + std::to_string(doc->Pages.size());
        for (const TIEPDFStreamObject* image : doc->Images)
            seed += std::to_string(image->Length()) + ",";
        fileId = fileIdentifier(seed);
    }

    // The order is fixed: the table after the body tells where its objects are. Outside archival
    // mode fileId is passed on empty.
    WriteHeader(stream);
    WriteBody(stream, doc->Objects);
    WriteXrefAndTrailer(stream, doc->Objects, *infoObj, fileId);
    doc.reset();
}

namespace {

// A page's image XObject, waiting for its turn to be registered.
struct PdfEncodedPage final : EncodedPage {
    std::unique_ptr<TIEPDFStreamObject> Image;
    std::string Text; // the text layer's operators
    int Width = 0, Height = 0;
    // Counts the image data and the text operators this page keeps in memory. Image must still be
    // in place, so this cannot be called after writePage has moved it out.
    std::size_t heldBytes() const override { return Image->Data.size() + Text.size(); }
};

// The document save's steps: the document is begun with page 0, every
// image goes to the spool in the output's folder, and the file is written
// in one piece at the end.
class PdfDocumentWriter final : public DocumentWriter {
public:
    PdfDocumentWriter(AtomicOutput& out, const LocalTimeSource& clock)
        : m_out(out), m_clock(clock) {}

    // The spool goes to the folder of the output, as that is where the document's bytes will have
    // to fit anyway.
    void begin(const TIOParamsVals&) override { m_doc = BeginPdf(m_out.folder()); }
    std::unique_ptr<EncodedPage> encodePage(int index, const TIEBitmapView& page,
                                            TIOParamsVals& record) const override {
        // Uses neither m_doc nor another member, so pages can be encoded in parallel and ahead of
        // their turn. What it returns is self-contained: the image, the text and the size that
        // writePage needs for placing them.
        auto encoded = std::make_unique<PdfEncodedPage>();
        // Holds the pixels if a conversion is needed; ready may point into it, so it has to live
        // until the image is encoded.
        TIEBitmap holder;
        const TIEBitmapView ready = bilevelOrBgr24(page, holder);
        encoded->Width = ready.width;
        encoded->Height = ready.height;
        encoded->Image = encodePageImage(ready, record);
        // Gets the page as it came for recognition but the converted page's size for placing the
        // words.
        encoded->Text = textLayerOf(index, page, ready.width, ready.height, record);
        return encoded;
    }
    bool writePage(EncodedPage& page, TIOParamsVals& record) override {
        // The cast holds because the pages given here were made by encodePage. The image is moved
        // into the document, which leaves the encoded page without one.
        auto& encoded = static_cast<PdfEncodedPage&>(page);
        addEncodedPage(*m_doc, std::move(encoded.Image), encoded.Width, encoded.Height, record,
                       encoded.Text);
        return true;
    }
    void end(const TIOParamsVals& firstRecord) override {
        FileStream stream(m_out.file());
        // Moves the document away and so closes the spool when the file is written; the writer
        // needs a new begin before it can take pages again. The record of the first page provides
        // the texts for the whole file.
        FinishPdf(std::move(m_doc), stream, firstRecord, m_clock);
    }

private:
    // Held by reference: the output and the clock must outlive the writer.
    AtomicOutput& m_out;
    const LocalTimeSource& m_clock;
    std::unique_ptr<PdfDocument> m_doc;
};

} // namespace

bool SavePdfDocument(DocumentPages& pages, const std::string& fileName, WriterProgress& progress,
                     const LocalTimeSource& clock) {
    return SaveDocument(pages, fileName, progress, [&clock](AtomicOutput& out) {
        // The writer is made once the output is open, because begin asks it for its folder. The
        // clock is captured by reference and has to last until the save returns.
        return std::make_unique<PdfDocumentWriter>(out, clock);
    });
}

bool SavePdfDocument(DocumentPages& pages, AtomicOutput& out, WriterProgress& progress,
                     const LocalTimeSource& clock) {
    PdfDocumentWriter writer(out, clock);
    return SaveDocument(pages, out, progress, writer);
}

bool SavePdfPage(const TIEBitmapView& page, TIOParamsVals& record, const std::string& fileName,
                 const LocalTimeSource& clock) {
    return saveAtomically(fileName,
                          [&](AtomicOutput& out) { return SavePdfPage(page, record, out, clock); });
}

bool SavePdfPage(const TIEBitmapView& page, TIOParamsVals& record, AtomicOutput& out,
                 const LocalTimeSource& clock) {
    TIEBitmap holder;
    // No spool here: with a single page the image can stay in memory until it is written a moment
    // later.
    std::unique_ptr<PdfDocument> doc = BeginPdf();
    // The original page is passed as source, so text recognition does not see the converted copy
    // in holder.
    AddPdfPage(*doc, bilevelOrBgr24(page, holder), record, 0, &page);
    FileStream stream(out.file());
    FinishPdf(std::move(doc), stream, record, clock);
    return flushed(out);
}

} // namespace leafrun
