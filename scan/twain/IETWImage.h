#pragma once
// Turning what a source hands over into page bitmaps: the memory block of a
// native transfer (a TIFF, the Linux native format, or a packed Windows DIB,
// told apart by their first bytes) and the file of a file transfer (TIFF,
// BMP, JPEG or PNG, recognised by content).
//
// Result formats: 1-bit images stay 1-bit (ie1g, bits as delivered), every
// other image becomes 24-bit (ie24RGB); with nativeFormats set an 8-bit grey
// image stays 8-bit grey (ie8g).
//
// Failures return false and leave the bitmap empty; nothing is thrown.

#include "imaging/TIEBitmap.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace leafrun {

// Largest native image block we accept (bytes).
inline constexpr std::size_t kMaxNativeImageBytes = std::size_t(1) << 31;

// A packed DIB (BITMAPINFOHEADER, colour table, rows). size is the number of
// bytes known to be readable; the block must hold the whole image. The rows
// start at pixelOffset from data, or right after the colour table when 0.
bool decodeDib(const std::uint8_t* data, std::size_t size, bool nativeFormats, TIEBitmap& out,
               std::size_t pixelOffset = 0);

// A classic TIFF (either byte order) held in memory.
bool decodeTiffMemory(const std::uint8_t* data, std::size_t size, bool nativeFormats,
                      TIEBitmap& out);

// Bytes a classic TIFF in memory spans (header, first directory, its values
// and its strips), read from its own structure; 0 when it is not a TIFF.
std::size_t tiffExtent(const std::uint8_t* data);

// Bytes a packed DIB spans, from its header; 0 when it is not a DIB.
std::size_t dibExtent(const std::uint8_t* data);

// The memory block of a native transfer, whose size the block itself says.
bool decodeNativeImage(const void* block, bool nativeFormats, TIEBitmap& out);

// The file of a file transfer.
bool decodeImageFile(const QString& path, bool nativeFormats, TIEBitmap& out);

// Inverts every pixel bit of a 1-bit bitmap (the row padding stays).
void invertBits(TIEBitmap& bitmap);

} // namespace leafrun
