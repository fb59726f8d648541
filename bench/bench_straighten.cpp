// Straightening bilevel A4 pages at 300 dpi (2480 x 3508): skew detection,
// deskew (detection and rotation), the blank score of the blank-page flags,
// border removal, orientation detection, and rotations of grey pages
// (Leptonica's area mapping, directly and through rotateBitmap, and our
// bilinear code for 16-bit samples). Pages of text are rendered by
// Ghostscript at known slants.
//
// Besides the benchmarks, three modes serve bench/straighten_compare.sh:
//   bench_straighten --write-page DEGREES FILE.pbm   a slanted page
//   bench_straighten --deskew IN.pbm OUT.pbm          deskew one file, print ms
//   bench_straighten --slant FILE.pbm DEGREES         the slant left on a page,
//                                                     measured on its ruled lines

#include "imaging/BlankPage.h"
#include "imaging/straighten/Straighten.h"

#include <leptonica/allheaders.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <string>

using namespace leafrun;

namespace {

constexpr double kRuleTop = (842 - 790) * 300 / 72.0;
constexpr double kRuleBottom = (842 - 50) * 300 / 72.0;
// The lines run no wider than the text: unpaper wipes what lies outside the
// block of text it finds.
constexpr double kRuleLeft = 60 * 300 / 72.0, kRuleRight = 400 * 300 / 72.0;

std::string pageScript(double degrees) {
    static const char* const words[] = {"lorem", "ipsum",   "dolor",    "sit",     "amet",
                                        "paper", "records", "document", "scan",    "quiet",
                                        "of",    "and",     "the",      "invoice", "total"};
    std::string ps = "%!PS\n297.5 421 translate " + std::to_string(degrees) +
                     " rotate -297.5 -421 translate\n"
                     "1.2 setlinewidth 60 790 moveto 400 790 lineto stroke "
                     "60 50 moveto 400 50 lineto stroke\n"
                     "/Times-Roman findfont 10 scalefont setfont\n";
    int k = 0;
    for (int y = 730; y >= 110; y -= 13, ++k) {
        std::string line;
        for (int n = 0; n < 14 + k % 4; ++n) {
            line += words[(k * 7 + n * 4) % 15];
            line += ' ';
        }
        ps += "60 " + std::to_string(y) + " moveto (" + line + ") show\n";
    }
    return ps + "showpage\n";
}

void renderPage(double degrees, const std::string& pbm) {
    const std::string ps = pbm + ".ps";
    std::ofstream(ps) << pageScript(degrees);
    const std::string command = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pbmraw -r300 "
                                "-dDEVICEWIDTHPOINTS=595 -dDEVICEHEIGHTPOINTS=842 -dFIXEDMEDIA "
                                "-sOutputFile='" +
                                pbm + "' '" + ps + "'";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("Ghostscript could not render the page");
    std::remove(ps.c_str());
}

TIEBitmap readPbm(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::string magic;
    int w = 0, h = 0;
    in >> magic >> std::ws;
    while (in.peek() == '#') // Ghostscript names itself in a comment
        in.ignore(1 << 20, '\n');
    in >> w >> h;
    in.get();
    if (magic != "P4" || w <= 0 || h <= 0)
        throw std::runtime_error(name + ": not a binary PBM file");
    TIEBitmap page(w, h, TIEPixelFormat::ie1g);
    const std::size_t bytes = std::size_t(w + 7) / 8;
    for (int y = 0; y < h; ++y) {
        in.read(reinterpret_cast<char*>(page.scanline(y)), std::streamsize(bytes));
        for (std::size_t i = 0; i < bytes; ++i)
            page.scanline(y)[i] = std::uint8_t(~page.scanline(y)[i]);
    }
    return page;
}

void writePbm(const TIEBitmap& page, const std::string& name) {
    std::ofstream out(name, std::ios::binary);
    out << "P4\n" << page.width() << " " << page.height() << "\n";
    const std::size_t bytes = std::size_t(page.width() + 7) / 8;
    std::string row(bytes, '\0');
    for (int y = 0; y < page.height(); ++y) {
        for (std::size_t i = 0; i < bytes; ++i)
            row[i] = char(~page.scanline(y)[i]);
        out.write(row.data(), std::streamsize(bytes));
    }
}

TIEBitmap slantedPage(double degrees) {
    const std::string name = "/tmp/bench-straighten-" + std::to_string(getpid()) + ".pbm";
    renderPage(degrees, name);
    TIEBitmap page = readPbm(name);
    std::remove(name.c_str());
    return page;
}

bool black(const TIEBitmap& page, int x, int y) {
    return (page.scanline(y)[x >> 3] & (0x80 >> (x & 7))) == 0;
}

// The slant (degrees, anticlockwise) of the ruled line near `y` on a page
// expected turned by about `expected`: the band of most ink near where the
// line should be (a tool may shift the page a little), then a least-squares
// fit of the line's centre in each column. NAN when the line is not found.
double ruleSlant(const TIEBitmap& page, double y, double expected) {
    const double cx = (page.width() - 1) / 2.0, cy = (page.height() - 1) / 2.0;
    const double t = std::tan(expected * std::numbers::pi / 180);
    const double c = std::cos(expected * std::numbers::pi / 180);
    const auto lineAt = [&](int x) { return cy + (y - cy) / c - (x - cx) * t; };
    int bestShift = 0, bestInk = -1;
    for (int shift = -80; shift <= 80; ++shift) {
        int ink = 0;
        for (int x = int(kRuleLeft) + 40; x < int(kRuleRight) - 40; x += 4) {
            const int r = int(lineAt(x)) + shift;
            ink += r >= 0 && r < page.height() && black(page, x, r);
        }
        if (ink > bestInk) {
            bestInk = ink;
            bestShift = shift;
        }
    }
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0, columns = 0;
    for (int x = int(kRuleLeft) + 40; x < int(kRuleRight) - 40; ++x, ++columns) {
        const int around = int(lineAt(x)) + bestShift;
        double weight = 0, sum = 0;
        for (int r = around - 12; r <= around + 12; ++r)
            if (r >= 0 && r < page.height() && black(page, x, r)) {
                weight += 1;
                sum += r;
            }
        if (weight == 0)
            continue;
        sx += x;
        sy += sum / weight;
        sxx += double(x) * x;
        sxy += x * (sum / weight);
        ++n;
    }
    // Half the line is enough: unpaper may cut its ends off with what it
    // wipes around the text.
    if (n < columns / 2)
        return NAN;
    return -std::atan((n * sxy - sx * sy) / (n * sxx - sx * sx)) * 180 / std::numbers::pi;
}

double pageSlant(const TIEBitmap& page, double expected) {
    for (double guess : {0.0, expected}) {
        const double a = ruleSlant(page, kRuleTop, guess);
        const double b = ruleSlant(page, kRuleBottom, guess);
        if (!std::isnan(a) && !std::isnan(b))
            return std::abs(a) > std::abs(b) ? a : b;
    }
    return NAN;
}

const TIEBitmap& page4deg() {
    static const TIEBitmap page = slantedPage(4);
    return page;
}

void BM_DetectSkew(benchmark::State& state) {
    const TIEBitmap& page = page4deg();
    for (auto _ : state)
        benchmark::DoNotOptimize(detectSkew(page));
}
BENCHMARK(BM_DetectSkew)->Unit(benchmark::kMillisecond);

// Detection and rotation of a page slanted by 4 degrees; the copy of the
// page that each round starts from is not timed.
void BM_Deskew(benchmark::State& state) {
    double left = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TIEBitmap page = page4deg();
        state.ResumeTiming();
        benchmark::DoNotOptimize(deskewBitmap(page));
        state.PauseTiming();
        left = pageSlant(page, 0);
        state.ResumeTiming();
    }
    state.counters["slant_left_deg"] = left;
}
BENCHMARK(BM_Deskew)->Unit(benchmark::kMillisecond);

void BM_RotateBilevel(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        TIEBitmap page = page4deg();
        state.ResumeTiming();
        rotateBitmap(page, -4);
    }
}
BENCHMARK(BM_RotateBilevel)->Unit(benchmark::kMillisecond);

// The blank score of a page of text and of a white page.
void BM_BlankScore_Text(benchmark::State& state) {
    const TIEBitmap& page = page4deg();
    for (auto _ : state)
        benchmark::DoNotOptimize(measureBlank(page, 300, 300));
}
BENCHMARK(BM_BlankScore_Text)->Unit(benchmark::kMillisecond);

void BM_BlankScore_White(benchmark::State& state) {
    TIEBitmap page(2480, 3508, TIEPixelFormat::ie1g);
    page.fill(0xFF);
    for (auto _ : state)
        benchmark::DoNotOptimize(measureBlank(page, 300, 300));
}
BENCHMARK(BM_BlankScore_White)->Unit(benchmark::kMillisecond);

void BM_RemoveBorders(benchmark::State& state) {
    TIEBitmap bordered = page4deg();
    for (int y = 0; y < bordered.height(); ++y)
        for (int x = 0; x < 60; ++x)
            bordered.setPixelRgb(x, y, 0);
    for (auto _ : state) {
        state.PauseTiming();
        TIEBitmap page = bordered;
        state.ResumeTiming();
        benchmark::DoNotOptimize(removeDarkBorders(page, 300, 300));
    }
}
BENCHMARK(BM_RemoveBorders)->Unit(benchmark::kMillisecond);

void BM_DetectOrientation(benchmark::State& state) {
    static const TIEBitmap page = slantedPage(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(detectOrientation(page, 300));
}
BENCHMARK(BM_DetectOrientation)->Unit(benchmark::kMillisecond);

// A grey A4 page: ours (bilinear, every sample depth) against Leptonica's
// area-mapped rotation of 8-bit grey.
TIEBitmap greyPage() {
    const TIEBitmap& bilevel = page4deg();
    TIEBitmap grey(bilevel.width(), bilevel.height(), TIEPixelFormat::ie8g);
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            grey.scanline(y)[x] = black(bilevel, x, y) ? 20 : 235;
    return grey;
}

// rotateBitmap on 8-bit grey (Leptonica's area mapping with our conversions)
// and on 16-bit grey (our bilinear interpolation).
void BM_RotateGrey(benchmark::State& state) {
    const TIEBitmap grey = greyPage();
    for (auto _ : state) {
        state.PauseTiming();
        TIEBitmap page = grey;
        state.ResumeTiming();
        rotateBitmap(page, -4);
    }
}
BENCHMARK(BM_RotateGrey)->Unit(benchmark::kMillisecond);

void BM_RotateGrey16_Ours(benchmark::State& state) {
    const TIEBitmap grey = greyPage();
    TIEBitmap deep(grey.width(), grey.height(), TIEPixelFormat::ie16g);
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            reinterpret_cast<std::uint16_t*>(deep.scanline(y))[x] =
                std::uint16_t(grey.scanline(y)[x] * 257);
    for (auto _ : state) {
        state.PauseTiming();
        TIEBitmap page = deep;
        state.ResumeTiming();
        rotateBitmap(page, -4);
    }
}
BENCHMARK(BM_RotateGrey16_Ours)->Unit(benchmark::kMillisecond);

void BM_RotateGrey_Leptonica(benchmark::State& state) {
    const TIEBitmap grey = greyPage();
    PIX* pix = pixCreate(grey.width(), grey.height(), 8);
    for (int y = 0; y < grey.height(); ++y) {
        l_uint32* line = pixGetData(pix) + std::ptrdiff_t(y) * pixGetWpl(pix);
        for (int x = 0; x < grey.width(); ++x)
            SET_DATA_BYTE(line, x, grey.scanline(y)[x]);
    }
    for (auto _ : state) {
        PIX* turned = pixRotateAM(pix, l_float32(-4 * std::numbers::pi / 180), L_BRING_IN_WHITE);
        benchmark::DoNotOptimize(turned);
        pixDestroy(&turned);
    }
    pixDestroy(&pix);
}
BENCHMARK(BM_RotateGrey_Leptonica)->Unit(benchmark::kMillisecond);

int writePageMode(const char* degrees, const char* file) {
    renderPage(std::atof(degrees), file);
    return 0;
}

int deskewMode(const char* in, const char* out) {
    TIEBitmap page = readPbm(in);
    const auto start = std::chrono::steady_clock::now();
    const double turned = deskewBitmap(page);
    const auto end = std::chrono::steady_clock::now();
    writePbm(page, out);
    std::printf("turned %.3f deg in %.1f ms\n", turned,
                std::chrono::duration<double, std::milli>(end - start).count());
    return 0;
}

int slantMode(const char* file, const char* expected) {
    std::printf("%.3f\n", pageSlant(readPbm(file), std::atof(expected)));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 4 && std::strcmp(argv[1], "--write-page") == 0)
            return writePageMode(argv[2], argv[3]);
        if (argc == 4 && std::strcmp(argv[1], "--deskew") == 0)
            return deskewMode(argv[2], argv[3]);
        if (argc == 4 && std::strcmp(argv[1], "--slant") == 0)
            return slantMode(argv[2], argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_straighten: %s\n", e.what());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
