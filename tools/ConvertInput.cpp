#include "tools/ConvertInput.h"

#include "readers/ImageFileReader.h"

#include <memory>
#include <new>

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
    if (!input.reader || input.fileName != page.FileName ||
        input.reader->nextPageIndex() != page.Index) {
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
            for (int i = 0; i < count; ++i)
                pages.push_back({name, i, count});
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
        openInput().reader.reset();
        fail(input.FileName, e.problem());
    } catch (const std::bad_alloc&) {
        openInput().reader.reset();
        fail(input.FileName, "not enough memory for the page");
    }
}

} // namespace leafrun
