/*
 * Turns a list of file names into a flat list of pages, then decodes those pages on request.
 * Listing notes the directory offsets of a multi-page TIFF, and the reading functions take the
 * entries back. Reading in order goes through one reader kept in a function-local static, so it
 * belongs to one thread at a time; reading alone builds a reader per call and shares nothing here.
 * An ImageReadError leaves as an InputError that names the file.
 */
#include "tools/ConvertInput.h"

#include "readers/ImageFileReader.h"

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace leafrun {

namespace {

[[noreturn]] void fail(const std::string& fileName, const std::string& problem) {
    throw InputError("cannot read '" + fileName + "': " + problem);
}

// The file being read: pages are asked for in order, so one open reader
// serves all pages of a file (a TIFF is walked once).
struct OpenInput {
    std::string fileName;
    std::unique_ptr<ImageFileReader> reader;
};

OpenInput& openInput() {
    static OpenInput input;
    return input;
}

ImageFileReader& readerAt(const InputPage& page) {
    OpenInput& input = openInput();
    // The open reader is reused only when it stands exactly at the wanted page: with page 3 next,
    // a request for 3 goes on, while 1 or 5 opens the file again.
    if (!input.reader || input.fileName != page.FileName ||
        input.reader->nextPageIndex() != page.Index) {
        // Dropped first, so that a constructor that throws leaves no reader behind under an
        // outdated name.
        input.reader.reset();
        input.reader = std::make_unique<ImageFileReader>(page.FileName);
        input.fileName = page.FileName;
        // A page asked for out of order: read up to it again.
        TIOParamsVals skipped;
        while (input.reader->nextPageIndex() < page.Index)
            input.reader->readNextPage(skipped);
    }
    return *input.reader;
}

} // namespace

std::vector<InputPage> listInputPages(const std::vector<std::string>& fileNames) {
    std::vector<InputPage> pages;
    for (const std::string& name : fileNames) {
        try {
            const ImageFileReader reader(name);
            const int count = reader.pageCount();
            const bool tiff = reader.kind() == ImageFileKind::Tiff;
            std::vector<std::uint64_t> offsets;
            if (tiff && count > 1)
                offsets = tiffPageOffsets(name);
            // The offsets are indexed by page below, so their number must match the count taken
            // earlier.
            if (!offsets.empty() && offsets.size() != std::size_t(count))
                fail(name, "the chain of pages changed while it was read");
            for (int i = 0; i < count; ++i)
                pages.push_back(
                    {name, i, count, tiff, offsets.empty() ? 0 : offsets[std::size_t(i)]});
        } catch (const ImageReadError& e) {
            fail(name, e.problem());
        }
    }
    return pages;
}

TIEBitmap readInputPage(const InputPage& input, TIOParamsVals& record) {
    try {
        ImageFileReader& reader = readerAt(input);
        TIEBitmap bitmap = reader.readNextPage(record);
        if (reader.atEnd())
            openInput().reader.reset();
        return bitmap;
    } catch (const ImageReadError& e) {
        // A reader that failed partway is not used again; the next request opens the file afresh.
        openInput().reader.reset();
        fail(input.FileName, e.problem());
    } catch (const std::bad_alloc&) {
        openInput().reader.reset();
        fail(input.FileName, "not enough memory for the page");
    }
}

TIEBitmap readInputPageAlone(const InputPage& input, TIOParamsVals& record) {
    try {
        std::unique_ptr<ImageFileReader> reader;
        if (input.Tiff)
            reader = std::make_unique<ImageFileReader>(
                input.FileName, TiffPageStart{input.Index, input.PageCount, input.TiffOffset});
        else
            reader = std::make_unique<ImageFileReader>(input.FileName);
        TIOParamsVals skipped;
        while (reader->nextPageIndex() < input.Index)
            reader->readNextPage(skipped);
        return reader->readNextPage(record);
    } catch (const ImageReadError& e) {
        fail(input.FileName, e.problem());
    } catch (const std::bad_alloc&) {
        fail(input.FileName, "not enough memory for the page");
    }
}

} // namespace leafrun
