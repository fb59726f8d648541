// JBIG2 against Group 4 on bilevel A4 pages at 300 dpi of real text:
// Ghostscript renders a PostScript page of many lines of text (made here)
// to PBM, and scanner-like noise is added (rough edges, specks). Rows are
// fed as the PDF writer has them, 0 for black: Group 4 codes them as they
// are (the PDF says BlackIs1), JBIG2 inverts them.
//
// BM_Jbig2_VsGroup4 times both encoders in the same iterations (thread CPU
// time) and reports time_ratio = JBIG2 time / Group 4 time and
// bytes_ratio = JBIG2 bytes / Group 4 bytes. Run pinned, for example
//   taskset -c 0 build/bench/bin/bench_codecs --benchmark_filter=Jbig2

#include "writers/codecs/CcittEncoder.h"
#include "writers/codecs/Jbig2Encoder.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace leafrun;

namespace {

constexpr std::uint32_t kWidth = 2480, kHeight = 3508;

struct BilevelPage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t rowBytes = 0;
    std::vector<std::uint8_t> rows; // 0 = black
    bool ok() const { return !rows.empty(); }
};

// A page of text in PostScript: a heading, then paragraphs of made-up words
// in Times-Roman 11 pt on 13.5 pt lines, one-inch margins.
std::string textPostScript(std::uint32_t seed) {
    static const char* const words[] = {
        "the",      "of",      "and",     "scanner",  "document", "page",    "records", "which",
        "has",      "been",    "output",  "quality",  "archive",  "before",  "letter",  "number",
        "within",   "minutes", "account", "contract", "received", "invoice", "January", "office",
        "between",  "general", "payment", "delivery", "customer", "against", "further", "section",
        "provided", "however", "request", "schedule", "terms",    "notice",  "agreed",  "is",
        "to",       "in",      "a",       "for",      "on",       "with",    "by",      "at",
    };
    std::mt19937 rng(seed);
    std::string ps = "%!PS\n<< /PageSize [595 842] >> setpagedevice\n";
    double y = 770;
    ps += "/Helvetica-Bold findfont 14 scalefont setfont 72 " + std::to_string(y) +
          " moveto (Quarterly Report on Document Handling) show\n";
    y -= 28;
    ps += "/Times-Roman findfont 11 scalefont setfont\n";
    while (y > 72) {
        // A paragraph of 4 to 9 lines, the last one short.
        const int lines = 4 + static_cast<int>(rng() % 6);
        for (int l = 0; l < lines && y > 72; ++l) {
            std::string line;
            const std::size_t target = l + 1 == lines ? 30 + rng() % 40 : 92;
            while (line.size() < target) {
                std::string w = words[rng() % (sizeof words / sizeof *words)];
                if (line.empty() || rng() % 12 == 0)
                    w[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
                if (!line.empty())
                    line += ' ';
                line += w;
                if (rng() % 9 == 0)
                    line += rng() % 2 ? "," : ".";
                if (rng() % 15 == 0) {
                    line += ' ';
                    line += std::to_string(rng() % 10000);
                }
            }
            ps += "72 " + std::to_string(y) + " moveto (" + line + ") show\n";
            y -= 13.5;
        }
        y -= 9;
    }
    ps += "showpage\n";
    return ps;
}

// Renders the PostScript with Ghostscript; returns the PBM's rows (1 = black).
BilevelPage renderWithGhostscript(const std::string& ps) {
    BilevelPage page;
    char dir[] = "/tmp/leafrun-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr)
        return page;
    const std::string psPath = std::string(dir) + "/page.ps";
    const std::string pbmPath = std::string(dir) + "/page.pbm";
    std::ofstream(psPath) << ps;
    const std::string cmd = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pbmraw -r300 -g" +
                            std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                            " -sOutputFile=" + pbmPath + " " + psPath + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) {
        std::ifstream f(pbmPath, std::ios::binary);
        // Ghostscript writes a comment line after the magic number.
        auto token = [&f] {
            std::string t;
            f >> std::ws;
            while (f.peek() == '#') {
                std::getline(f, t);
                f >> std::ws;
            }
            f >> t;
            return t;
        };
        const std::string magic = token();
        const auto number = [&token] {
            const std::string t = token();
            return static_cast<std::uint32_t>(std::strtoul(t.c_str(), nullptr, 10));
        };
        const std::uint32_t w = number();
        const std::uint32_t h = number();
        f.get();
        if (magic == "P4" && w == kWidth && h == kHeight) {
            page.width = w;
            page.height = h;
            page.rowBytes = (w + 7) / 8;
            page.rows.resize(page.rowBytes * h);
            f.read(reinterpret_cast<char*>(page.rows.data()),
                   static_cast<std::streamsize>(page.rows.size()));
            if (!f)
                page.rows.clear();
        }
    }
    std::filesystem::remove_all(dir);
    return page;
}

// Scanner-like noise on 1 = black rows: pixels on an edge between black and
// white flip with probability edgePercent, and dark specks (one per 20,000
// pixels, 1 or 2 pixels square) are strewn over the page.
void addScanNoise(BilevelPage& page, unsigned edgePercent, std::uint32_t seed) {
    std::mt19937 rng(seed);
    const BilevelPage clean = page;
    auto get = [&](std::uint32_t x, std::uint32_t y) {
        return ((clean.rows[y * clean.rowBytes + x / 8] >> (7 - x % 8)) & 1) != 0;
    };
    for (std::uint32_t y = 1; y + 1 < page.height; ++y)
        for (std::uint32_t x = 1; x + 1 < page.width; ++x) {
            const bool v = get(x, y);
            const bool edge = get(x - 1, y) != v || get(x + 1, y) != v || get(x, y - 1) != v ||
                              get(x, y + 1) != v;
            if (edge && rng() % 100 < edgePercent)
                page.rows[y * page.rowBytes + x / 8] ^= static_cast<std::uint8_t>(0x80u >> (x % 8));
        }
    for (std::uint32_t k = 0; k < page.width * page.height / 20000; ++k) {
        const std::uint32_t x = rng() % (page.width - 2), y = rng() % (page.height - 2);
        const std::uint32_t size = 1 + rng() % 2;
        for (std::uint32_t dy = 0; dy < size; ++dy)
            for (std::uint32_t dx = 0; dx < size; ++dx)
                page.rows[(y + dy) * page.rowBytes + (x + dx) / 8] |=
                    static_cast<std::uint8_t>(0x80u >> ((x + dx) % 8));
    }
}

// The page with 0 for black, as the PDF writer holds it.
BilevelPage toPageRows(BilevelPage page) {
    for (auto& b : page.rows)
        b = static_cast<std::uint8_t>(~b);
    return page;
}

// The text page with edgeNoise percent of its edge pixels flipped and
// specks strewn (none of either at 0); made once per noise level.
const BilevelPage& textPage(int edgeNoise) {
    static std::map<int, BilevelPage> pages;
    auto it = pages.find(edgeNoise);
    if (it == pages.end()) {
        BilevelPage p = renderWithGhostscript(textPostScript(7));
        if (p.ok() && edgeNoise > 0)
            addScanNoise(p, static_cast<unsigned>(edgeNoise), 11);
        it = pages.emplace(edgeNoise, toPageRows(std::move(p))).first;
    }
    return it->second;
}

std::size_t encodeJbig2(const BilevelPage& page, MemoryStream& out) {
    out.bytes().clear();
    out.seek(0);
    Jbig2Encoder enc(page.width, page.height, out, nullptr, {.invert = true});
    enc.encodeRows(page.rows.data(), static_cast<std::ptrdiff_t>(page.rowBytes), page.height);
    enc.finish();
    return out.bytes().size();
}

std::size_t encodeGroup4(const BilevelPage& page, MemoryStream& out) {
    out.bytes().clear();
    out.seek(0);
    CcittEncoder enc(CcittScheme::Group4, page.width, out);
    enc.encodeRows(page.rows.data(), static_cast<std::ptrdiff_t>(page.rowBytes), page.height);
    enc.finish();
    return out.bytes().size();
}

double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

template <std::size_t (*Encode)(const BilevelPage&, MemoryStream&)>
void BM_Encode(benchmark::State& state) {
    const BilevelPage& page = textPage(static_cast<int>(state.range(0)));
    if (!page.ok()) {
        state.SkipWithError("Ghostscript could not render the text page");
        return;
    }
    MemoryStream out;
    out.bytes().reserve(1 << 20);
    std::size_t size = 0;
    for (auto _ : state) {
        size = Encode(page, out);
        benchmark::DoNotOptimize(out.bytes().data());
    }
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["code_bytes"] = static_cast<double>(size);
}
BENCHMARK_TEMPLATE(BM_Encode, encodeJbig2)
    ->Name("BM_Jbig2_TextPage")
    ->ArgName("edge_noise_percent")
    ->Arg(0)
    ->Arg(5)
    ->Arg(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Encode, encodeGroup4)
    ->Name("BM_Group4_TextPage")
    ->ArgName("edge_noise_percent")
    ->Arg(0)
    ->Arg(5)
    ->Arg(15)
    ->Unit(benchmark::kMillisecond);

void BM_Jbig2_VsGroup4(benchmark::State& state) {
    const BilevelPage& page = textPage(static_cast<int>(state.range(0)));
    if (!page.ok()) {
        state.SkipWithError("Ghostscript could not render the text page");
        return;
    }
    MemoryStream out;
    out.bytes().reserve(1 << 20);
    std::size_t jbig2Bytes = 0, g4Bytes = 0;
    double jbig2 = 0, g4 = 0;
    for (auto _ : state) {
        const double t0 = threadSeconds();
        jbig2Bytes = encodeJbig2(page, out);
        const double t1 = threadSeconds();
        g4Bytes = encodeGroup4(page, out);
        const double t2 = threadSeconds();
        jbig2 += t1 - t0;
        g4 += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["jbig2_ms"] = 1000 * jbig2 / n;
    state.counters["g4_ms"] = 1000 * g4 / n;
    state.counters["time_ratio"] = jbig2 / g4;
    state.counters["jbig2_bytes"] = static_cast<double>(jbig2Bytes);
    state.counters["g4_bytes"] = static_cast<double>(g4Bytes);
    state.counters["bytes_ratio"] =
        static_cast<double>(jbig2Bytes) / static_cast<double>(std::max<std::size_t>(g4Bytes, 1));
}
BENCHMARK(BM_Jbig2_VsGroup4)
    ->ArgName("edge_noise_percent")
    ->Arg(0)
    ->Arg(5)
    ->Arg(15)
    ->Unit(benchmark::kMillisecond);

} // namespace
