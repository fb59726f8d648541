// Reading a large image file: a 7000 x 7000 colour PNG of noise (147 MB,
// stored with zlib level 0, so decoding costs little and the file's own
// reading shows), opened and read through the image file reader; and the
// opening alone, which reads the whole file into memory.

#include "readers/ImageFileReader.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace leafrun;

namespace {

constexpr int kSide = 7000;

// Writes the test image on the first call and returns the same path afterwards, so both benchmarks
// share one file. The name is fixed, and a later run of the program overwrites it.
const std::string& bigPng() {
    static const std::string name = [] {
        const std::string path =
            (std::filesystem::temp_directory_path() / "leafrun-bench-readers-7000.png").string();
        FILE* f = std::fopen(path.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // With no error handlers given, libpng reports a failure by jumping back to this setjmp,
        // which then returns non-zero. Any error in the calls below therefore ends in abort. The
        // null tests come first because png_jmpbuf needs a valid png.
        if (!f || !png || !info || setjmp(png_jmpbuf(png)))
            std::abort();
        png_init_io(png, f);
        png_set_compression_level(png, 0);
        png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<png_byte> row(std::size_t(kSide) * 3);
        // The fixed seed gives the same pixels in every run, which keeps results comparable.
        std::mt19937 noise(7);
        for (int y = 0; y < kSide; ++y) {
            for (png_byte& b : row)
                b = png_byte(noise());
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return path;
    }();
    return name;
}

void BM_OpenLargePng(benchmark::State& state) {
    // Fetched before the loop, so that creating the file is not timed.
    const std::string& name = bigPng();
    for (auto _ : state) {
        ImageFileReader reader(name);
        benchmark::DoNotOptimize(reader.pageCount());
    }
    // The rate is based on the size of the file, not of the decoded pixels.
    state.SetBytesProcessed(std::int64_t(state.iterations()) *
                            std::int64_t(std::filesystem::file_size(name)));
}

void BM_ReadLargePng(benchmark::State& state) {
    const std::string& name = bigPng();
    for (auto _ : state) {
        // A new reader each round repeats the opening, so this time includes what BM_OpenLargePng
        // measures, and the difference between them is roughly the decoding.
        ImageFileReader reader(name);
        TIOParamsVals record;
        benchmark::DoNotOptimize(reader.readNextPage(record).width());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) *
                            std::int64_t(std::filesystem::file_size(name)));
}

} // namespace

BENCHMARK(BM_OpenLargePng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadLargePng)->Unit(benchmark::kMillisecond)->UseRealTime();
