#pragma once
// Lossless image data for the PDF FlateDecode filter with PNG predictors
// (Predictor 15: every row starts with its own filter type byte). Plain
// C++ with zlib.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace leafrun {

// Codes `height` rows of `rowBytes` bytes each, joined top to bottom in
// `rows`, of pixels `bytesPerPixel` bytes wide (1 grey, 3 RGB). Each row
// takes the PNG filter (None, Sub, Up, Average or Paeth) whose output has
// the smallest sum of magnitudes. The result is a zlib stream. Throws
// std::bad_alloc, and std::runtime_error when zlib fails.
std::vector<std::uint8_t> flatePngRows(const std::uint8_t* rows, std::size_t rowBytes,
                                       std::size_t height, std::size_t bytesPerPixel);

} // namespace leafrun
