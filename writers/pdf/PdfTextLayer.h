#pragma once
// The invisible text layer of a searchable PDF page: recognised words drawn
// in text rendering mode 3 (neither filled nor stroked) over the page
// image, so viewers can search, select and copy them while the page looks
// exactly as without them. Plain C++.

#include "writers/PageText.h"
#include "writers/pdf/FitToPaper.h"
#include "writers/pdf/TIEPDFObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace leafrun {

// Resource name of the text layer's font in the pages' resources.
inline constexpr const char* kPdfTextFontName = "tx";

// Content stream operators for the words of `text`, for a page image of
// width x height pixels drawn at `drawn` points from the top left corner of
// paper `paperHeight` points high (as the PDF writer places it). One text
// object per line on its baseline; each word positioned at its box's left
// edge and scaled horizontally to its width, followed by a space unless it
// ends the line. Empty for a failed page or one without words.
std::string pdfTextLayerContent(const PageText& text, int width, int height, DrawnSize drawn,
                                int paperHeight);

// Registers the font the text layer draws with: a Type 0 font over one
// CIDFontType2 whose embedded TrueType program has a single empty glyph,
// Identity-H (codes are UTF-16 units, every one drawn with that glyph,
// 500/1000 em wide) and a ToUnicode map that gives the codes back as
// text. Registers five objects after the Type 0 font; returns it.
TIEPDFDictionaryObject* addPdfTextFont(TIEPDFObjectList& objects);

// The embedded TrueType program: glyphs 0 and 1, both empty, 500 units
// wide on 1000 units to the em. Exposed for tests.
std::vector<std::uint8_t> glyphlessTrueTypeFont();

} // namespace leafrun
