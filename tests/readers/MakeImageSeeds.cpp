// Writes the fuzz seeds of the colour forms into a seeds folder (one folder
// per kind): JPEG 2000 with a palette, subsampled on an odd origin, in
// e-sYCC and CIELab; TIFF with alpha and CMYK; BMP with V2/V3 headers, bit
// fields and RLE. The files are those the reader tests check.
//
//   leafrun_make_image_seeds readers/fuzz/seeds

#include "tests/readers/ColourFixtures.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace leafrun::fixtures;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SEEDS-FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const std::vector<std::pair<const char*, std::function<std::string()>>> seeds = {
        {"jp2/palette-8b.jp2", [] { return jp2PaletteFile(8); }},
        {"jp2/palette-16b.jp2", [] { return jp2PaletteFile(16); }},
        {"jp2/subsampled-by-4-origin-3-5.jp2", [] { return jp2SubsampledFile(3, 5, 4); }},
        {"jp2/esycc-signed-chroma.jp2", [] { return jp2YccFile(24, true); }},
        {"jp2/cielab-default-ranges.jp2", [] { return jp2CieLabDefaultFile(); }},
        {"jp2/cielab-16b-d65.jp2",
         [] {
             return jp2CieLabFile({{{60.5, -2.8, -30.9}, {54.8, 56.3, 52.9}, {44.1, -41.6, 25.3}}},
                                  "D65");
         }},
        {"tiff/rgba-associated-16b.tif",
         [] { return tiffRow(2, 16, wide(rgbaAssociated()), {EXTRASAMPLE_ASSOCALPHA}); }},
        {"tiff/grey-unassociated-alpha-8b.tif",
         [] {
             return tiffRow(1, 8, {{200, 255}, {0, 0}, {0, 128}}, {EXTRASAMPLE_UNASSALPHA});
         }},
        {"tiff/cmyk-unassociated-alpha-8b.tif",
         [] { return tiffRow(5, 8, cmykaUnassociated(), {EXTRASAMPLE_UNASSALPHA}); }},
        {"tiff/cmyk-associated-alpha-16b.tif",
         [] { return tiffRow(5, 16, wide(cmykaAssociated()), {EXTRASAMPLE_ASSOCALPHA}); }},
        {"bmp/v2-header-24b.bmp", [] { return bmp24(52); }},
        {"bmp/v3-header-32b-alpha.bmp", [] { return bmp32Alpha(56); }},
        {"bmp/v3-header-palette-8b.bmp", [] { return bmpPalette8(56); }},
        {"bmp/v3-header-565-16b.bmp", [] { return bmp565(56); }},
        {"bmp/555-16b.bmp", [] { return bmp555(); }},
        {"bmp/rle8-delta.bmp", [] { return bmpRle8(); }},
        {"bmp/rle4.bmp", [] { return bmpRle4(); }},
    };
    for (const auto& [name, make] : seeds) {
        const std::filesystem::path path = root / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << make();
        std::printf("%s\n", path.string().c_str());
    }
    return 0;
}
