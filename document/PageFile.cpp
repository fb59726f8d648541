/*
 * Encodes a page as a TIFF into a freshly reserved file and keeps that file only when the whole
 * write has succeeded. Both forms of writeNewPageFile and rewritePageFile take the same path:
 * reserve a name in the folder, write through the reserved descriptor, then release the
 * reservation. A rewrite renames the new file over the old one before that release, so the old
 * content stays in place until the new is complete.
 */
#include "document/PageFile.h"

#include "readers/TiffRecord.h"
#include "writers/tiff/TiffWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace leafrun {

namespace {

// Writes the TIFF through the reserved file's own descriptor and closes it.
// On failure the file is removed and TempFileError thrown.
void writeThroughDescriptor(ReservedFile& file, const TIEBitmapView& page, TIOParamsVals& params) {
    std::FILE* stream = ::fdopen(file.fd(), "w+b");
    if (stream == nullptr) {
        // The error and the name are saved first, since discard() may change both.
        const int error = errno;
        const std::string name = file.name();
        file.discard();
        throw TempFileError("Cannot write the page file \"" + name + "\": " + std::strerror(error));
    }
    // The stream owns the descriptor from here. A second close by `file` could hit an unrelated
    // file that was given the same number.
    file.forgetDescriptor();
    // The stream is closed on every path, also when the writer throws.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> guard(stream, &std::fclose);

    // Cleared so that a writer that gives up without a system error is reported as incomplete
    // data, not with a stale reason.
    errno = 0;
    WriterProgress progress;
    FileTiffStream tiff(stream);
    WriteTiffPage(tiff, false, page, progress, params);
    bool failed = progress.aborting;
    int error = errno;
    if (!failed && std::fflush(stream) != 0) {
        failed = true;
        error = errno;
    }
    if (!failed && std::ferror(stream) != 0)
        failed = true;
    // A journaled page must be on the disk before the journal names it.
    if (!failed && pageFilesDurable() && ::fdatasync(::fileno(stream)) != 0) {
        failed = true;
        error = errno;
    }
    // Closed by hand because fclose can still report a late write error; release() keeps the guard
    // from closing the stream twice.
    const int closed = std::fclose(guard.release());
    if (!failed && closed != 0) {
        failed = true;
        error = errno;
    }
    if (failed) {
        const std::string name = file.name();
        file.discard();
        const std::string reason =
            error != 0 ? std::string(std::strerror(error)) : std::string("the data is incomplete");
        throw TempFileError("Cannot write the page file \"" + name + "\": " + reason);
    }
}

} // namespace

std::string writeNewPageFile(const std::string& folder, const TIEBitmap& bitmap,
                             TIOParamsVals& params, const TempNameSource& source) {
    ReservedFile file = createPageFileIn(folder, source);
    writeThroughDescriptor(file, bitmap, params);
    std::string name = file.name();
    file.keepClosed();
    return name;
}

std::string writeNewPageFile(const std::string& folder, TIEBitmap&& bitmap, TIOParamsVals& params,
                             const TempNameSource& source) {
    ReservedFile file = createPageFileIn(folder, source);
    // Taken over only after the file was created, so a failed create leaves the caller's bitmap as
    // it was.
    const TIEBitmap page = std::move(bitmap);
    writeThroughDescriptor(file, page, params);
    std::string name = file.name();
    file.keepClosed();
    return name;
}

void rewritePageFile(const std::string& fileName, const TIEBitmap& bitmap, TIOParamsVals& params) {
    // The record is only committed to the caller with the file itself.
    TIOParamsVals written = params;
    // The same folder means the same file system, which rename() needs.
    ReservedFile file = createPageFileIn(folderOf(fileName));
    writeThroughDescriptor(file, bitmap, written);
    if (std::rename(file.name().c_str(), fileName.c_str()) != 0) {
        const int error = errno;
        file.discard();
        throw TempFileError("Cannot replace the page file \"" + fileName +
                            "\": " + std::strerror(error));
    }
    file.keepClosed();
    params = std::move(written);
}

TIEBitmap readPageFile(const std::string& fileName, TIOParamsVals& params) {
    params.ImageIndex = 0;
    return readTiffPage(fileName, params);
}

} // namespace leafrun
