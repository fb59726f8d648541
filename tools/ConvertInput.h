#pragma once
// Input pages of leafrun-convert: every page of a TIFF file, and the image
// of a PNG, JPEG, PBM, PGM or PPM file (or any other format Qt's image
// readers know). Pages are read one at a time, on demand.

#include "writers/IOParams.h"
#include "writers/PageImage.h"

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
    bool IsTiff = false;
    int Index = 0; // page within a TIFF file
};

// Lists the pages of the input files in order: each TIFF file gives all its
// pages, any other file one page. Checks that every file exists and is of a
// format that can be read, without decoding pixels. Throws InputError.
std::vector<InputPage> listInputPages(const std::vector<std::string>& fileNames);

// Reads one page. The record is reset and filled with what the file tells
// (resolution, storage form, TIFF texts and EXIF values of a TIFF page); a
// missing resolution becomes 300 dpi. Throws InputError.
PageImage readInputPage(const InputPage& page, TIOParamsVals& record);

// The bit depth of a page as the wizard counts it: 1 for bilevel pages.
int bitDepthOf(const PageImage& page);

} // namespace leafrun
