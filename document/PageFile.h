#pragma once
// Page files: one single-page TIFF per page of the document, holding the
// page's full image. Written only through exclusively created files, so a
// page file is never shared, followed or left half-written: a new page file
// is complete or absent, and a rewrite replaces the old file in one rename
// or leaves it as it was. Plain C++, no Qt.

#include "document/TempFile.h"
#include "imaging/TIEBitmap.h"
#include "writers/IOParams.h"

#include <string>

namespace leafrun {

// Writes `bitmap` as a single-page TIFF with the form `params` asks for
// (the writer may settle params' bits, samples, compression and
// photometric to what it wrote) into a new page file in `folder`, through
// the descriptor of the exclusive create. Returns the file's name.
// Throws TempFileError (no file could be created, or the data could not be
// written completely: the message names the folder or file and the
// system's reason); std::bad_alloc and the JPEG library's error may also
// leave. On any failure no file is left behind.
std::string writeNewPageFile(const std::string& folder, const TIEBitmap& bitmap,
                             TIOParamsVals& params, const TempNameSource& source = {});
// The same, writing from the bitmap's own pixels instead of a copy; the
// bitmap is left empty.
std::string writeNewPageFile(const std::string& folder, TIEBitmap&& bitmap, TIOParamsVals& params,
                             const TempNameSource& source = {});

// Replaces the content of the page file `fileName` by `bitmap`: a new
// exclusive file in the same folder gets the whole TIFF, then is renamed
// over `fileName`. Throws as writeNewPageFile; on failure `fileName` is
// unchanged and no new file remains.
void rewritePageFile(const std::string& fileName, const TIEBitmap& bitmap, TIOParamsVals& params);

// Reads a page file and fills `params` with the values found in it
// (resolution, bits, samples, compression, photometric, texts), ready to
// write the page back in the same form. Throws ImageReadError.
TIEBitmap readPageFile(const std::string& fileName, TIOParamsVals& params);

} // namespace leafrun
