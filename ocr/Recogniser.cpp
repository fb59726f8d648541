/*
 * Turns page bitmaps into lines of words with Tesseract, and lists the languages whose data is
 * installed. The factory checks the data file of each requested code, then tries the whole set in
 * a child process, and only after that builds the recogniser that loads the set here. For a page,
 * the pixels are converted where needed and handed to the engine, and the results are copied out
 * before the engine is cleared. Failing to start is thrown as OcrError; a page that fails comes
 * back as a PageText with Failed and a reason. Language sets that passed the child check are
 * remembered for the process.
 */
#include "ocr/Recogniser.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <leptonica/allheaders.h>

#include <fcntl.h>
#include <omp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace leafrun {

namespace {

namespace fs = std::filesystem;

// Smallest side Tesseract is given; below it there is nothing to read.
constexpr int kMinSide = 16;
// Resolution assumed when a page carries none.
constexpr int kDefaultDpi = 300;

// The folder Tesseract loads traineddata from: TESSDATA_PREFIX when set
// (Tesseract 5 takes it as the folder of the files), else the first
// installed one.
std::string tessdataFolder() {
    // An empty TESSDATA_PREFIX counts as unset, so the installed folders are still tried.
    if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix)
        return prefix;
    for (const char* folder : {"/usr/share/tesseract-ocr/5/tessdata",
                               "/usr/share/tesseract-ocr/4.00/tessdata", "/usr/share/tessdata"}) {
        // The error_code overload makes an unreadable path count as no folder instead of throwing.
        std::error_code ec;
        if (fs::is_directory(folder, ec))
            return folder;
    }
    // With no folder found, a path is still returned; the file checks made against it then report
    // the language as not installed.
    return "/usr/share/tesseract-ocr/5/tessdata";
}

// Empty parts are dropped: "eng++deu" gives "eng" and "deu", and "" or "+" gives an empty list,
// which the factory rejects. Order and duplicates are kept.
std::vector<std::string> splitLanguages(const std::string& languages) {
    std::vector<std::string> codes;
    std::size_t start = 0;
    while (start <= languages.size()) {
        std::size_t end = languages.find('+', start);
        if (end == std::string::npos)
            end = languages.size();
        if (end > start)
            codes.push_back(languages.substr(start, end - start));
        // After the last code this steps past the end of the string, which ends the loop. For
        // "eng+deu" (7 characters) start goes 0, 4, 8.
        start = end + 1;
    }
    return codes;
}

// Serves display only: a code that is not in the table can still be used, and is listed under the
// code itself.
const std::map<std::string, std::string>& languageNames() {
    static const std::map<std::string, std::string> names = {
        {"afr", "Afrikaans"},
        {"ara", "Arabic"},
        {"bul", "Bulgarian"},
        {"cat", "Catalan"},
        {"ces", "Czech"},
        {"chi_sim", "Chinese (Simplified)"},
        {"chi_tra", "Chinese (Traditional)"},
        {"dan", "Danish"},
        {"deu", "German"},
        {"ell", "Greek"},
        {"eng", "English"},
        {"est", "Estonian"},
        {"fin", "Finnish"},
        {"fra", "French"},
        {"gle", "Irish"},
        {"heb", "Hebrew"},
        {"hin", "Hindi"},
        {"hrv", "Croatian"},
        {"hun", "Hungarian"},
        {"ind", "Indonesian"},
        {"isl", "Icelandic"},
        {"ita", "Italian"},
        {"jpn", "Japanese"},
        {"kor", "Korean"},
        {"lat", "Latin"},
        {"lav", "Latvian"},
        {"lit", "Lithuanian"},
        {"nld", "Dutch"},
        {"nor", "Norwegian"},
        {"pol", "Polish"},
        {"por", "Portuguese"},
        {"ron", "Romanian"},
        {"rus", "Russian"},
        {"slk", "Slovak"},
        {"slv", "Slovenian"},
        {"spa", "Spanish"},
        {"srp", "Serbian"},
        {"swe", "Swedish"},
        {"tha", "Thai"},
        {"tur", "Turkish"},
        {"ukr", "Ukrainian"},
        {"vie", "Vietnamese"},
    };
    return names;
}

// Pixels in the layouts Tesseract takes: 1-bit with 1 = white (ours as
// they are), 8-bit grey, 24-bit red-green-blue. 16-bit samples are reduced
// to 8 bits and blue-green-red is reordered, so those get a copy.
struct TessImage {
    // Points either into the caller's page or into Copy. In the first case the page must outlive
    // this object. In the second, moving the object keeps the pointer good because a moved vector
    // keeps its buffer, but copying it would leave Bits pointing into the source's buffer.
    const std::uint8_t* Bits = nullptr;
    int BytesPerPixel = 0; // 0 = 1 bit
    int BytesPerLine = 0;
    std::vector<std::uint8_t> Copy;
};

// 1-bit and 8-bit pages are passed through without a copy and keep their own row length, padding
// included. The other formats are written to Copy with tightly packed rows, so a 24-bit page 101
// pixels wide has lines of 303 bytes there.
TessImage tessImageOf(const TIEBitmapView& page) {
    TessImage image;
    const auto w = static_cast<std::size_t>(page.width);
    switch (page.format) {
    case TIEPixelFormat::ie1g:
    case TIEPixelFormat::ie8g:
        image.Bits = page.bits;
        image.BytesPerPixel = page.format == TIEPixelFormat::ie1g ? 0 : 1;
        image.BytesPerLine = static_cast<int>(page.rowLength);
        return image;
    case TIEPixelFormat::ie16g:
        image.Copy.resize(w * std::size_t(page.height));
        for (int y = 0; y < page.height; ++y) {
            const auto* row = reinterpret_cast<const std::uint16_t*>(page.scanline(y));
            std::uint8_t* out = image.Copy.data() + w * std::size_t(y);
            for (std::size_t x = 0; x < w; ++x)
                out[x] = sample16To8(row[x]);
        }
        image.BytesPerPixel = 1;
        break;
    case TIEPixelFormat::ie24RGB:
    case TIEPixelFormat::ie48RGB:
        image.Copy.resize(3 * w * std::size_t(page.height));
        for (int y = 0; y < page.height; ++y) {
            std::uint8_t* out = image.Copy.data() + 3 * w * std::size_t(y);
            if (page.format == TIEPixelFormat::ie24RGB) {
                const std::uint8_t* row = page.scanline(y);
                for (std::size_t x = 0; x < w; ++x) {
                    // Bytes 0 and 2 of each pixel change places, which turns blue-green-red into
                    // red-green-blue. The 48-bit samples below are already in that order and only
                    // lose depth.
                    out[3 * x] = row[3 * x + 2];
                    out[3 * x + 1] = row[3 * x + 1];
                    out[3 * x + 2] = row[3 * x];
                }
            } else {
                const auto* row = reinterpret_cast<const std::uint16_t*>(page.scanline(y));
                for (std::size_t x = 0; x < 3 * w; ++x)
                    out[x] = sample16To8(row[x]);
            }
        }
        image.BytesPerPixel = 3;
        break;
    }
    // Taken only now, when Copy has its final size; a later resize could move the buffer.
    image.Bits = image.Copy.data();
    image.BytesPerLine = static_cast<int>(w) * image.BytesPerPixel;
    return image;
}

PageText failed(std::string reason) {
    PageText text;
    text.Failed = true;
    text.Reason = std::move(reason);
    return text;
}

// The packages are separated by spaces, so "eng+chi_sim" becomes "tesseract-ocr-eng
// tesseract-ocr-chi-sim", ready to paste into an install command.
std::string packagesOf(const std::string& languages) {
    std::string packages;
    for (const std::string& code : splitLanguages(languages)) {
        if (!packages.empty())
            packages += ' ';
        packages += ocrPackageFor(code);
    }
    return packages;
}

// Builds the error without throwing it, so that the throw stands visibly at each place that uses
// it.
OcrError damagedData(const std::string& folder, const std::string& languages) {
    return OcrError("The text recognition data for \"" + languages + "\" in " + folder +
                    " is damaged or not made for this version of Tesseract; reinstall " +
                    packagesOf(languages) + ".");
}

// Tesseract stops the whole process (an assertion) on some damaged
// traineddata files, so each set of languages is first loaded once in a
// child process: a child that dies means damaged data, not a dead program.
void checkLoadsSafely(const std::string& folder, const std::string& languages) {
    // A set is remembered only after a child has loaded it, so later recognisers for the same
    // folder and languages skip the fork. The order of the codes is part of the key: "eng+deu" and
    // "deu+eng" are checked separately.
    static std::mutex mutex;
    static std::set<std::string> checked;
    const std::string key = folder + '\n' + languages;
    // Held while the child runs, so that threads asking for the same set at once wait for one
    // check and then find it done. Threads asking for another set wait as well.
    std::lock_guard lock(mutex);
    if (checked.count(key))
        return;
    const pid_t child = fork();
    if (child < 0)
        return; // no check possible; the load itself still reports failures
    if (child == 0) {
        // Silences whatever the child prints, including the message of a failed assertion, which
        // would otherwise appear in the parent's output.
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) {
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
        // The parent tells the exit codes apart: 0 means the data loaded, 1 that Init refused it,
        // 2 that an exception was thrown.
        int code = 1;
        try {
            tesseract::TessBaseAPI api;
            api.SetVariable("debug_file", "/dev/null");
            code =
                api.Init(folder.c_str(), languages.c_str(), tesseract::OEM_LSTM_ONLY) == 0 ? 0 : 1;
        } catch (...) {
            code = 2;
        }
        // _exit leaves without running the exit handlers or flushing the stdio buffers inherited
        // from the parent, which would otherwise take effect twice.
        _exit(code);
    }
    // A child that hangs (a lock another thread held at the fork) is
    // stopped after a while, and the data loaded without the check.
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        // WNOHANG gives 0 while the child is still running, and the loop then sleeps 5 ms and asks
        // again; a blocking wait could not keep to the deadline.
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        // The child's status cannot be had, for instance because it was already reaped elsewhere.
        // That proves nothing about the data, so the load goes ahead unchecked.
        if (done < 0 && errno != EINTR)
            return;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            // The killed child has to be reaped or it would stay behind as a zombie. The wait is
            // repeated only when a signal interrupts it.
            while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Exit code 1 is neither remembered nor thrown here: Init in the constructor meets the same
    // data and reports the refusal. A child ended by a signal, or one that exits with 2, is
    // reported at once, because repeating that load here could end the program.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        checked.insert(key);
    else if (!WIFEXITED(status) || WEXITSTATUS(status) == 2)
        throw damagedData(folder, languages);
}

class TesseractRecogniser final : public Recogniser {
public:
    TesseractRecogniser(const std::string& folder, const std::string& languages) {
        // Tesseract prints its notes ("Estimating resolution ...") to
        // stderr unless told otherwise.
        m_api.SetVariable("debug_file", "/dev/null");
        // Stays at -1 when Init throws, so an exception and a refusal end in the same error below.
        int result = -1;
        try {
            result = m_api.Init(folder.c_str(), languages.c_str(), tesseract::OEM_LSTM_ONLY);
        } catch (const std::exception&) {
        }
        if (result != 0)
            throw damagedData(folder, languages);
        m_api.SetVariable("debug_file", "/dev/null");
        m_api.SetPageSegMode(tesseract::PSM_AUTO);
    }
    ~TesseractRecogniser() override { m_api.End(); }

    PageText recognise(const TIEBitmapView& page, double dpiX, double dpiY) override {
        // Both sides must reach kMinSide: a strip of 2000 by 15 pixels is refused, while 16 by 16
        // goes on to the engine.
        if (page.width < kMinSide || page.height < kMinSide || !page.bits)
            return failed("The page is too small to be read.");
        try {
            return recogniseOrThrow(page, dpiX, dpiY);
        } catch (const std::exception& e) {
            // Drops the half-processed page, so the same object can take the next one.
            m_api.Clear();
            return failed(std::string("Text recognition failed: ") + e.what());
        }
    }

private:
    PageText recogniseOrThrow(const TIEBitmapView& page, double dpiX, double dpiY) {
        // Pages are recognised in parallel, one per thread; Tesseract's own
        // threads inside a page would only compete with them (and spin).
        // The setting holds for the calling thread only.
        omp_set_max_active_levels(0);
        {
            // Tesseract copies the pixels; a converted copy of ours goes at
            // once, not after the page is read.
            const TessImage image = tessImageOf(page);
            m_api.SetImage(image.Bits, page.width, page.height, image.BytesPerPixel,
                           image.BytesPerLine);
        }
        // Tesseract has one resolution; a page scanned with unequal ones is
        // read at the vertical, which sets the text height.
        const double dpi = dpiY > 0 ? dpiY : dpiX;
        m_dpi = dpi > 0 ? static_cast<int>(std::lround(dpi)) : kDefaultDpi;
        // Has to follow SetImage, since the resolution belongs to the image that is set.
        m_api.SetSourceResolution(m_dpi);
        if (m_api.Recognize(nullptr) != 0) {
            m_api.Clear();
            return failed("The text recognition engine could not read the page.");
        }
        // The results live in the engine, so they are copied out before Clear. The iterator that
        // collect uses is gone by then too.
        PageText text = collect();
        m_api.Clear();
        if (text.Lines.empty())
            return failed("No text was found on the page.");
        return text;
    }

    // Walks the results word by word and groups the words into lines. A line is added only
    // together with its first usable word, so no line is left without words.
    PageText collect() {
        PageText text;
        std::unique_ptr<tesseract::ResultIterator> it(m_api.GetIterator());
        if (!it)
            return text;
        constexpr auto kWord = tesseract::RIL_WORD;
        constexpr auto kLine = tesseract::RIL_TEXTLINE;
        // Stays set until a word is kept. If the first word of a line is skipped, the next one
        // still opens the line, and since it starts as true, Lines.back() below has a line to
        // refer to.
        bool newLine = true;
        do {
            if (it->IsAtBeginningOf(kLine))
                newLine = true;
            // GetUTF8Text hands over an array made with new[], which the caller must free.
            const std::unique_ptr<char[]> utf8(it->GetUTF8Text(kWord));
            std::string word = utf8 ? utf8.get() : "";
            // Working byte by byte cannot damage a multi-byte character, because all bytes of
            // those are 0x80 or above in UTF-8.
            word.erase(std::remove_if(word.begin(), word.end(),
                                      [](char c) { return c == ' ' || c == '\n' || c == '\t'; }),
                       word.end());
            TextWord w;
            // In a do-while loop, continue goes to the condition, so Next still moves on to the
            // following word.
            if (word.empty() || !it->BoundingBox(kWord, &w.Left, &w.Top, &w.Right, &w.Bottom))
                continue;
            w.Text = std::move(word);
            w.Confidence = std::clamp(it->Confidence(kWord), 0.0f, 100.0f);
            if (newLine) {
                TextLine line;
                it->BoundingBox(kLine, &line.Left, &line.Top, &line.Right, &line.Bottom);
                int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
                // Equal x values would divide by zero. Without a usable baseline, the bottom of
                // the line's box serves instead and the slope keeps its default.
                if (it->Baseline(kLine, &x1, &y1, &x2, &y2) && x2 != x1) {
                    line.BaselineSlope = double(y2 - y1) / double(x2 - x1);
                    // Moves the baseline's height to the left edge of the box. From (100, 500) to
                    // (1100, 510) the slope is 0.01, and with Left at 90 the result is 500 - 0.1 =
                    // 499.9.
                    line.BaselineY = y1 + line.BaselineSlope * (line.Left - x1);
                } else {
                    line.BaselineY = line.Bottom;
                }
                bool bold, italic, underlined, monospace, serif, smallCaps;
                int points = 0, fontId = 0;
                it->WordFontAttributes(&bold, &italic, &underlined, &monospace, &serif, &smallCaps,
                                       &points, &fontId);
                // Points become pixels at the page's resolution: 12 points at 300 dpi are 12 * 300
                // / 72 = 50. A size of 0 means unknown and leaves TypeHeight at its default.
                if (points > 0)
                    line.TypeHeight = points * m_dpi / 72.0;
                text.Lines.push_back(std::move(line));
                newLine = false;
            }
            text.Lines.back().Words.push_back(std::move(w));
        } while (it->Next(kWord));
        return text;
    }

    tesseract::TessBaseAPI m_api;
    int m_dpi = kDefaultDpi; // of the page being read
};

} // namespace

std::unique_ptr<Recogniser> makeTesseractRecogniser(const std::string& languages) {
    // Leptonica's notes on odd pages ("box outside rectangle") are not for
    // the user.
    static std::once_flag once;
    // The severity applies to the whole process, so setting it once is enough.
    std::call_once(once, [] { setMsgSeverity(L_SEVERITY_NONE); });

    const std::vector<std::string> codes = splitLanguages(languages);
    if (codes.empty())
        throw OcrError("No text recognition language was chosen.");
    const std::string folder = tessdataFolder();
    for (const std::string& code : codes) {
        // The code becomes part of a file name, so path separators and dots are refused: "../eng"
        // fails here before the disk is touched.
        const bool wellFormed = std::all_of(code.begin(), code.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == '-';
        });
        std::error_code ec;
        const fs::path file = fs::path(folder) / (code + ".traineddata");
        if (!wellFormed || !fs::is_regular_file(file, ec))
            throw OcrError("The text recognition language \"" + code +
                           "\" is not installed (Debian package " + ocrPackageFor(code) + ").");
        // file_size sets ec as it runs, so ec is tested after it. An empty or unreadable file is
        // reported under its own code, not the whole set.
        if (fs::file_size(file, ec) == 0 || ec)
            throw damagedData(folder, code);
    }
    // Must come before the constructor, which loads the data in this process, where a failed
    // assertion would end the program.
    checkLoadsSafely(folder, languages);
    return std::make_unique<TesseractRecogniser>(folder, languages);
}

std::vector<OcrLanguage> installedOcrLanguages() {
    std::vector<OcrLanguage> languages;
    std::error_code ec;
    // If the folder cannot be opened, ec is set and the loop has no entries, so the result is an
    // empty list.
    for (const auto& entry : fs::directory_iterator(tessdataFolder(), ec)) {
        if (!entry.is_regular_file(ec) || entry.path().extension() != ".traineddata")
            continue;
        const std::string code = entry.path().stem().string();
        if (code == "osd" || code == "equ" || code.empty())
            continue;
        const auto& names = languageNames();
        const auto name = names.find(code);
        languages.push_back({code, name != names.end() ? name->second : code});
    }
    // The code decides between equal names, so the order does not depend on how the folder is
    // listed.
    std::sort(languages.begin(), languages.end(), [](const OcrLanguage& a, const OcrLanguage& b) {
        return a.Name != b.Name ? a.Name < b.Name : a.Code < b.Code;
    });
    return languages;
}

// "chi_sim" gives "tesseract-ocr-chi-sim": underscores become hyphens and capitals become small
// letters. The cast to unsigned char is needed because tolower is undefined for negative values.
std::string ocrPackageFor(const std::string& code) {
    std::string package = "tesseract-ocr-";
    for (char c : code)
        package += c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return package;
}

} // namespace leafrun
