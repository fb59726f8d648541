/*
 * Turns a tree of PDF objects into the bytes of a file. The pdf* builders create objects, the
 * containers own what is added to them and hand back a raw pointer for later changes, and each
 * WriteTo writes its object by calling the WriteTo of its children. RegisterObject gives an
 * indirect object its number from its place in the list. WriteHeader, WriteBody and
 * WriteXrefAndTrailer then run in that order on one stream, because the cross-reference table
 * reads the Offset that WriteBody stores in each object.
 */
#include "writers/pdf/TIEPDFObject.h"

#include "writers/pdf/PdfSpool.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace leafrun {

void pdfWrite(OutStream& stream, std::string_view text) {
    stream.write(text.data(), text.size());
}

// 24 bytes hold the longest value, the 20 characters of -9223372036854775808, so the result of
// to_chars needs no check.
void pdfWriteInt(OutStream& stream, long long value) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    stream.write(buf, static_cast<std::size_t>(r.ptr - buf));
}

namespace {

// NaN and the infinities have no PDF form and are written as 0, as is negative zero.
void writeNumber(OutStream& stream, double v) {
    if (!std::isfinite(v) || v == 0) {
        pdfWrite(stream, "0");
        return;
    }
    // The bound keeps the cast inside the range of long long; a larger whole number takes the
    // fixed notation below.
    if (v == std::trunc(v) && std::fabs(v) < 9.0e18) {
        pdfWriteInt(stream, static_cast<long long>(v));
        return;
    }
    // Fixed notation with at most 15 significant digits; PDF has no exponents.
    const int intDigits =
        std::fabs(v) < 1 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(v)))) + 1;
    // For 595.276 intDigits is 3, so 12 decimals give 595.276000000000, which the trimming below
    // cuts to 595.276. From 15 integer digits on no decimals are left.
    const int decimals = std::clamp(15 - intDigits, 0, 15);
    // The largest double has 309 integer digits, so fixed notation always fits.
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    char* end = r.ptr;
    // Zeros are trimmed only after a decimal point; without this test 1e19, printed with no
    // decimals, would shrink to 1.
    if (std::string_view(buf, static_cast<std::size_t>(end - buf)).find('.') !=
        std::string_view::npos) {
        while (end[-1] == '0')
            --end;
        if (end[-1] == '.')
            --end;
    }
    std::string_view text(buf, static_cast<std::size_t>(end - buf));
    // A tiny negative such as -1e-20 prints as zeros behind a minus sign and is trimmed to -0.
    if (text == "-0" || text.empty())
        text = "0";
    pdfWrite(stream, text);
}

// Name bytes with the escapes of a PDF name (no leading slash).
void writeNameBytes(OutStream& stream, std::string_view bytes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() + 8);
    for (const char ch : bytes) {
        // Where char is signed, a byte above 127 would be negative and index outside hex.
        const auto b = static_cast<unsigned char>(ch);
        // A space (32) becomes #20 and byte 228 becomes #E4.
        if (b < 33 || b > 126) {
            out += '#';
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += ch;
        }
    }
    pdfWrite(stream, out);
}

} // namespace

void TIEPDFRefObject::WriteTo(OutStream& stream) {
    pdfWriteInt(stream, Number);
    pdfWrite(stream, " ");
    pdfWriteInt(stream, Generation);
    pdfWrite(stream, " R");
}

void TIEPDFBooleanObject::WriteTo(OutStream& stream) {
    pdfWrite(stream, Value ? "true" : "false");
}

void TIEPDFNumericObject::WriteTo(OutStream& stream) {
    writeNumber(stream, Value);
}

// The value may hold arbitrary bytes, such as UTF-16BE text whose halves happen to equal a
// parenthesis or a carriage return. Escaping each of these keeps the string from ending early, and
// keeps a reader from turning a raw carriage return into a line feed.
void TIEPDFStringObject::WriteTo(OutStream& stream) {
    std::string out;
    out.reserve(Value.size() + 8);
    out += '(';
    for (const char ch : Value) {
        switch (ch) {
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        case '(':
        case ')':
        case '\\':
            out += '\\';
            out += ch;
            break;
        default:
            out += ch;
        }
    }
    out += ')';
    pdfWrite(stream, out);
}

void TIEPDFNameObject::WriteTo(OutStream& stream) {
    pdfWrite(stream, "/");
    writeNameBytes(stream, Value);
}

// The returned pointer stays valid while the array grows, since only the owning pointers move. The
// item must not be null, as WriteTo calls it unchecked.
TIEPDFObject* TIEPDFArrayObject::Add(std::unique_ptr<TIEPDFObject> item) {
    Items.push_back(std::move(item));
    return Items.back().get();
}

void TIEPDFArrayObject::WriteTo(OutStream& stream) {
    pdfWrite(stream, "[");
    for (const auto& item : Items) {
        item->WriteTo(stream);
        // Without a separator, neighbouring numbers would run together.
        pdfWrite(stream, " ");
    }
    pdfWrite(stream, "]");
}

// Does not look for an existing key: a repeated one is written twice, while IndexOf and Get find
// the first.
TIEPDFObject* TIEPDFDictionaryObject::Add(std::string key, std::unique_ptr<TIEPDFObject> value) {
    Items.emplace_back(std::move(key), std::move(value));
    return Items.back().second.get();
}

// An index past the end appends. Entries are written in the order of Items, so the index decides
// the place in the output.
TIEPDFObject* TIEPDFDictionaryObject::Insert(std::size_t index, std::string key,
                                             std::unique_ptr<TIEPDFObject> value) {
    if (index > Items.size())
        index = Items.size();
    auto it = Items.emplace(Items.begin() + static_cast<std::ptrdiff_t>(index), std::move(key),
                            std::move(value));
    return it->second.get();
}

int TIEPDFDictionaryObject::IndexOf(std::string_view key) const {
    for (std::size_t i = 0; i < Items.size(); ++i)
        if (Items[i].first == key)
            return static_cast<int>(i);
    return -1;
}

// Destroys the old value, so pointers to it from Add or Get become invalid. The entry keeps its
// key and place; an index out of range throws std::out_of_range.
TIEPDFObject* TIEPDFDictionaryObject::Replace(std::size_t index,
                                              std::unique_ptr<TIEPDFObject> value) {
    Items.at(index).second = std::move(value);
    return Items[index].second.get();
}

TIEPDFObject* TIEPDFDictionaryObject::Get(std::string_view key) const {
    const int i = IndexOf(key);
    return i < 0 ? nullptr : Items[static_cast<std::size_t>(i)].second.get();
}

void TIEPDFDictionaryObject::WriteTo(OutStream& stream) {
    pdfWrite(stream, "<< ");
    for (const auto& [key, value] : Items) {
        pdfWrite(stream, "/");
        writeNameBytes(stream, key);
        pdfWrite(stream, " ");
        value->WriteTo(stream);
        pdfWrite(stream, "\n");
    }
    pdfWrite(stream, ">>");
}

TIEPDFStreamObject::TIEPDFStreamObject() : Dictionary(pdfDictionary()) {
    // A placeholder that gives Length the first place in the dictionary; WriteTo puts in the real
    // number.
    Dictionary->Add("Length", pdfNumber(0));
}

TIEPDFStreamObject::TIEPDFStreamObject(std::vector<std::uint8_t> data)
    : Data(std::move(data)), Dictionary(pdfDictionary()) {
    Dictionary->Add("Length", pdfNumber(0));
}

// The spool must outlive the last WriteTo, as only its address is kept. Meant to run once per
// stream, since Data is empty afterwards.
void TIEPDFStreamObject::MoveDataTo(PdfSpool& spool) {
    SpoolOffset = spool.append(Data.data(), Data.size());
    SpoolLength = Data.size();
    Spool = &spool;
    // Swapping with an empty vector frees the memory, which clear() would not. It comes after
    // append, so an exception there leaves the data in place.
    std::vector<std::uint8_t>().swap(Data);
}

void TIEPDFStreamObject::WriteTo(OutStream& stream) {
    // Length is settled only here, so the data may still change or move to the spool until the
    // object is written.
    auto length = pdfNumber(static_cast<double>(Length()));
    const int i = Dictionary->IndexOf("Length");
    if (i < 0)
        Dictionary->Add("Length", std::move(length));
    else
        Dictionary->Replace(static_cast<std::size_t>(i), std::move(length));
    Dictionary->WriteTo(stream);
    pdfWrite(stream, "\nstream\n");
    if (Spool)
        Spool->copyTo(stream, SpoolOffset, SpoolLength);
    else if (!Data.empty())
        stream.write(Data.data(), Data.size());
    // The line break before endstream is not counted in Length.
    pdfWrite(stream, "\nendstream");
}

std::unique_ptr<TIEPDFRefObject> pdfRef(int objectNumber, int generation) {
    return std::make_unique<TIEPDFRefObject>(objectNumber, generation);
}
std::unique_ptr<TIEPDFBooleanObject> pdfBoolean(bool value) {
    return std::make_unique<TIEPDFBooleanObject>(value);
}
std::unique_ptr<TIEPDFNumericObject> pdfNumber(double value) {
    return std::make_unique<TIEPDFNumericObject>(value);
}
std::unique_ptr<TIEPDFStringObject> pdfString(std::string_view bytes) {
    return std::make_unique<TIEPDFStringObject>(std::string(bytes));
}
std::unique_ptr<TIEPDFNameObject> pdfName(std::string_view bytes) {
    return std::make_unique<TIEPDFNameObject>(std::string(bytes));
}
std::unique_ptr<TIEPDFArrayObject> pdfArray() {
    return std::make_unique<TIEPDFArrayObject>();
}
std::unique_ptr<TIEPDFDictionaryObject> pdfDictionary() {
    return std::make_unique<TIEPDFDictionaryObject>();
}
std::unique_ptr<TIEPDFStreamObject> pdfStream() {
    return std::make_unique<TIEPDFStreamObject>();
}
// Copies the bytes, so the caller's buffer need not outlive the call.
std::unique_ptr<TIEPDFStreamObject> pdfStream(const void* data, std::size_t length) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    return std::make_unique<TIEPDFStreamObject>(std::vector<std::uint8_t>(p, p + length));
}
std::unique_ptr<TIEPDFStreamObject> pdfStream(std::vector<std::uint8_t> data) {
    return std::make_unique<TIEPDFStreamObject>(std::move(data));
}

// Numbers start at 1 and equal the position plus one. The list must not be reordered or shortened
// afterwards, because references and the cross-reference table rely on that match.
TIEPDFObject* RegisterObject(TIEPDFObjectList& list, std::unique_ptr<TIEPDFObject> obj) {
    list.push_back(std::move(obj));
    TIEPDFObject* p = list.back().get();
    p->ObjectNumber = static_cast<int>(list.size());
    return p;
}

// The four bytes above 127 in the second line mark the file as binary for programs that would
// otherwise treat it as text.
void WriteHeader(OutStream& stream) {
    static const unsigned char header[15] = {'%',  'P', 'D', 'F', '-', '1', '.', '4',
                                             '\n', '%', 200, 210, 240, 254, '\n'};
    stream.write(header, sizeof header);
}

void WriteBody(OutStream& stream, TIEPDFObjectList& list) {
    for (const auto& obj : list) {
        // Taken before the object number is written, since a cross-reference entry must point at
        // the first digit of "N 0 obj".
        const std::uint64_t pos = stream.position();
        pdfWriteInt(stream, obj->ObjectNumber);
        pdfWrite(stream, " 0 obj\n");
        obj->WriteTo(stream);
        pdfWrite(stream, "\nendobj\n");
        obj->Offset = pos;
    }
}

void WriteXrefAndTrailer(OutStream& stream, const TIEPDFObjectList& list, const TIEPDFObject& info,
                         std::string_view fileId) {
    const std::uint64_t xref = stream.position();
    // One more than the objects, for entry 0, the head of the free list: 7 objects give 8.
    const auto size = static_cast<long long>(list.size()) + 1;
    pdfWrite(stream, "xref\n0 ");
    pdfWriteInt(stream, size);
    pdfWrite(stream, "\n0000000000 65535 f \n");
    std::string entries;
    entries.reserve(list.size() * 20);
    for (const auto& obj : list) {
        // Ten digits cover offsets below 9.3 GiB; the PDF writer's files
        // never come near that.
        char entry[20] = {'0', '0', '0', '0', '0', '0', '0', '0', '0', '0',
                          ' ', '0', '0', '0', '0', '0', ' ', 'n', ' ', '\n'};
        char digits[24];
        // The remainder has at most ten digits, so the copy below cannot start before entry. An
        // offset of 1234 has length 4, lands at entry + 6 and gives 0000001234.
        const auto r = std::to_chars(digits, digits + sizeof digits, obj->Offset % 10000000000ULL);
        const auto len = static_cast<std::size_t>(r.ptr - digits);
        std::memcpy(entry + 10 - len, digits, len);
        entries.append(entry, sizeof entry);
    }
    pdfWrite(stream, entries);
    pdfWrite(stream, "trailer\n<< /Size ");
    pdfWriteInt(stream, size);
    // The root is fixed as object 1, so the catalog must be registered first.
    pdfWrite(stream, "\n/Root 1 0 R\n/Info ");
    pdfWriteInt(stream, info.ObjectNumber);
    pdfWrite(stream, " 0 R\n");
    // An empty id leaves /ID out. Otherwise its bytes are written in hex twice, as the permanent
    // and the changing identifier are equal in a newly made file.
    if (!fileId.empty()) {
        static const char hex[] = "0123456789ABCDEF";
        std::string id = "<";
        for (const char c : fileId) {
            id += hex[static_cast<unsigned char>(c) >> 4];
            id += hex[static_cast<unsigned char>(c) & 15];
        }
        id += ">";
        pdfWrite(stream, "/ID [" + id + " " + id + "]\n");
    }
    pdfWrite(stream, ">>\nstartxref\n");
    pdfWriteInt(stream, static_cast<long long>(xref));
    pdfWrite(stream, "\n%%EOF\n");
}

} // namespace leafrun
