#pragma once
// The PDF document writer: pages as one PDF 1.4 file, each page's image
// scaled to fit its paper and anchored at the top left corner. Plain C++.
//
// Object numbers follow registration: catalog 1, resources 2, then image,
// content stream and page dictionary of every page (3 + 3k, 4 + 3k,
// 5 + 3k), then the page tree (3 + 3N) and the Info dictionary (4 + 3N).
// A text layer (record.PdfText) adds the six objects of its font after the
// first page that has text, and numbers from there on move up by six.

#include "imaging/TIEBitmap.h"
#include "writers/AtomicOutput.h"
#include "writers/DocumentSave.h"
#include "writers/IOParams.h"
#include "writers/WriterProgress.h"
#include "writers/codecs/OutStream.h"
#include "writers/pdf/FitToPaper.h"
#include "writers/pdf/PdfSpool.h"
#include "writers/pdf/TIEPDFObject.h"

#include <memory>
#include <string>
#include <vector>

namespace leafrun {

// The document under construction. Every indirect object is owned by
// Objects; the other members point into it.
struct PdfDocument {
    TIEPDFObjectList Objects;
    std::vector<TIEPDFDictionaryObject*> Pages;
    std::vector<TIEPDFStreamObject*> Images;
    std::vector<TIEPDFStreamObject*> Contents;
    TIEPDFDictionaryObject* Resources = nullptr;
    TIEPDFDictionaryObject* Catalog = nullptr;
    // The text layer's font, made with the first page that has text.
    TIEPDFDictionaryObject* TextFont = nullptr;
    // Holds the encoded images when set; null keeps them in memory.
    std::unique_ptr<PdfSpool> Spool;
};

// Creates a document holding the catalog (1) and the resources (2).
std::unique_ptr<PdfDocument> BeginPdf();
// The same with the encoded images spooled to an unnamed file in
// `spoolFolder` ("" for the working folder) instead of memory; the file's
// bytes are the same. Throws std::system_error when no spool can be made.
std::unique_ptr<PdfDocument> BeginPdf(const std::string& spoolFolder);

// A text of the Info dictionary (UTF-8) as PDF string bytes:
// PDFDocEncoding when every character has a code there, else UTF-16BE
// after the byte-order mark FE FF. Bytes that are not UTF-8 pass unchanged.
std::string pdfTextString(std::string_view utf8);

// Adds one page. `page` must be ie1g or ie24RGB and not empty
// (std::invalid_argument otherwise). Sets record.BitsPerSample and
// SamplesPerPixel to 1/1 (bilevel), 8/1 (a page kept grey: GreyAsGrey,
// JPEG chosen and every pixel grey) or 8/3 (colour). PdfBilevelJbig2 makes
// a Group 4 page JBIG2 when it fits one stream; PdfFlateWhenSmaller
// writes Flate instead of JPEG when that is smaller; PdfArchival writes
// Flate instead of LZW. A bilevel page with
// PdfCompression 4 (JPEG) is written as 3 (Group 3 2-D) and the record is
// changed to 3. A bilevel page with a selector outside 0..5 is written
// without compression. The encoded image stays in memory until FinishPdf,
// or goes to the document's spool. With record.PdfText set, the page's text
// is asked of it as page `index`, recognised from `source` (the page before
// its conversion to bilevel or 24-bit colour; `page` when null), and laid
// over the image as an invisible text layer. May throw JpegError,
// std::bad_alloc, (spool) std::system_error, and what the text source
// throws.
void AddPdfPage(PdfDocument& doc, const TIEBitmapView& page, TIOParamsVals& record, int index = 0,
                const TIEBitmapView* source = nullptr);

// Completes the page tree and the Info dictionary (texts of `record` that
// are not empty, through pdfTextString, then CreationDate from `clock`), writes the whole file to
// `stream` and destroys the document. Nothing reaches the stream before.
// With record.PdfArchival the XMP metadata (4 + 3N + 1) and the sRGB
// profile (4 + 3N + 2) follow the Info dictionary, the catalog names them,
// and the trailer gets an /ID.
void FinishPdf(std::unique_ptr<PdfDocument> doc, OutStream& stream, const TIOParamsVals& record,
               const LocalTimeSource& clock = {});

// Writes every page of `pages` as one PDF file through SaveDocument (the
// file replaced when it exists, through AtomicOutput), errors as it says;
// a page the spool cannot take is a std::system_error (false from the save
// by name) with progress.FailedPage naming it. A set progress.aborting
// ends the file after the current page, completed with the pages added so
// far. The Info texts come from page 0's record. No pages leaves an empty
// file.
bool SavePdfDocument(DocumentPages& pages, const std::string& fileName, WriterProgress& progress,
                     const LocalTimeSource& clock = {});
// The same into `out` (not committed here), the images spooled in its
// folder while the pages are added.
bool SavePdfDocument(DocumentPages& pages, AtomicOutput& out, WriterProgress& progress,
                     const LocalTimeSource& clock = {});

// Writes one page as a PDF file; a page that is neither bilevel nor 24-bit
// colour is converted to 24-bit colour first. Returns false when the file
// could not be created or written.
bool SavePdfPage(const TIEBitmapView& page, TIOParamsVals& record, const std::string& fileName,
                 const LocalTimeSource& clock = {});
bool SavePdfPage(const TIEBitmapView& page, TIOParamsVals& record, AtomicOutput& out,
                 const LocalTimeSource& clock = {});

} // namespace leafrun
