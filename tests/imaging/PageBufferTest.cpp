// Page pixels that are not cleared before use: recycled buffers and bitmaps
// allocated for overwriting.

#include "imaging/PixelBuffer.h"
#include "imaging/TIEBitmap.h"
#include "imaging/TIEConvert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace leafrun;

namespace {

constexpr std::size_t kBig = 3u << 20; // recycled size

// Leaves a freed buffer of `size` bytes full of 0xAB for the next taker.
void leaveGarbage(std::size_t size) {
    PixelBuffer b = PixelBuffer::uninitialised(size);
    std::memset(b.data(), 0xAB, size);
}

TEST(PixelBuffer, ZeroedIsZeroEvenWhenRecycled) {
    const PixelBufferRecycling recycling;
    leaveGarbage(kBig);
    const PixelBuffer b = PixelBuffer::zeroed(kBig);
    ASSERT_EQ(b.size(), kBig);
    std::vector<std::uint8_t> zero(kBig, 0);
    EXPECT_EQ(std::memcmp(b.data(), zero.data(), kBig), 0);
}

TEST(PixelBuffer, CopiesAreDeepAndMovesEmptyTheSource) {
    PixelBuffer a = PixelBuffer::zeroed(kBig);
    a.data()[17] = 5;
    PixelBuffer copy = a;
    EXPECT_NE(copy.data(), a.data());
    EXPECT_TRUE(copy == a);
    copy.data()[17] = 6;
    EXPECT_FALSE(copy == a);
    const std::uint8_t* where = a.data();
    PixelBuffer moved = std::move(a);
    EXPECT_EQ(moved.data(), where);
    EXPECT_TRUE(a.empty()); // NOLINT: the moved-from state is what is tested
    EXPECT_EQ(a.data(), nullptr);
}

// Pages are freed on the workers and taken again by the reader: a buffer is
// never handed to two owners at once.
TEST(PixelBuffer, RecyclingAcrossThreadsHandsEachBufferToOneOwner) {
    const PixelBufferRecycling recycling;
    std::vector<std::thread> threads;
    std::vector<int> faults(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &faults] {
            const PixelBufferRecycling inner;
            for (int i = 0; i < 40; ++i) {
                PixelBuffer b = PixelBuffer::uninitialised(kBig + std::size_t(i % 2) * 4096);
                std::memset(b.data(), t + 1, b.size());
                std::this_thread::yield();
                for (std::size_t k = 0; k < b.size(); k += 4099)
                    if (b.data()[k] != t + 1)
                        ++faults[std::size_t(t)];
            }
        });
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(faults, std::vector<int>(4, 0));
}

TEST(TIEBitmap, UninitialisedRowsHaveZeroPadding) {
    // 2483 colour pixels: 7449 bytes a row, 3 of padding; 1-bit: 311 + 1.
    for (const TIEPixelFormat f : {TIEPixelFormat::ie24RGB, TIEPixelFormat::ie1g}) {
        const PixelBufferRecycling recycling;
        const int w = 2483, h = 1000;
        leaveGarbage(rowLengthFor(w, f) * h);
        TIEBitmap b;
        b.allocateUninitialised(w, h, f);
        ASSERT_EQ(b.width(), w);
        const std::size_t used = b.usedRowBytes();
        ASSERT_LT(used, b.rowLength());
        for (int y = 0; y < h; ++y)
            for (std::size_t i = used; i < b.rowLength(); ++i)
                ASSERT_EQ(b.scanline(y)[i], 0) << "row " << y << " byte " << i;
    }
}

// A page handed on (reader to collection to writer) keeps its buffer: the
// taker owns the very pixels the reader wrote, and the giver is left empty,
// 0 x 0, so no writer mistakes it for a page.
TEST(TIEBitmap, MovesThePixelsWithoutACopy) {
    TIEBitmap bitmap(501, 300, TIEPixelFormat::ie24RGB);
    bitmap.setPixelRgb(500, 299, 0x123456);
    const TIEBitmap copied = bitmap;
    const std::uint8_t* pixels = bitmap.bits();
    const TIEBitmap moved = std::move(bitmap);
    EXPECT_EQ(moved.bits(), pixels);
    EXPECT_TRUE(moved == copied);
    EXPECT_TRUE(bitmap.isEmpty()); // NOLINT: the moved-from state is what is tested
    EXPECT_EQ(bitmap.width(), 0);
    EXPECT_EQ(bitmap.byteSize(), 0u);

    TIEBitmap page = copied;
    const std::uint8_t* pagePixels = page.bits();
    TIEBitmap back;
    back = std::move(page);
    EXPECT_EQ(back.bits(), pagePixels);
    EXPECT_EQ(back.pixelRgb(500, 299), 0x123456u);
    EXPECT_TRUE(page.isEmpty());                // NOLINT
    EXPECT_TRUE(TIEBitmapView(page).isEmpty()); // NOLINT
}

// The colour copy of a grey page is written over recycled memory: its
// padding is cleared all the same, so it equals a copy made in fresh memory.
TEST(TIEBitmap, ColourCopyOverRecycledMemoryHasZeroPadding) {
    TIEBitmap grey(1001, 700, TIEPixelFormat::ie8g); // 3003 bytes a row, 1 of padding
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            grey.scanline(y)[x] = std::uint8_t(x + y);
    const TIEBitmap fresh = toBgr24(grey);
    const PixelBufferRecycling recycling;
    leaveGarbage(fresh.byteSize());
    const TIEBitmap recycled = toBgr24(grey);
    EXPECT_TRUE(recycled == fresh);
    EXPECT_EQ(recycled.scanline(699)[3003], 0);
    EXPECT_EQ(recycled.scanline(5)[3 * 7 + 2], std::uint8_t(12));
}

TEST(TIEBitmap, PixelsOfTheWrongSizeAreRefused) {
    const std::size_t right = rowLengthFor(10, TIEPixelFormat::ie24RGB) * 4;
    EXPECT_NO_THROW(TIEBitmap(10, 4, TIEPixelFormat::ie24RGB, PixelBuffer::zeroed(right)));
    EXPECT_THROW(TIEBitmap(10, 4, TIEPixelFormat::ie24RGB, PixelBuffer::zeroed(right - 1)),
                 std::invalid_argument);
    EXPECT_THROW(TIEBitmap(10, 4, TIEPixelFormat::ie8g, PixelBuffer::zeroed(right)),
                 std::invalid_argument);
}

} // namespace
