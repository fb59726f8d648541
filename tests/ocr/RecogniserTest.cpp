// The Tesseract recogniser: words, boxes and lines of pages of known text,
// pages it cannot read, the installed languages, and data that is missing
// or damaged.

#include "ocr/Recogniser.h"
#include "ocr/RecognisingTextSource.h"

#include "tests/common/ScopedEnv.h"
#include "tests/common/TextPages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <thread>
#include <utility>

namespace leafrun {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string recognisedText(const PageText& text) {
    std::string all;
    for (const TextLine& line : text.Lines) {
        for (const TextWord& word : line.Words)
            all += word.Text + ' ';
        all += '\n';
    }
    return all;
}

testing::TextPageSpec threeLines() {
    testing::TextPageSpec spec;
    spec.WidthInches = 4.5;
    spec.HeightInches = 1.6;
    spec.Lines = {{"Times-Roman", 14, "Sphinx of black quartz, judge my vow."},
                  {"Helvetica", 12, "Pack my box with five dozen jugs."},
                  {"Courier", 12, "Invoice 20571 of 14 March"}};
    return spec;
}

// Lines in order, words left to right with boxes on their line, baselines
// near the lines' bottoms, confidences in range.
TEST(TesseractRecogniser, GivesLinesOfWordsWithBoxesAndBaselines) {
    TempDir dir;
    const testing::TextPageSpec spec = threeLines();
    const TIEBitmap page = testing::textPageBitmap(spec, 200, TIEPixelFormat::ie8g, dir);
    auto recogniser = makeTesseractRecogniser("eng");
    const PageText text = recogniser->recognise(page, 200, 200);
    ASSERT_FALSE(text.Failed) << text.Reason;
    EXPECT_LT(testing::characterErrorRate(testing::textPageText(spec), recognisedText(text)), 0.02)
        << recognisedText(text);
    ASSERT_EQ(text.Lines.size(), 3u) << recognisedText(text);
    int previousBottom = 0;
    for (const TextLine& line : text.Lines) {
        EXPECT_GE(line.Top, previousBottom);
        previousBottom = line.Bottom;
        EXPECT_GT(line.BaselineY, line.Top + 0.5 * (line.Bottom - line.Top));
        EXPECT_LE(line.BaselineY, line.Bottom + 1);
        EXPECT_LT(std::abs(line.BaselineSlope), 0.01);
        int previousRight = 0;
        for (const TextWord& word : line.Words) {
            EXPECT_GT(word.Left, previousRight) << word.Text;
            previousRight = word.Right;
            EXPECT_GE(word.Top, line.Top - 1);
            EXPECT_LE(word.Bottom, line.Bottom + 1);
            EXPECT_GT(word.Confidence, 50) << word.Text;
            EXPECT_LE(word.Confidence, 100);
        }
    }
    // The first word starts half an inch in (36 points at 200 dpi).
    EXPECT_NEAR(text.Lines[0].Words[0].Left, 100, 4);
}

// The same page in every pixel format is read alike; unequal resolutions
// are taken as they come.
TEST(TesseractRecogniser, ReadsEveryPixelFormat) {
    TempDir dir;
    const testing::TextPageSpec spec = threeLines();
    const TIEBitmap grey = testing::textPageBitmap(spec, 200, TIEPixelFormat::ie8g, dir);
    const TIEBitmap bilevel = testing::textPageBitmap(spec, 200, TIEPixelFormat::ie1g, dir);
    const TIEBitmap colour = testing::textPageBitmap(spec, 200, TIEPixelFormat::ie24RGB, dir);
    TIEBitmap grey16(grey.width(), grey.height(), TIEPixelFormat::ie16g);
    TIEBitmap colour48(grey.width(), grey.height(), TIEPixelFormat::ie48RGB);
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x) {
            const auto v = static_cast<std::uint16_t>(grey.scanline(y)[x] * 257);
            reinterpret_cast<std::uint16_t*>(grey16.scanline(y))[x] = v;
            for (int c = 0; c < 3; ++c)
                reinterpret_cast<std::uint16_t*>(colour48.scanline(y))[3 * x + c] = v;
        }
    auto recogniser = makeTesseractRecogniser("eng");
    const std::string want = testing::textPageText(spec);
    for (const auto& [name, page] : {std::pair{"1-bit", &bilevel}, std::pair{"24-bit", &colour},
                                     std::pair{"16-bit", &std::as_const(grey16)},
                                     std::pair{"48-bit", &std::as_const(colour48)}}) {
        SCOPED_TRACE(name);
        const PageText text = recogniser->recognise(*page, 200, 200);
        ASSERT_FALSE(text.Failed) << text.Reason;
        EXPECT_LT(testing::characterErrorRate(want, recognisedText(text)), 0.02)
            << recognisedText(text);
    }
}

// Pages with nothing to read give a failed result with a reason, and the
// recogniser goes on reading the next page.
TEST(TesseractRecogniser, PagesWithoutTextFail) {
    TempDir dir;
    TIEBitmap blank(800, 600, TIEPixelFormat::ie8g);
    blank.fill(0xFF);
    TIEBitmap noise(800, 600, TIEPixelFormat::ie1g);
    std::mt19937 random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (std::size_t i = 0; i < noise.usedRowBytes(); ++i)
            noise.scanline(y)[i] = static_cast<std::uint8_t>(random());
    TIEBitmap tiny(8, 8, TIEPixelFormat::ie24RGB);
    TIEBitmap black(600, 400, TIEPixelFormat::ie1g); // all black
    auto recogniser = makeTesseractRecogniser("eng");
    for (const auto& [name, page] : {std::pair{"blank", &blank}, std::pair{"noise", &noise},
                                     std::pair{"tiny", &tiny}, std::pair{"black", &black}}) {
        SCOPED_TRACE(name);
        const PageText text = recogniser->recognise(*page, 300, 300);
        EXPECT_TRUE(text.Failed) << recognisedText(text);
        EXPECT_TRUE(text.Lines.empty());
        EXPECT_FALSE(text.Reason.empty());
    }
    const TIEBitmap page = testing::textPageBitmap(threeLines(), 200, TIEPixelFormat::ie1g, dir);
    EXPECT_FALSE(recogniser->recognise(page, 200, 200).Failed);
}

std::size_t threadCount() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// Pages are read in parallel one per thread, so a page starts no threads
// of its own: they would compete with the other pages' threads.
TEST(TesseractRecogniser, ReadsAPageOnTheCallingThreadAlone) {
    TempDir dir;
    const TIEBitmap page = testing::textPageBitmap(threeLines(), 200, TIEPixelFormat::ie8g, dir);
    auto recogniser = makeTesseractRecogniser("eng");
    std::size_t before = 0, after = 0;
    std::thread worker([&] {
        before = threadCount();
        EXPECT_FALSE(recogniser->recognise(page, 200, 200).Failed);
        after = threadCount();
    });
    worker.join();
    EXPECT_EQ(after, before);
}

// Missing, empty and damaged data are a clear error naming the package,
// never a crash; an unknown language is named with its package too.
TEST(TesseractRecogniser, MissingOrDamagedDataIsAClearError) {
    TempDir dir;
    const fs::path installed = "/usr/share/tesseract-ocr/5/tessdata/eng.traineddata";
    ASSERT_TRUE(fs::exists(installed));
    const auto folderWith = [&](const std::string& name, const std::string& bytes) {
        const fs::path folder = dir.path() / name;
        fs::create_directories(folder);
        if (!bytes.empty() || name == "empty-file")
            testing::writeBytesToFile((folder / "eng.traineddata").string(), bytes);
        return folder.string();
    };
    const std::string real = testing::readText(installed.string());
    std::string overwritten = real;
    std::mt19937 random(3);
    for (std::size_t i = 5000; i < 9000; ++i)
        overwritten[i] = static_cast<char>(random());
    struct Case {
        const char* name;
        std::string folder;
        const char* languages;
        const char* mention;
    };
    const Case cases[] = {
        {"no file", folderWith("none", ""), "eng", "tesseract-ocr-eng"},
        {"empty file", folderWith("empty-file", ""), "eng", "damaged"},
        {"garbage", folderWith("garbage", std::string(3000, '\x5A')), "eng", "damaged"},
        {"cut short", folderWith("short", real.substr(0, real.size() / 3)), "eng", "damaged"},
        // Tesseract aborts the process on this one when it loads it.
        {"overwritten", folderWith("overwritten", overwritten), "eng", "damaged"},
        {"one of two missing", folderWith("one", real), "eng+deu", "tesseract-ocr-deu"},
        {"not a language", folderWith("bad-code", real), "../eng", "not installed"},
        {"nothing chosen", folderWith("nothing", real), "", "No text recognition language"},
    };
    testing::ScopedEnv env;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.set("TESSDATA_PREFIX", c.folder);
        try {
            makeTesseractRecogniser(c.languages);
            ADD_FAILURE() << "no error";
        } catch (const OcrError& e) {
            EXPECT_NE(std::string(e.what()).find(c.mention), std::string::npos) << e.what();
        }
    }
    // The source reports the same at once, before any page.
    env.set("TESSDATA_PREFIX", cases[0].folder);
    EXPECT_THROW(RecognisingTextSource("eng"), OcrError);
}

// Installed languages by name, without the orientation and equation data;
// packages named as Debian names them.
TEST(OcrLanguages, InstalledAreListedByNameAndNamePackages) {
    TempDir dir;
    for (const char* code : {"eng", "deu", "osd", "equ", "chi_sim", "xyz"})
        testing::writeBytesToFile(dir.file(std::string(code) + ".traineddata"), "x");
    testing::writeBytesToFile(dir.file("eng.user-words"), "x");
    fs::create_directories(dir.path() / "script");
    testing::ScopedEnv env;
    env.set("TESSDATA_PREFIX", dir.path().string());
    std::string listed;
    for (const OcrLanguage& language : installedOcrLanguages())
        listed += language.Code + "=" + language.Name + ";";
    EXPECT_EQ(listed, "chi_sim=Chinese (Simplified);eng=English;deu=German;xyz=xyz;");
    env.set("TESSDATA_PREFIX", dir.file("missing"));
    EXPECT_TRUE(installedOcrLanguages().empty());

    EXPECT_EQ(ocrPackageFor("deu"), "tesseract-ocr-deu");
    EXPECT_EQ(ocrPackageFor("chi_sim"), "tesseract-ocr-chi-sim");
}

// Several threads at once each get a recogniser of their own; failed pages
// are remembered by index.
TEST(RecognisingTextSource, RecognisesOnEveryCallingThreadAndRecordsFailures) {
    TempDir dir;
    const TIEBitmap page = testing::textPageBitmap(threeLines(), 200, TIEPixelFormat::ie1g, dir);
    TIEBitmap blank(400, 300, TIEPixelFormat::ie1g);
    blank.fill(0xFF);
    RecognisingTextSource source("eng");
    std::vector<std::shared_ptr<const PageText>> texts(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            texts[static_cast<std::size_t>(i)] =
                source.textFor(i, i == 2 ? TIEBitmapView(blank) : TIEBitmapView(page), 200, 200);
        });
    for (std::thread& t : threads)
        t.join();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(texts[static_cast<std::size_t>(i)]);
        EXPECT_EQ(texts[static_cast<std::size_t>(i)]->Failed, i == 2);
    }
    EXPECT_EQ(recognisedText(*texts[0]), recognisedText(*texts[3]));
    const auto failed = source.failedPages();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].Index, 2);
    EXPECT_FALSE(failed[0].Reason.empty());
}

} // namespace
} // namespace leafrun
