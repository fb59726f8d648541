#include "writers/pdf/PdfWriter.h"

#include "writers/JpegData.h"
#include "writers/codecs/CcittEncoder.h"
#include "writers/codecs/Lzw.h"
#include "writers/codecs/RunLength.h"
#include "writers/pdf/OutputFile.h"

#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace leafrun {

std::tm currentLocalTime(const LocalTimeSource& source) {
    if (source)
        return source();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

namespace {

std::unique_ptr<TIEPDFObject> ref(const TIEPDFObject& target) {
    return pdfRef(target.ObjectNumber, 0);
}

// Bilevel rows, ceil(width / 8) bytes each, joined top to bottom.
std::vector<std::uint8_t> joinedRows(const PageImage& page) {
    const std::size_t used = page.usedBytesPerRow();
    std::vector<std::uint8_t> data(used * static_cast<std::size_t>(page.height()));
    for (int y = 0; y < page.height(); ++y)
        std::copy_n(page.row(y), used, data.begin() + static_cast<std::ptrdiff_t>(used * y));
    return data;
}

// Row y of a Bgr24 page reordered to red, green, blue.
void rgbRow(const PageImage& page, int y, std::uint8_t* out) {
    const std::uint8_t* in = page.row(y);
    for (int x = 0; x < page.width(); ++x, in += 3, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
}

std::vector<std::uint8_t> rgbRows(const PageImage& page) {
    const std::size_t used = 3 * static_cast<std::size_t>(page.width());
    std::vector<std::uint8_t> data(used * static_cast<std::size_t>(page.height()));
    for (int y = 0; y < page.height(); ++y)
        rgbRow(page, y, data.data() + used * static_cast<std::size_t>(y));
    return data;
}

TIELzwEncoderProc lzwEncoderOf(const TIOParamsVals& record) {
    return record.LzwEncoder ? record.LzwEncoder : systemLzwEncoder();
}

// Feeds rows (produced by rowOf into a scratch buffer of rowBytes) through
// the LZW encoder as one continuous stream.
template <class RowOf>
std::vector<std::uint8_t> lzwRows(TIELzwEncoderProc encoder, int height, std::size_t rowBytes,
                                  RowOf rowOf) {
    MemoryStream out;
    LzwEncoderState* state = nullptr;
    std::vector<std::uint8_t> scratch(rowBytes);
    try {
        for (int y = 0; y < height; ++y)
            encoder(rowOf(y, scratch.data()), rowBytes, out, state);
        encoder(nullptr, 0, out, state);
    } catch (...) {
        delete state;
        throw;
    }
    return std::move(out.bytes());
}

std::vector<std::uint8_t> ccittRows(const PageImage& page, CcittScheme scheme) {
    MemoryStream out;
    CcittEncoder encoder(scheme, static_cast<std::uint32_t>(page.width()), out);
    encoder.encodeRows(page.row(0), static_cast<std::ptrdiff_t>(page.bytesPerRow()),
                       static_cast<std::uint32_t>(page.height()));
    encoder.finish();
    return std::move(out.bytes());
}

std::unique_ptr<TIEPDFDictionaryObject> ccittParms(int k, const PageImage& page) {
    auto parms = pdfDictionary();
    parms->Add("K", pdfNumber(k));
    parms->Add("BlackIs1", pdfBoolean(true));
    parms->Add("Columns", pdfNumber(page.width()));
    parms->Add("Rows", pdfNumber(page.height()));
    parms->Add("EndOfLine", pdfBoolean(false));
    parms->Add("Uncompressed", pdfBoolean(true));
    parms->Add("EncodedByteAlign", pdfBoolean(false));
    parms->Add("EndOfBlock", pdfBoolean(false));
    return parms;
}

std::unique_ptr<TIEPDFStreamObject> bilevelImage(const PageImage& page, TIOParamsVals& record) {
    if (record.PdfCompression == PdfCompressionSel::Jpeg)
        record.PdfCompression = PdfCompressionSel::G3TwoD;

    std::unique_ptr<TIEPDFStreamObject> image;
    switch (record.PdfCompression) {
    case PdfCompressionSel::RunLength: {
        const std::vector<std::uint8_t> rows = joinedRows(page);
        std::vector<std::uint8_t> data;
        data.reserve(runLengthBound(rows.size()));
        runLengthEncodeAppend(rows.data(), rows.size(), data);
        image = pdfStream(std::move(data));
        auto filter = pdfArray();
        filter->Add(pdfName("RunLengthDecode"));
        image->Dictionary->Add("Filter", std::move(filter));
        break;
    }
    case PdfCompressionSel::G4:
    case PdfCompressionSel::G3TwoD: {
        const bool g4 = record.PdfCompression == PdfCompressionSel::G4;
        image = pdfStream(ccittRows(page, g4 ? CcittScheme::Group4 : CcittScheme::Group3TwoD));
        image->Dictionary->Add("Filter", pdfName("CCITTFaxDecode"));
        image->Dictionary->Add("DecodeParms", ccittParms(g4 ? -1 : 1, page));
        break;
    }
    case PdfCompressionSel::Lzw:
        if (TIELzwEncoderProc encoder = lzwEncoderOf(record)) {
            image = pdfStream(lzwRows(encoder, page.height(), page.usedBytesPerRow(),
                                      [&page](int y, std::uint8_t*) { return page.row(y); }));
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

std::unique_ptr<TIEPDFStreamObject> colourImage(const PageImage& page,
                                                const TIOParamsVals& record) {
    std::unique_ptr<TIEPDFStreamObject> image;
    const TIELzwEncoderProc encoder = lzwEncoderOf(record);
    if (record.PdfCompression == PdfCompressionSel::Jpeg) {
        image = pdfStream(encodeJpegData(page, record));
        image->Dictionary->Add("Filter", pdfName("DCTDecode"));
        // The colour space the JPEG data really has, not always RGB.
        const int components = jpegComponentCount(record.JpegColorSpace);
        if (components != 3) {
            image->Dictionary->Add("ColorSpace",
                                   pdfName(components == 1 ? "DeviceGray" : "DeviceCMYK"));
            image->Dictionary->Add("BitsPerComponent", pdfNumber(8));
            return image;
        }
    } else if (record.PdfCompression == PdfCompressionSel::Lzw && encoder) {
        image = pdfStream(lzwRows(encoder, page.height(), 3 * std::size_t(page.width()),
                                  [&page](int y, std::uint8_t* scratch) {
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

void AddPdfPage(PdfDocument& doc, const PageImage& page, TIOParamsVals& record) {
    if (page.isEmpty() || !(page.isBilevel() || page.isBgr24()))
        throw std::invalid_argument("AddPdfPage needs a bilevel or 24-bit colour page");

    if (page.isBilevel()) {
        record.BitsPerSample = 1;
        record.SamplesPerPixel = 1;
    } else {
        record.BitsPerSample = 8;
        record.SamplesPerPixel = 3;
    }

    std::unique_ptr<TIEPDFStreamObject> image =
        (record.BitsPerSample == 1 && record.SamplesPerPixel == 1) ? bilevelImage(page, record)
                                                                   : colourImage(page, record);
    image->Dictionary->Insert(0, "Type", pdfName("XObject"));
    image->Dictionary->Insert(1, "Subtype", pdfName("Image"));
    image->Dictionary->Add("Width", pdfNumber(page.width()));
    image->Dictionary->Add("Height", pdfNumber(page.height()));
    TIEPDFStreamObject* imageObj = RegisterObject(doc.Objects, std::move(image));
    doc.Images.push_back(imageObj);
    const long long n = static_cast<long long>(doc.Images.size());

    const DrawnSize drawn =
        FitToPaper(page.width(), page.height(), record.PdfPaperWidth, record.PdfPaperHeight);
    std::string content = "q\n";
    writeInt(content, drawn.Width);
    content += " 0 0 ";
    writeInt(content, drawn.Height);
    content += " 0 ";
    writeInt(content, static_cast<long long>(record.PdfPaperHeight) - drawn.Height);
    content += " cm\n/lm";
    writeInt(content, n);
    content += " Do\nQ";
    TIEPDFStreamObject* contentObj =
        RegisterObject(doc.Objects, pdfStream(content.data(), content.size()));
    doc.Contents.push_back(contentObj);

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
    doc.Pages.push_back(RegisterObject(doc.Objects, std::move(pageDict)));
}

void FinishPdf(std::unique_ptr<PdfDocument> doc, OutStream& stream, const TIOParamsVals& record,
               const LocalTimeSource& clock) {
    TIEPDFDictionaryObject* tree = RegisterObject(doc->Objects, pdfDictionary());
    tree->Add("Type", pdfName("Pages"));
    auto kids = pdfArray();
    for (TIEPDFDictionaryObject* page : doc->Pages) {
        kids->Add(ref(*page));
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
            info->Add(key, pdfString(*text));
    const std::tm now = currentLocalTime(clock);
    char date[96];
    std::snprintf(date, sizeof date, "D:%04d%02d%02d%02d%02d%02d", now.tm_year + 1900,
                  now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
    info->Add("CreationDate", pdfString(date));
    TIEPDFDictionaryObject* infoObj = RegisterObject(doc->Objects, std::move(info));

    WriteHeader(stream);
    WriteBody(stream, doc->Objects);
    WriteXrefAndTrailer(stream, doc->Objects, *infoObj);
    doc.reset();
}

bool SavePdfDocument(WriterPageCollection& pages, const std::string& fileName,
                     WriterProgress& progress, const LocalTimeSource& clock) {
    OutputFile file(fileName);
    if (!file.isOpen())
        return false;
    const int count = pages.count();
    std::unique_ptr<PdfDocument> doc;
    for (int i = 0; i < count; ++i) {
        TIOParamsVals& record = pages.params(i);
        if (i == 0)
            doc = BeginPdf();
        PageImage holder;
        AddPdfPage(*doc, writerReadyPage(pages.page(i), holder), record);
        progress.report(static_cast<int>(i * (100.0 / count)));
        if (progress.aborting)
            break;
    }
    if (doc) {
        FileStream stream(file.get());
        FinishPdf(std::move(doc), stream, pages.params(0), clock);
    }
    return file.close();
}

bool SavePdfPage(const PageImage& page, TIOParamsVals& record, const std::string& fileName,
                 const LocalTimeSource& clock) {
    OutputFile file(fileName);
    if (!file.isOpen())
        return false;
    PageImage holder;
    std::unique_ptr<PdfDocument> doc = BeginPdf();
    AddPdfPage(*doc, writerReadyPage(page, holder), record);
    FileStream stream(file.get());
    FinishPdf(std::move(doc), stream, record, clock);
    return file.close();
}

} // namespace leafrun
