#pragma once
// Input pages of leafrun-convert: every page of every input file, read
// through the program's image file readers (TIFF, fax, JPEG, PNG, JPEG 2000,
// PCX, TGA, BMP, icons, PBM/PGM/PPM, WBMP), one at a time, on demand.

#include "imaging/TIEBitmap.h"
#include "writers/IOParams.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace leafrun {

// A file that cannot be used as input; the message names the file.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One page of one input file.
struct InputPage {
    std::string FileName;
    int Index = 0;     // page within its file
    int PageCount = 1; // pages in its file
    bool Tiff = false;
    std::uint64_t TiffOffset = 0; // where the page's directory starts in a TIFF
};

// Lists the pages of the input files in order. Opens every file to tell its
// kind and count its pages, without decoding pixels. Throws InputError.
std::vector<InputPage> listInputPages(const std::vector<std::string>& fileNames);

// Reads one page. The record is reset and filled with what the file tells
// (resolution, 300 dpi where none; storage form; TIFF texts and EXIF values
// of a TIFF page); its page number is (0, 0), as for any page of a new
// document. Pages of one file read in order share one open file. Throws
// InputError.
TIEBitmap readInputPage(const InputPage& page, TIOParamsVals& record);

// Reads one page as readInputPage() does, through a reader of its own, so
// that pages can be read on several threads at once; a page of a TIFF is
// read without walking the pages before it. Throws InputError.
TIEBitmap readInputPageAlone(const InputPage& page, TIOParamsVals& record);

} // namespace leafrun
