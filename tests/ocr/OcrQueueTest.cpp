// The background recognition queue with a scripted recogniser: what it
// keeps, drops and redoes, how many images it holds, and the writer's side.

#include "ocr/OcrQueue.h"

#include "tests/common/FakeRecogniser.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using leafrun::OcrPageKey;
using leafrun::OcrQueue;
using leafrun::PageText;
using leafrun::testing::FakeOcr;
using leafrun::testing::wordsOf;

namespace {

using namespace std::chrono_literals;

// Waits (without a time limit of its own; the test's timeout is the limit)
// until every key is done.
void waitAll(const OcrQueue& queue, const std::vector<OcrPageKey>& keys) {
    // Each round waits up to a second and gets the number of keys done; anything short of all of
    // them starts another round.
    while (queue.waitForDone(keys, 1s) != int(keys.size())) {
    }
}

OcrQueue::Options workers(int count) {
    OcrQueue::Options options;
    options.Workers = count;
    return options;
}

// A key is a page number and a generation. Submitting a higher generation must drop the older
// result at once, before the new one is ready.
TEST(OcrQueue, APageThatChangesIsDroppedAndRecognisedAgain) {
    FakeOcr fake;
    OcrQueue queue(fake.factory(), workers(2));
    const OcrPageKey first{7, 1};
    queue.submit(first, fake.page(100));
    waitAll(queue, {first});
    ASSERT_NE(queue.result(first), nullptr);
    EXPECT_EQ(wordsOf(*queue.result(first)), "w100");

    // Turned: the same page, its next generation, another image.
    const OcrPageKey turned{7, 2};
    // The different width makes the fake recogniser give another text, w140 instead of w100, so
    // the results can be told apart.
    queue.submit(turned, fake.page(140));
    EXPECT_EQ(queue.result(first), nullptr);
    EXPECT_EQ(queue.state(first), OcrQueue::State::Unknown);
    waitAll(queue, {turned});
    EXPECT_EQ(wordsOf(*queue.result(turned)), "w140");
    EXPECT_EQ(fake.recognised(), 2);

    // The same generation again is not recognised twice.
    queue.submit(turned, fake.page(140));
    // Returns at once if the key is still done; a second recognition would raise the count to 3.
    waitAll(queue, {turned});
    EXPECT_EQ(fake.recognised(), 2);
}

// Holds a recognition back until its page has been replaced, then checks that its late result is
// not kept.
TEST(OcrQueue, ARecognitionOfAnOldGenerationThatEndsLateIsNeverUsed) {
    FakeOcr fake;
    // Closed before the queue exists, so the first recognition is sure to stop at the gate.
    fake.gate.close();
    OcrQueue queue(fake.factory(), workers(1));
    const OcrPageKey before{3, 1};
    queue.submit(before, fake.page(100));
    // The old page must already be in recognition. If it were only queued, the new generation
    // could remove it unstarted and the count below would be 1 instead of 2.
    fake.waitStarted(1);
    // The page changes while its old picture is being recognised.
    const OcrPageKey after{3, 2};
    queue.submit(after, fake.page(200));
    fake.gate.open();
    waitAll(queue, {after});
    EXPECT_EQ(fake.recognised(), 2);
    EXPECT_EQ(queue.result(before), nullptr);
    ASSERT_NE(queue.result(after), nullptr);
    EXPECT_EQ(wordsOf(*queue.result(after)), "w200");

    // A writer holding the old picture gets text for it, but the queue
    // keeps the new one.
    const leafrun::TIEBitmap old = fake.image(100);
    // The old key with its own image still yields text for the caller, w100, but that text must
    // not replace the w200 kept for the newer generation.
    const auto text = queue.textNow(before, old, 300, 300, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(wordsOf(*text), "w100");
    EXPECT_EQ(wordsOf(*queue.result(after)), "w200");
}

// Eight pages for two workers: images are to be loaded when a worker takes a page, not when it is
// submitted, which bounds the memory by the number of workers.
TEST(OcrQueue, EachWorkerHoldsOnePageImageAtMost) {
    FakeOcr fake;
    fake.gate.close();
    OcrQueue queue(fake.factory(), workers(2));
    std::vector<OcrPageKey> keys;
    for (std::uint64_t id = 1; id <= 8; ++id) {
        keys.push_back({id, 1});
        queue.submit(keys.back(), fake.page(int(100 + id)));
    }
    // Waits until both workers stand at the closed gate; before that the number of loaded images
    // could still be 0 or 1.
    fake.waitStarted(2);
    // Both workers are held inside a recognition: no image is read ahead.
    EXPECT_EQ(fake.loaded(), 2);
    fake.gate.open();
    waitAll(queue, keys);
    EXPECT_EQ(fake.recognised(), 8);
    // The peak is taken over the whole run, so it also covers the moment when a worker goes from
    // one page to the next.
    EXPECT_LE(fake.peakHeld(), 2);
    EXPECT_EQ(fake.loaded(), 8);
}

// Covers the three states a writer can meet: it recognises a queued or unknown page on its own
// thread, and waits for one that a worker has begun.
TEST(OcrQueue, TheWriterTakesAQueuedOrUnknownPageAndWaitsForARunningOne) {
    FakeOcr fake;
    fake.gate.close();
    OcrQueue queue(fake.factory(), workers(1));
    const OcrPageKey running{1, 1}, queued{2, 1}, unknown{3, 1};
    queue.submit(running, fake.page(101));
    // Makes sure the worker has taken the first page before the second is submitted, so the second
    // is sure to stay queued.
    fake.waitStarted(1);
    queue.submit(queued, fake.page(102));

    // The only worker is busy: the writer recognises the other two itself.
    const leafrun::TIEBitmap image2 = fake.image(102), image3 = fake.image(103);
    // Lets this thread through the closed gate while the worker stays held; otherwise the next two
    // calls would block for good.
    fake.callerMayPass = std::this_thread::get_id();
    EXPECT_EQ(wordsOf(*queue.textNow(queued, image2, 300, 300, nullptr)), "w102");
    EXPECT_EQ(wordsOf(*queue.textNow(unknown, image3, 300, 300, nullptr)), "w103");
    EXPECT_EQ(queue.state(queued), OcrQueue::State::Done);
    EXPECT_EQ(queue.state(unknown), OcrQueue::State::Done);
    EXPECT_EQ(fake.loaded(), 1); // the queued page was never read by a worker

    // Cancel while waiting for the running one gives no text.
    std::atomic<bool> cancel{false};
    // The flag may be set before or during the wait; in both cases the call must end without text,
    // since the gate is still closed.
    std::thread waiter([&] {
        const leafrun::TIEBitmap image1 = fake.image(101);
        EXPECT_EQ(queue.textNow(running, image1, 300, 300, &cancel), nullptr);
    });
    cancel = true;
    waiter.join();

    // Without Cancel it waits for the worker's result.
    std::thread opener([&] { fake.gate.open(); });
    const leafrun::TIEBitmap image1 = fake.image(101);
    const auto text = queue.textNow(running, image1, 300, 300, nullptr);
    opener.join();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(wordsOf(*text), "w101");
    // One by the worker and two by the writer: waiting for the running page did not recognise it
    // again.
    EXPECT_EQ(fake.recognised(), 3);
}

// Failures become results too: a page that fails still counts as done, with its reason, so that
// waiting for it ends and other pages go on.
TEST(OcrQueue, APageThatCannotBeReadOrRecognisedGetsAFailedTextWithTheReason) {
    FakeOcr fake;
    fake.failWidth = 150;
    OcrQueue queue(fake.factory(), workers(2));
    const OcrPageKey unreadable{1, 1}, refused{2, 1}, fine{3, 1};
    // The loader runs on a worker, and the message of its exception must arrive unchanged as the
    // reason.
    queue.submit(unreadable, [](double&, double&) -> leafrun::TIEBitmap {
        throw std::runtime_error("Page 1: the page file is damaged");
    });
    queue.submit(refused, fake.page(150));
    queue.submit(fine, fake.page(160));
    waitAll(queue, {unreadable, refused, fine});
    EXPECT_TRUE(queue.result(unreadable)->Failed);
    EXPECT_EQ(queue.result(unreadable)->Reason, "Page 1: the page file is damaged");
    EXPECT_TRUE(queue.result(refused)->Failed);
    EXPECT_EQ(queue.result(refused)->Reason, "cannot read this page");
    EXPECT_FALSE(queue.result(fine)->Failed);

    // A factory that cannot make a recogniser (missing language data).
    queue.setFactory([]() -> std::unique_ptr<leafrun::Recogniser> {
        throw leafrun::OcrError("no traineddata for xyz");
    });
    EXPECT_EQ(queue.state(fine), OcrQueue::State::Unknown);
    queue.submit(fine, fake.page(160));
    waitAll(queue, {fine});
    EXPECT_TRUE(queue.result(fine)->Failed);
    EXPECT_EQ(queue.result(fine)->Reason, "no traineddata for xyz");
}

// The two fakes mark their words with different prefixes, so a text shows which recogniser made
// it.
TEST(OcrQueue, ANewFactoryDropsEveryResultAndRecognisesWithTheNewOneOnly) {
    FakeOcr english, german;
    english.prefix = "en";
    german.prefix = "de";
    OcrQueue queue(english.factory(), workers(2));
    const OcrPageKey key{5, 1};
    queue.submit(key, english.page(120));
    waitAll(queue, {key});
    EXPECT_EQ(wordsOf(*queue.result(key)), "en120");

    queue.setFactory(german.factory());
    EXPECT_EQ(queue.result(key), nullptr);
    queue.submit(key, german.page(120));
    waitAll(queue, {key});
    EXPECT_EQ(wordsOf(*queue.result(key)), "de120");
    // Still 1: after the change no page went to the old recogniser.
    EXPECT_EQ(english.recognised(), 1);

    // Pages that left the document go.
    queue.retain({});
    EXPECT_EQ(queue.state(key), OcrQueue::State::Unknown);
}

// Forces results out of memory and checks the limit, the place and permissions of the file, the
// restored texts, and that the file goes with the queue.
TEST(OcrQueue, ResultsBeyondTheMemoryLimitGoToAPrivateSpillFileAndComeBackWhole) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ocr-spill-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    FakeOcr fake;
    fake.wordsPerLine = 40;
    std::string spill;
    {
        OcrQueue::Options options = workers(2);
        options.SpillFolder = folder.string();
        // Small against six pages with 40 words a line, so some results have to be spilled.
        options.MemoryBytes = 2000;
        OcrQueue queue(fake.factory(), options);
        std::vector<OcrPageKey> keys;
        for (std::uint64_t id = 1; id <= 6; ++id) {
            keys.push_back({id, 1});
            queue.submit(keys.back(), fake.page(int(200 + id)));
        }
        waitAll(queue, keys);
        EXPECT_LE(queue.memoryBytes(), 2000u);
        // Copied out of the block, because the name is needed after the queue is destroyed.
        spill = queue.spillFileName();
        ASSERT_FALSE(spill.empty());
        EXPECT_EQ(std::filesystem::path(spill).parent_path(), folder);
        struct stat info {};
        ASSERT_EQ(::stat(spill.c_str(), &info), 0);
        // The mask leaves the permission bits: 0600 lets only the owner read and write the
        // recognised text.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        for (const OcrPageKey& key : keys) {
            const auto text = queue.result(key);
            ASSERT_NE(text, nullptr);
            // Comparing the packed forms covers every packed field at once, without listing them.
            EXPECT_EQ(leafrun::packPageText(*text),
                      leafrun::packPageText(fake.expected(int(200 + key.Id))));
        }
    }
    EXPECT_FALSE(std::filesystem::exists(spill));
    std::filesystem::remove_all(folder);
}

// Packs a text with unusual values, unpacks it and packs it again; the same bytes must result.
// Letters outside ASCII, an empty word, a negative slope and a confidence of 0 are among them.
TEST(PackedPageText, KeepsEveryFieldAndRefusesDamagedBytes) {
    PageText text;
    text.Failed = true;
    text.Reason = "blank";
    leafrun::TextLine line;
    line.Left = 1;
    line.Top = 2;
    line.Right = 300;
    line.Bottom = 40;
    line.BaselineY = 35.5;
    line.BaselineSlope = -0.01;
    line.Words.push_back({"Größe", 1, 2, 100, 40, 91.5f});
    line.Words.push_back({"", 110, 3, 300, 39, 0.f});
    text.Lines.push_back(line);
    const std::string packed = leafrun::packPageText(text);
    const PageText back = leafrun::unpackPageText(packed);
    EXPECT_EQ(leafrun::packPageText(back), packed);
    ASSERT_EQ(back.Lines.size(), 1u);
    EXPECT_EQ(back.Lines[0].Words[0].Text, "Größe");
    EXPECT_DOUBLE_EQ(back.Lines[0].BaselineSlope, -0.01);
    EXPECT_EQ(back.Reason, "blank");

    // Three kinds of damage must throw: an end cut off by three bytes, one byte too many, and data
    // with a wrong beginning.
    EXPECT_THROW(leafrun::unpackPageText(packed.substr(0, packed.size() - 3)), std::runtime_error);
    EXPECT_THROW(leafrun::unpackPageText(packed + "x"), std::runtime_error);
    EXPECT_THROW(leafrun::unpackPageText("XXXX"), std::runtime_error);
}

struct WorkerRow {
    const char* name;
    const char* setting; // null: not set
    int cpus;
    int expected;
};

void PrintTo(const WorkerRow& row, std::ostream* out) {
    *out << row.name;
}

class OcrWorkerCount : public ::testing::TestWithParam<WorkerRow> {};

// A whole number from 1 to 64 is taken as it is, even above the number of cores (20 on 4).
// Otherwise it is one less than the cores but at least 1: 15 gives 14, and 1 gives 1. "0", "65",
// "4x" and "" count as not set, so "4x" on 8 cores gives 7, not 4.
TEST_P(OcrWorkerCount, FollowsTheSettingElseKeepsOneCoreFree) {
    EXPECT_EQ(leafrun::ocrWorkerCount(GetParam().setting, GetParam().cpus), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OcrWorkerCount,
    ::testing::Values(WorkerRow{"Unset15Cores", nullptr, 15, 14},
                      WorkerRow{"UnsetOneCore", nullptr, 1, 1}, WorkerRow{"Set3", "3", 15, 3},
                      WorkerRow{"SetAboveCores", "20", 4, 20}, WorkerRow{"Zero", "0", 8, 7},
                      WorkerRow{"Above64", "65", 8, 7}, WorkerRow{"NotANumber", "4x", 8, 7},
                      WorkerRow{"Empty", "", 2, 1}),
    [](const ::testing::TestParamInfo<WorkerRow>& row) { return std::string(row.param.name); });

} // namespace
