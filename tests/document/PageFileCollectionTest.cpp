// The page collection that Create reads page files through.

#include "document/PageFileCollection.h"
#include "imaging/TIEBitmap.h"
#include "writers/IOParams.h"

#include <gtest/gtest.h>

#include <vector>

using namespace leafrun;

namespace {

// The output's page collection hands its one page image over to the save,
// and reads a page again when it is asked for it once more.
TEST(PageFileCollectionTest, HandsTheImageOverAndReadsAgainWhenAskedAgain) {
    std::vector<int> loads, reported;
    PageFileCollection pages(
        2,
        [&](int index, TIOParamsVals& record) {
            loads.push_back(index);
            record.DpiX = 100 + index;
            return TIEBitmap(10 + index, 5, TIEPixelFormat::ie24RGB);
        },
        [](TIOParamsVals& record, int bitDepth) { record.DpiY = bitDepth; },
        [&](int index) { reported.push_back(index); });
    EXPECT_EQ(pages.params(1).DpiX, 101);
    EXPECT_EQ(pages.params(1).DpiY, 24);
    const TIEBitmap taken = pages.takePage(1);
    EXPECT_EQ(taken.width(), 11);
    EXPECT_EQ(loads, std::vector<int>{1});
    EXPECT_EQ(pages.page(1).width(), 11);
    EXPECT_EQ(pages.page(0).width(), 10);
    EXPECT_EQ(loads, (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(reported, (std::vector<int>{1, 1, 0}));
}

} // namespace
