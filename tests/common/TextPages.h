#pragma once
// Pages of known text for the text recognition tests: lines set in the
// standard PostScript fonts, rendered by Ghostscript into a bitmap or a
// TIFF page file, and the character error rate of recognised text.

#include "imaging/TIEBitmap.h"
#include "tests/common/OutputCheck.h"
#include "tests/common/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

namespace leafrun::testing {

struct TextPageLine {
    std::string Font; // a standard PostScript font ("Times-Roman")
    double Size = 12; // points
    std::string Text; // UTF-8, Latin-1 characters only
};

struct TextPageSpec {
    double WidthInches = 5.5;
    double HeightInches = 3;
    double SkewDegrees = 0;       // the text block turned anticlockwise
    std::uint32_t Ink = 0x000000; // 0xRRGGBB
    std::uint32_t Paper = 0xFFFFFF;
    std::vector<TextPageLine> Lines;
};

inline std::string postScriptString(const std::string& utf8) {
    std::string out = "(";
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned c = static_cast<unsigned char>(utf8[i]);
        if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size())
            c = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F);
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 128) {
            out += static_cast<char>(c);
        } else {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", c & 0xFF);
            out += octal;
        }
    }
    return out + ")";
}

inline std::string colourOperands(std::uint32_t rgb) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f %.3f %.3f", ((rgb >> 16) & 0xFF) / 255.0,
                  ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
    return text;
}

// The page as a PostScript program, its fonts re-encoded to ISO Latin-1.
inline std::string textPagePostScript(const TextPageSpec& spec) {
    const double w = spec.WidthInches * 72, h = spec.HeightInches * 72;
    std::string ps = "%!PS\n<< /PageSize [" + std::to_string(w) + " " + std::to_string(h) +
                     "] >> setpagedevice\n"
                     "/latin { findfont dup length dict begin { 1 index /FID ne { def } "
                     "{ pop pop } ifelse } forall /Encoding ISOLatin1Encoding def currentdict "
                     "end definefont pop } def\n";
    std::vector<std::string> fonts;
    for (const TextPageLine& line : spec.Lines)
        if (std::find(fonts.begin(), fonts.end(), line.Font) == fonts.end()) {
            fonts.push_back(line.Font);
            ps += "/L-" + line.Font + " /" + line.Font + " latin\n";
        }
    ps += colourOperands(spec.Paper) + " setrgbcolor 0 0 " + std::to_string(w) + " " +
          std::to_string(h) + " rectfill\n" + colourOperands(spec.Ink) + " setrgbcolor\n";
    ps += "36 " + std::to_string(h - 36) + " translate " + std::to_string(spec.SkewDegrees) +
          " rotate\n";
    double y = 0;
    for (const TextPageLine& line : spec.Lines) {
        y -= line.Size * 1.6;
        ps += "/L-" + line.Font + " " + std::to_string(line.Size) + " selectfont 0 " +
              std::to_string(y) + " moveto " + postScriptString(line.Text) + " show\n";
    }
    return ps + "showpage\n";
}

// All lines joined with blanks.
inline std::string textPageText(const TextPageSpec& spec) {
    std::string text;
    for (const TextPageLine& line : spec.Lines)
        text += (text.empty() ? "" : " ") + line.Text;
    return text;
}

// Renders the page with Ghostscript at `dpi` into `file`; `device` is a
// Ghostscript device (pbmraw, pgmraw, ppmraw, tiffg4, tiff24nc, ...).
inline void renderTextPage(const TextPageSpec& spec, int dpi, const std::string& device,
                           const std::string& file, const TempDir& dir) {
    const std::string ps = dir.file("text-page.ps");
    writeBytesToFile(ps, textPagePostScript(spec));
    const bool smooth = device != "pbmraw" && device != "tiffg4";
    const CommandResult r = run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=" + device + " -r" +
                                std::to_string(dpi) + (smooth ? " -dTextAlphaBits=4" : "") +
                                " -sOutputFile=" + quoted(file) + " " + quoted(ps));
    ASSERT_EQ(r.exitCode, 0) << r.output;
}

// The page as a bitmap: bilevel, 8-bit grey or 24-bit colour.
inline TIEBitmap textPageBitmap(const TextPageSpec& spec, int dpi, TIEPixelFormat format,
                                const TempDir& dir) {
    const char* device = format == TIEPixelFormat::ie1g   ? "pbmraw"
                         : format == TIEPixelFormat::ie8g ? "pgmraw"
                                                          : "ppmraw";
    const std::string file = dir.file("text-page.pnm");
    renderTextPage(spec, dpi, device, file, dir);
    const Raster raster = readPnm(file);
    TIEBitmap page(raster.width, raster.height, format);
    for (int y = 0; y < raster.height; ++y) {
        std::uint8_t* row = page.scanline(y);
        for (int x = 0; x < raster.width; ++x) {
            if (format == TIEPixelFormat::ie1g) {
                if (raster.at(x, y) != 0)
                    row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            } else if (format == TIEPixelFormat::ie8g) {
                row[x] = raster.at(x, y);
            } else {
                for (int c = 0; c < 3; ++c)
                    row[3 * x + 2 - c] = raster.at(x, y, c);
            }
        }
    }
    return page;
}

// Whitespace runs made one blank, ends trimmed.
inline std::string normalisedText(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool blank = std::isspace(static_cast<unsigned char>(c)) != 0;
        if (blank) {
            if (!out.empty() && out.back() != ' ')
                out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

inline std::u32string codePoints(const std::string& utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        const std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
        char32_t c = n == 1 ? b : (b & (0x7F >> n));
        for (std::size_t k = 1; k < n && i + k < utf8.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out += c;
        i += n;
    }
    return out;
}

// Edit distance between the texts (whitespace normalised, by character)
// over the expected text's length.
inline double characterErrorRate(const std::string& expected, const std::string& got) {
    const std::u32string a = codePoints(normalisedText(expected));
    const std::u32string b = codePoints(normalisedText(got));
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = up;
        }
    }
    return a.empty() ? double(b.size()) : double(row[b.size()]) / double(a.size());
}

struct PdfWord {
    std::string Text;
    double XMin, YMin, XMax, YMax; // points from the top left corner
};

// The words of page `page` (from 1) of a PDF as pdftotext -bbox reports
// them, in its reading order.
inline std::vector<PdfWord> pdfWords(const std::string& pdf, int page) {
    const CommandResult r = run("pdftotext -enc UTF-8 -bbox -f " + std::to_string(page) + " -l " +
                                std::to_string(page) + " " + quoted(pdf) + " -");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::vector<PdfWord> words;
    const std::regex word(R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" )re"
                          R"re(yMax="([-0-9.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(r.output.begin(), r.output.end(), word);
         it != std::sregex_iterator(); ++it)
        words.push_back({(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]),
                         std::stod((*it)[4])});
    return words;
}

// The text of a PDF (one page, or all with 0) as pdftotext gives it.
inline std::string pdfText(const std::string& pdf, int page = 0) {
    const std::string range =
        page ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : std::string();
    const CommandResult r = run("pdftotext -enc UTF-8" + range + " " + quoted(pdf) + " -");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return r.output;
}

} // namespace leafrun::testing
