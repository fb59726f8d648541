// PDF object model and serializer: exact bytes, and qpdf's opinion of a
// small document built with them.

#include "writers/pdf/TIEPDFObject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace leafrun;

namespace {

// Serializes PDF objects to memory and compares exact bytes, from single values up to a whole
// file. Objects are built by factory calls, nested with Add, and numbered when they are registered
// in a list. A file is then written in a fixed order: the header, the body, which records each
// object's offset, and the cross-reference table, which uses those offsets. The last test puts the
// same calls through a real file and lets an outside tool judge the structure.
std::string written(TIEPDFObject& obj) {
    MemoryStream s;
    obj.WriteTo(s);
    return std::string(s.bytes().begin(), s.bytes().end());
}

TEST(TIEPDFObject, ScalarForms) {
    EXPECT_EQ(written(*pdfRef(5, 0)), "5 0 R");
    EXPECT_EQ(written(*pdfBoolean(true)), "true");
    EXPECT_EQ(written(*pdfBoolean(false)), "false");
    EXPECT_EQ(written(*pdfNumber(595)), "595");
    EXPECT_EQ(written(*pdfNumber(-1)), "-1");
    EXPECT_EQ(written(*pdfNumber(0)), "0");
    // Negative zero loses its sign, so "-0" never reaches the file.
    EXPECT_EQ(written(*pdfNumber(-0.0)), "0");
    // Too large for a 32-bit integer, yet still written in full and without a decimal point.
    EXPECT_EQ(written(*pdfNumber(3000000000.0)), "3000000000");
    EXPECT_EQ(written(*pdfNumber(0.5)), "0.5");
    EXPECT_EQ(written(*pdfNumber(-12.25)), "-12.25");
    // Fractions stop after fifteen decimals, and trailing zeros are dropped, as 0.5 above shows.
    EXPECT_EQ(written(*pdfNumber(1.0 / 3)), "0.333333333333333");
    EXPECT_EQ(written(*pdfNumber(1e-20)), "0"); // never exponent notation
}

TEST(TIEPDFObject, StringEscapes) {
    EXPECT_EQ(written(*pdfString("")), "()");
    // Parentheses and backslashes delimit or escape inside a PDF string. A bare carriage return
    // would be read back as a line feed, so it is escaped too.
    EXPECT_EQ(written(*pdfString("a(b)c\\d\re")), "(a\\(b\\)c\\\\d\\re)");
    EXPECT_EQ(written(*pdfString(std::string("\b\t\n\f\r", 5))), "(\\b\\t\\n\\f\\r)");
    // Other control bytes and high bytes pass unchanged.
    const std::string raw("\x01\x7f\xc8\x00", 4);
    // The length 4 given above keeps the final zero byte, which must come out as well.
    EXPECT_EQ(written(*pdfString(raw)), "(" + raw + ")");
}

TEST(TIEPDFObject, NameEscapes) {
    EXPECT_EQ(written(*pdfName("Catalog")), "/Catalog");
    // A space would end the name, so it becomes # and two upper-case hex digits: 0x20 gives #20.
    EXPECT_EQ(written(*pdfName("A B")), "/A#20B");
    EXPECT_EQ(written(*pdfName("\xc8")), "/#C8");
    EXPECT_EQ(written(*pdfName("a#b/c~")), "/a#b/c~");
    EXPECT_EQ(written(*pdfName(std::string("\x00\x7f", 2))), "/#00#7F");
}

TEST(TIEPDFObject, ContainerForms) {
    auto arr = pdfArray();
    EXPECT_EQ(written(*arr), "[]");
    for (int v : {0, 0, 595, 842})
        arr->Add(pdfNumber(v));
    // Each element is followed by a space, the last one included, while an empty array has none.
    EXPECT_EQ(written(*arr), "[0 0 595 842 ]");

    auto dict = pdfDictionary();
    EXPECT_EQ(written(*dict), "<< >>");
    dict->Add("Type", pdfName("Catalog"));
    EXPECT_EQ(written(*dict), "<< /Type /Catalog\n>>");

    // The dictionary takes the array over; arr must not be used after the move.
    dict->Add("Kids", std::move(arr));
    dict->Insert(0, "First", pdfRef(3, 0));
    // Inserting at 0 moved Type from position 0 to 1. Positions held from before an insert are
    // therefore stale.
    EXPECT_EQ(dict->IndexOf("Type"), 1);
    EXPECT_EQ(dict->IndexOf("Missing"), -1);
    // Replace goes by position and changes the value alone; the key and its place in the output
    // stay.
    dict->Replace(1, pdfName("Pages"));
    EXPECT_EQ(written(*dict), "<< /First 3 0 R\n/Type /Pages\n/Kids [0 0 595 842 ]\n>>");
}

TEST(TIEPDFObject, StreamForms) {
    auto empty = pdfStream();
    // The line break before endstream is written even with no data, and it is not counted in
    // Length.
    EXPECT_EQ(written(*empty), "<< /Length 0\n>>\nstream\n\nendstream");

    const char data[] = "q\n1 0 0 1 0 0 cm\nQ";
    // The minus 1 leaves out the literal's closing zero byte, giving 2 + 15 + 1 = 18 data bytes.
    auto s = pdfStream(data, sizeof data - 1);
    s->Dictionary->Add("Filter", pdfName("LZWDecode"));
    // Length keeps its place and counts only the data bytes.
    EXPECT_EQ(written(*s),
              "<< /Length 18\n/Filter /LZWDecode\n>>\nstream\nq\n1 0 0 1 0 0 cm\nQ\nendstream");
    // Length and Filter. Writing updates the existing Length entry and does not add another.
    EXPECT_EQ(s->Dictionary->Count(), 2u);

    auto moved = pdfStream(std::vector<std::uint8_t>{0, 10, 13, 255});
    // The explicit 37 is the full size with the zero byte: 16 for the dictionary, 7 for the stream
    // line, 4 of data, 10 for the end.
    EXPECT_EQ(written(*moved), std::string("<< /Length 4\n>>\nstream\n\0\n\r\xff\nendstream", 37));
}

TEST(TIEPDFObject, RegistrationNumbersFromOne) {
    TIEPDFObjectList list;
    // The returned pointer keeps the concrete type and stays usable after the list has taken the
    // object, so entries can be added later.
    auto* a = RegisterObject(list, pdfDictionary());
    auto* b = RegisterObject(list, pdfNumber(1));
    EXPECT_EQ(a->ObjectNumber, 1);
    EXPECT_EQ(b->ObjectNumber, 2);
    EXPECT_EQ(list.size(), 2u);
    // Zero marks an object that was never registered; such objects are written inline inside
    // others.
    EXPECT_EQ(pdfArray()->ObjectNumber, 0);
}

// A complete three-object file, byte for byte.
TEST(TIEPDFObject, WholeFileBytes) {
    TIEPDFObjectList list;
    auto* catalog = RegisterObject(list, pdfDictionary());
    catalog->Add("Type", pdfName("Catalog"));
    // Refers to an object that does not exist yet. The 2 holds because pages is registered next;
    // changing the registration order would break the link.
    catalog->Add("Pages", pdfRef(2, 0));
    auto* pages = RegisterObject(list, pdfDictionary());
    pages->Add("Type", pdfName("Pages"));
    pages->Add("Kids", pdfArray());
    pages->Add("Count", pdfNumber(0));
    auto* info = RegisterObject(list, pdfDictionary());
    info->Add("Title", pdfString("A (test)"));

    MemoryStream s;
    WriteHeader(s);
    // Must run between the other two: it stores each object's stream position, and the table
    // written next reads those positions.
    WriteBody(s, list);
    WriteXrefAndTrailer(s, list, *info);
    const std::string out(s.bytes().begin(), s.bytes().end());

    const std::string obj1 = "1 0 obj\n<< /Type /Catalog\n/Pages 2 0 R\n>>\nendobj\n";
    const std::string obj2 = "2 0 obj\n<< /Type /Pages\n/Kids []\n/Count 0\n>>\nendobj\n";
    const std::string obj3 = "3 0 obj\n<< /Title (A \\(test\\))\n>>\nendobj\n";
    // The header takes 15 bytes: 9 for the version line, then a percent sign, four high bytes and
    // a line feed. Object 1 is 49 bytes long, so object 2 starts at 64.
    const std::size_t o1 = 15, o2 = o1 + obj1.size(), o3 = o2 + obj2.size(),
                      xref = o3 + obj3.size();
    // Offsets are zero-padded to ten digits, 64 becoming 0000000064. With the ten bytes that
    // follow, an entry is always 20 bytes, which lets readers jump straight to it.
    auto pad10 = [](std::size_t v) {
        std::string t = std::to_string(v);
        return std::string(10 - t.size(), '0') + t;
    };
    const std::string expected = std::string("%PDF-1.4\n%\xc8\xd2\xf0\xfe\n") + obj1 + obj2 + obj3 +
                                 "xref\n0 4\n0000000000 65535 f \n" + pad10(o1) + " 00000 n \n" +
                                 pad10(o2) + " 00000 n \n" + pad10(o3) + " 00000 n \n" +
                                 "trailer\n<< /Size 4\n/Root 1 0 R\n/Info 3 0 R\n>>\nstartxref\n" +
                                 std::to_string(xref) + "\n%%EOF\n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(list[0]->Offset, 15u);
    EXPECT_EQ(out.substr(list[1]->Offset, 7), "2 0 obj");
    EXPECT_EQ(out.substr(list[2]->Offset, 7), "3 0 obj");
    // Header bytes 10..13 are the four high bytes.
    EXPECT_EQ(static_cast<unsigned char>(out[10]), 200);
    EXPECT_EQ(static_cast<unsigned char>(out[13]), 254);
}

TEST(TIEPDFObject, ObjectNumbersOfTenDigitsAndBeyondKeepEntryWidth) {
    TIEPDFObjectList list;
    for (int i = 0; i < 12; ++i)
        RegisterObject(list, pdfNumber(i));
    MemoryStream s;
    WriteHeader(s);
    WriteBody(s, list);
    const std::uint64_t xrefStart = s.position();
    // The last object serves as Info, so its number 12 must show up in the trailer. Root is the
    // first registered object, whatever its type.
    WriteXrefAndTrailer(s, list, *list.back());
    const std::string out(s.bytes().begin(), s.bytes().end());
    const std::string table = out.substr(xrefStart);
    const std::size_t first = table.find("0000000000 65535 f \n");
    ASSERT_NE(first, std::string::npos);
    const std::size_t trailer = table.find("trailer\n");
    // Twelve objects plus the free entry for number 0 make 13 entries of 20 bytes, 260 in all,
    // even where object numbers have two digits.
    EXPECT_EQ(trailer - first, 13u * 20);
    EXPECT_NE(out.find("<< /Size 13\n/Root 1 0 R\n/Info 12 0 R\n>>"), std::string::npos);
}

// qpdf checks structure and cross-references of a one-page file.
TEST(TIEPDFObject, QpdfAcceptsAOnePageDocument) {
    // The tool is optional: without it the test is skipped, not failed.
    if (std::system("qpdf --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "qpdf not installed";
    TIEPDFObjectList list;
    auto* catalog = RegisterObject(list, pdfDictionary());
    catalog->Add("Type", pdfName("Catalog"));
    // The page tree becomes object 3 because the content stream is registered before it and takes
    // number 2.
    catalog->Add("Pages", pdfRef(3, 0));
    const char text[] = "q\n0 0 1 rg\n10 10 50 50 re f\nQ";
    auto* content = RegisterObject(list, pdfStream(text, sizeof text - 1));
    auto* tree = RegisterObject(list, pdfDictionary());
    auto* page = RegisterObject(list, pdfDictionary());
    page->Add("Type", pdfName("Page"));
    // Add returns the stored object through a base pointer, so the cast brings back the array type
    // that was just passed in.
    auto* box = static_cast<TIEPDFArrayObject*>(page->Add("MediaBox", pdfArray()));
    for (int v : {0, 0, 595, 842})
        box->Add(pdfNumber(v));
    page->Add("Contents", pdfRef(content->ObjectNumber, 0));
    // Page and tree point at each other by number, so both have to be registered before either
    // link is made.
    page->Add("Parent", pdfRef(tree->ObjectNumber, 0));
    tree->Add("Type", pdfName("Pages"));
    static_cast<TIEPDFArrayObject*>(tree->Add("Kids", pdfArray()))
        ->Add(pdfRef(page->ObjectNumber, 0));
    tree->Add("Count", pdfNumber(1));
    auto* info = RegisterObject(list, pdfDictionary());
    info->Add("Title", pdfString("Escapes ( ) \\ \r"));
    info->Add("CreationDate", pdfString("D:20260101120000"));

    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "leafrun-pdf-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer; from here on tmpl
    // is the directory's real name.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    const fs::path file = fs::path(tmpl) / "one.pdf";
    {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        FileStream s(f);
        WriteHeader(s);
        WriteBody(s, list);
        WriteXrefAndTrailer(s, list, *info);
        // Closing flushes the buffered bytes; qpdf would otherwise read a file that is cut short.
        std::fclose(f);
    }
    const std::string cmd = "qpdf --check " + file.string() + " > " + tmpl + "/check.txt 2>&1";
    const int rc = std::system(cmd.c_str());
    std::ifstream report(tmpl + "/check.txt");
    const std::string text2{std::istreambuf_iterator<char>(report),
                            std::istreambuf_iterator<char>()};
    // The report is already in memory, so the directory can go before the checks and none of it is
    // left behind when they fail.
    fs::remove_all(tmpl);
    EXPECT_EQ(rc, 0) << text2;
    // The exit code alone is not relied on: the tool must also state its clean result, and the
    // whole report is printed on failure.
    EXPECT_NE(text2.find("No syntax or stream encoding errors found"), std::string::npos) << text2;
}

} // namespace
