#pragma once
// Helpers for checking PDF and PostScript output with independent programs:
// qpdf, poppler (pdfinfo, pdfimages, pdftoppm) and Ghostscript. Rendered
// pages come back as 8-bit grey or RGB rasters compared with the page image.

#include "imaging/TIEBitmap.h"
#include "tests/common/TempDir.h"
#include "writers/IOParams.h"
#include "writers/tiff/TiffWriter.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace leafrun::testing {

inline std::string readText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void writeBytesToFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The text with every run of blanks made one blank, for matching the
// column layouts of pdfinfo and pdfimages.
inline std::string squeezed(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' || out.empty() || out.back() != ' ')
            out += c;
    return out;
}

struct CommandResult {
    int exitCode = -1;
    std::string output; // stdout and stderr together
};

// Runs a shell command line; arguments must already be quoted.
inline CommandResult run(const std::string& command) {
    CommandResult result;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return result;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        result.output.append(buf, n);
    const int status = pclose(p);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

inline void expectQpdfCheck(const std::string& pdf) {
    const CommandResult r = run("qpdf --check " + quoted(pdf));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("No syntax or stream encoding errors"), std::string::npos) << r.output;
}

// A raster read back from a PGM (P5) or PPM (P6) file, 8 bits per sample.
struct Raster {
    int width = 0;
    int height = 0;
    int channels = 0; // 1 grey, 3 RGB
    std::vector<std::uint8_t> samples;
    std::uint8_t at(int x, int y, int c = 0) const {
        return samples[(static_cast<std::size_t>(y) * width + x) * channels + c];
    }
};

inline Raster readPnm(const std::string& path) {
    Raster r;
    const std::string bytes = readText(path);
    std::size_t pos = 0;
    auto token = [&]() {
        while (pos < bytes.size()) {
            if (bytes[pos] == '#') {
                while (pos < bytes.size() && bytes[pos] != '\n')
                    ++pos;
            } else if (std::isspace(static_cast<unsigned char>(bytes[pos]))) {
                ++pos;
            } else {
                break;
            }
        }
        const std::size_t start = pos;
        while (pos < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[pos])))
            ++pos;
        return bytes.substr(start, pos - start);
    };
    const std::string magic = token();
    if (magic != "P4" && magic != "P5" && magic != "P6")
        return r;
    r.channels = magic == "P6" ? 3 : 1;
    r.width = std::stoi(token());
    r.height = std::stoi(token());
    if (magic != "P4")
        token(); // maxval, 255
    ++pos;       // the single white space before the samples
    if (magic == "P4") {
        // 1 bit per pixel, 1 = black, rows padded to whole bytes.
        const std::size_t rowBytes = (static_cast<std::size_t>(r.width) + 7) / 8;
        if (pos + rowBytes * r.height > bytes.size()) {
            r.width = r.height = 0;
            return r;
        }
        r.samples.resize(static_cast<std::size_t>(r.width) * r.height);
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) {
                const auto b = static_cast<unsigned char>(bytes[pos + y * rowBytes + x / 8]);
                r.samples[static_cast<std::size_t>(y) * r.width + x] =
                    (b >> (7 - x % 8)) & 1 ? 0 : 255;
            }
        return r;
    }
    const std::size_t size = static_cast<std::size_t>(r.width) * r.height * r.channels;
    if (pos + size <= bytes.size())
        r.samples.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                         bytes.begin() + static_cast<std::ptrdiff_t>(pos + size));
    else
        r.width = r.height = 0;
    return r;
}

// The first image of a PDF as poppler decodes it (pdfimages writes bilevel
// images as PBM, others as PGM or PPM).
inline Raster extractFirstImage(const std::string& pdf, const TempDir& dir) {
    const std::string root = dir.file("extracted");
    const CommandResult r = run("pdfimages -f 1 -l 1 " + quoted(pdf) + " " + quoted(root));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    for (const char* ext : {".pbm", ".pgm", ".ppm"}) {
        const std::string path = root + "-000" + ext;
        if (std::filesystem::exists(path))
            return readPnm(path);
    }
    ADD_FAILURE() << "pdfimages wrote no image";
    return {};
}

// Renders every page of a PostScript file with Ghostscript on paper of
// paperWidth x paperHeight points (PostScript pages carry no size of their
// own); returns one raster per page.
inline std::vector<Raster> renderWithGhostscript(const std::string& file, double dpi, bool colour,
                                                 int paperWidth, int paperHeight,
                                                 const TempDir& dir) {
    const std::string pattern = dir.file("gs-page-%03d.pnm");
    const CommandResult r = run(
        "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=" + std::string(colour ? "ppmraw" : "pgmraw") +
        " -r" + std::to_string(dpi) + " -dDEVICEWIDTHPOINTS=" + std::to_string(paperWidth) +
        " -dDEVICEHEIGHTPOINTS=" + std::to_string(paperHeight) +
        " -dFIXEDMEDIA -dGraphicsAlphaBits=1 -dTextAlphaBits=1 -sOutputFile=" + quoted(pattern) +
        " " + quoted(file));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::vector<Raster> pages;
    for (int i = 1;; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "gs-page-%03d.pnm", i);
        const std::string path = dir.file(name);
        if (!std::filesystem::exists(path))
            break;
        pages.push_back(readPnm(path));
        std::filesystem::remove(path);
    }
    return pages;
}

// Renders page `page` (from 1) of a PDF with Ghostscript, without
// anti-aliasing: pixel-exact where the image maps one to one.
inline Raster renderPdf(const std::string& pdf, int page, double dpi, bool colour,
                        const TempDir& dir) {
    const std::string out = dir.file("gs-pdf-page.pnm");
    const CommandResult r = run(
        "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=" + std::string(colour ? "ppmraw" : "pgmraw") +
        " -r" + std::to_string(dpi) + " -dFirstPage=" + std::to_string(page) +
        " -dLastPage=" + std::to_string(page) +
        " -dGraphicsAlphaBits=1 -dTextAlphaBits=1 -sOutputFile=" + quoted(out) + " " + quoted(pdf));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return readPnm(out);
}

// Number of pages Ghostscript sees when it runs a file on the null device;
// -1 when it rejects the file.
inline int ghostscriptPageCount(const std::string& file) {
    const CommandResult r = run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage " +
                                quoted(file) + " -c 'currentpagedevice /PageCount get == flush'");
    if (r.exitCode != 0)
        return -1;
    // The count is the last line printed.
    std::size_t end = r.output.find_last_not_of("\r\n");
    if (end == std::string::npos)
        return -1;
    std::size_t start = r.output.find_last_of("\r\n", end);
    start = start == std::string::npos ? 0 : start + 1;
    try {
        return std::stoi(r.output.substr(start, end - start + 1));
    } catch (...) {
        return -1;
    }
}

// A bilevel test page with a pattern that every coder has to get right:
// stripes, a checkerboard block, a diagonal and a black border.
inline TIEBitmap patternBilevel(int w, int h) {
    TIEBitmap page(w, h, TIEPixelFormat::ie1g);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool white = true;
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1)
                white = false;
            else if (x == y || x == w - 1 - y)
                white = false;
            else if (y > h / 2 && x < w / 2)
                white = ((x / 3) + (y / 3)) % 2 == 0;
            else if (y < h / 4)
                white = (x / 5) % 2 == 0;
            page.setPixelRgb(x, y, white ? 0xFFFFFF : 0);
        }
    return page;
}

// A 24-bit page with smooth gradients (kind to JPEG) and sharp blocks.
inline TIEBitmap patternColour(int w, int h, bool smooth = false) {
    TIEBitmap page(w, h, TIEPixelFormat::ie24RGB);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = page.scanline(y);
        for (int x = 0; x < w; ++x) {
            std::uint8_t r = static_cast<std::uint8_t>(x * 255 / (w > 1 ? w - 1 : 1));
            std::uint8_t g = static_cast<std::uint8_t>(y * 255 / (h > 1 ? h - 1 : 1));
            std::uint8_t b = static_cast<std::uint8_t>(128);
            if (!smooth && (x / 7 + y / 5) % 4 == 0) {
                r = 255;
                g = 0;
                b = static_cast<std::uint8_t>(x * 3);
            }
            row[3 * x] = b;
            row[3 * x + 1] = g;
            row[3 * x + 2] = r;
        }
    }
    return page;
}

// Expects the rendered grey raster to hold the bilevel page at (0, 0),
// pixel for pixel, and white to its right and below. With `threshold` a
// sample below 128 counts as black and any other as white.
inline void expectRasterShowsBilevel(const Raster& raster, const TIEBitmap& page,
                                     bool threshold = false) {
    ASSERT_EQ(raster.channels, 1);
    ASSERT_GE(raster.width, page.width());
    ASSERT_GE(raster.height, page.height());
    int wrong = 0;
    for (int y = 0; y < raster.height; ++y)
        for (int x = 0; x < raster.width; ++x) {
            const bool inside = x < page.width() && y < page.height();
            const std::uint8_t want = (!inside || page.pixelRgb(x, y) != 0) ? 255 : 0;
            std::uint8_t got = raster.at(x, y);
            if (threshold)
                got = got < 128 ? 0 : 255;
            if (got != want && wrong++ < 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(raster.at(x, y))
                              << ", expected " << int(want);
        }
    EXPECT_EQ(wrong, 0);
}

// Expects the rendered RGB raster to hold the colour page at (0, 0): every
// sample within maxDiff, and the mean difference within meanDiff.
inline void expectRasterShowsColour(const Raster& raster, const TIEBitmap& page, int maxDiff,
                                    double meanDiff) {
    ASSERT_EQ(raster.channels, 3);
    ASSERT_GE(raster.width, page.width());
    ASSERT_GE(raster.height, page.height());
    long long total = 0;
    int worst = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            for (int c = 0; c < 3; ++c) {
                const int want = page.scanline(y)[3 * x + (2 - c)];
                const int diff = std::abs(int(raster.at(x, y, c)) - want);
                total += diff;
                worst = std::max(worst, diff);
            }
    EXPECT_LE(worst, maxDiff);
    EXPECT_LE(double(total) / (3.0 * page.width() * page.height()), meanDiff);
}

// A fixed local time for the date fields: 2026-01-05 14:03:22, a Monday.
inline std::tm fixedTime() {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 3;
    t.tm_sec = 22;
    t.tm_wday = 1;
    t.tm_yday = 4;
    return t;
}

// Pages held in memory for the whole-document saves.
class MemoryPages final : public DocumentPages {
public:
    void add(TIEBitmap page, TIOParamsVals params) {
        m_pages.push_back(std::move(page));
        m_params.push_back(std::move(params));
    }
    int count() const override { return static_cast<int>(m_pages.size()); }
    const TIEBitmap& page(int i) override { return m_pages[static_cast<std::size_t>(i)]; }
    TIOParamsVals& params(int i) override { return m_params[static_cast<std::size_t>(i)]; }

private:
    std::vector<TIEBitmap> m_pages;
    std::vector<TIOParamsVals> m_params;
};

} // namespace leafrun::testing
