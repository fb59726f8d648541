#pragma once
// PDF object model and serializer: PDF values in memory, written byte for
// byte (single line feeds, 20-byte cross-reference entries).
//
// Ownership: an array owns its elements, a dictionary its values, a stream
// its data and its dictionary (all through std::unique_ptr). Indirect objects
// are owned by the document's object list (TIEPDFObjectList) once
// registered; other objects refer to them only through TIEPDFRefObject
// values, so destroying a container never destroys an indirect object.

#include "writers/codecs/OutStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace leafrun {

class PdfSpool;

class TIEPDFObject {
public:
    virtual ~TIEPDFObject() = default;
    // Writes the object's own form (not the "n 0 obj" frame). Not const: a
    // stream updates its /Length entry while it is written.
    virtual void WriteTo(OutStream& stream) = 0;

    // Number under which the object is written as an indirect object; 0 for
    // an object only ever written inside another one. Set by RegisterObject.
    int ObjectNumber = 0;
    // Stream position of the first digit of "n 0 obj", set by WriteBody.
    std::uint64_t Offset = 0;
};

// "n g R".
class TIEPDFRefObject final : public TIEPDFObject {
public:
    TIEPDFRefObject(int number, int generation) : Number(number), Generation(generation) {}
    void WriteTo(OutStream& stream) override;
    int Number;
    int Generation;
};

// "true" or "false".
class TIEPDFBooleanObject final : public TIEPDFObject {
public:
    explicit TIEPDFBooleanObject(bool value) : Value(value) {}
    void WriteTo(OutStream& stream) override;
    bool Value;
};

// A whole number is written as a plain integer (595, -1); any other value
// in fixed notation with at most 15 significant digits, trailing zeros
// removed. Never exponent notation; NaN and infinities are written as 0.
class TIEPDFNumericObject final : public TIEPDFObject {
public:
    explicit TIEPDFNumericObject(double value) : Value(value) {}
    void WriteTo(OutStream& stream) override;
    double Value;
};

// "(" bytes ")": bytes 8, 9, 10, 12, 13 as \b \t \n \f \r; "(", ")" and "\"
// preceded by a backslash; every other byte unchanged.
class TIEPDFStringObject final : public TIEPDFObject {
public:
    explicit TIEPDFStringObject(std::string value) : Value(std::move(value)) {}
    void WriteTo(OutStream& stream) override;
    std::string Value;
};

// "/" bytes: bytes below 33 or above 126 as "#" and two upper-case hex
// digits, all others (including "#" and "/") unchanged.
class TIEPDFNameObject final : public TIEPDFObject {
public:
    explicit TIEPDFNameObject(std::string value) : Value(std::move(value)) {}
    void WriteTo(OutStream& stream) override;
    std::string Value; // without the slash
};

// "[" then each element followed by a blank, then "]".
class TIEPDFArrayObject final : public TIEPDFObject {
public:
    void WriteTo(OutStream& stream) override;
    // Appends an element (owned by the array); returns it.
    TIEPDFObject* Add(std::unique_ptr<TIEPDFObject> item);
    std::size_t Count() const { return Items.size(); }
    std::vector<std::unique_ptr<TIEPDFObject>> Items;
};

// "<< " then "/key value" and a line feed per pair, then ">>". Keys are kept
// without slash, in insertion order.
class TIEPDFDictionaryObject final : public TIEPDFObject {
public:
    void WriteTo(OutStream& stream) override;
    // Appends a pair; the dictionary owns the value. Returns the value.
    TIEPDFObject* Add(std::string key, std::unique_ptr<TIEPDFObject> value);
    // Inserts a pair before position index (index == Count() appends).
    TIEPDFObject* Insert(std::size_t index, std::string key, std::unique_ptr<TIEPDFObject> value);
    // Index of the first pair with this key, or -1.
    int IndexOf(std::string_view key) const;
    // Replaces the value at index; the old value is destroyed.
    TIEPDFObject* Replace(std::size_t index, std::unique_ptr<TIEPDFObject> value);
    // Value of the first pair with this key, or nullptr.
    TIEPDFObject* Get(std::string_view key) const;
    std::size_t Count() const { return Items.size(); }
    std::vector<std::pair<std::string, std::unique_ptr<TIEPDFObject>>> Items;
};

// Dictionary, line feed, "stream", line feed, data, line feed, "endstream".
// WriteTo first replaces the value of "Length" with the data length (the key
// keeps its place; it is appended if missing).
class TIEPDFStreamObject final : public TIEPDFObject {
public:
    TIEPDFStreamObject();
    explicit TIEPDFStreamObject(std::vector<std::uint8_t> data);
    void WriteTo(OutStream& stream) override;
    std::size_t Length() const {
        return Spool ? static_cast<std::size_t>(SpoolLength) : Data.size();
    }
    // Moves Data to the end of `spool` (not owned; it must outlive the
    // object's writing) and frees it; WriteTo then copies it back from there.
    // Throws std::system_error when the spool fails.
    void MoveDataTo(PdfSpool& spool);
    std::vector<std::uint8_t> Data;                     // owned copy
    std::unique_ptr<TIEPDFDictionaryObject> Dictionary; // never null; holds "Length"
    const PdfSpool* Spool = nullptr;                    // set by MoveDataTo
    std::uint64_t SpoolOffset = 0;
    std::uint64_t SpoolLength = 0;
};

// Construction functions; each returns a new object with ObjectNumber 0.
std::unique_ptr<TIEPDFRefObject> pdfRef(int objectNumber, int generation = 0);
std::unique_ptr<TIEPDFBooleanObject> pdfBoolean(bool value);
std::unique_ptr<TIEPDFNumericObject> pdfNumber(double value);
std::unique_ptr<TIEPDFStringObject> pdfString(std::string_view bytes);
std::unique_ptr<TIEPDFNameObject> pdfName(std::string_view bytes);
std::unique_ptr<TIEPDFArrayObject> pdfArray();
std::unique_ptr<TIEPDFDictionaryObject> pdfDictionary();
// Empty stream: no data, dictionary { Length 0 }.
std::unique_ptr<TIEPDFStreamObject> pdfStream();
// Stream holding a copy of data[0..length).
std::unique_ptr<TIEPDFStreamObject> pdfStream(const void* data, std::size_t length);
// Stream taking over `data` without copying.
std::unique_ptr<TIEPDFStreamObject> pdfStream(std::vector<std::uint8_t> data);

// The document's indirect objects in registration order; owns them.
using TIEPDFObjectList = std::vector<std::unique_ptr<TIEPDFObject>>;

// Appends obj to the list (which takes ownership) and sets its ObjectNumber
// to the new length of the list (the first object is number 1). Returns the
// object for further filling; it stays valid as long as the list holds it.
TIEPDFObject* RegisterObject(TIEPDFObjectList& list, std::unique_ptr<TIEPDFObject> obj);
template <class T> T* RegisterObject(TIEPDFObjectList& list, std::unique_ptr<T> obj) {
    T* p = obj.get();
    RegisterObject(list, std::unique_ptr<TIEPDFObject>(std::move(obj)));
    return p;
}

// "%PDF-1.4" LF, then "%" and the bytes 200 210 240 254 and LF (15 bytes).
void WriteHeader(OutStream& stream);
// Writes each object as "n 0 obj" LF, its form, LF "endobj" LF, recording
// its Offset (the position of the first digit of n).
void WriteBody(OutStream& stream, TIEPDFObjectList& list);
// Cross-reference table (free entry and one 20-byte entry per object) and
// trailer with /Size N+1, /Root 1 0 R, /Info, startxref and %%EOF. `info`
// must be registered. A non-empty `fileId` is written twice, in hex, as /ID.
void WriteXrefAndTrailer(OutStream& stream, const TIEPDFObjectList& list, const TIEPDFObject& info,
                         std::string_view fileId = {});

// The write helpers the serializer uses, for the writers' own texts.
void pdfWrite(OutStream& stream, std::string_view text);
void pdfWriteInt(OutStream& stream, long long value);

} // namespace leafrun
