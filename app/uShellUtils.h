#pragma once
// Page-file names in the user's temporary folder. No widgets.

#include <QString>

// Creates a new, empty page file "~TM" + random hexadecimal digits + ".TMP"
// in the user's temporary folder ($TMPDIR, else /tmp), exclusively and
// readable by the user only, and returns its full name; the file is the
// caller's to fill and remove. Never returns a name that another page
// uses. Throws leafrun::TempFileError naming the folder and the system's
// reason when no file can be created.
//
// Writers that can use the create's descriptor directly (new page files,
// rewrites) go through leafrun::createPageFile / writeNewPageFile instead,
// so that the name is never opened a second time.
QString MakeTempFileName();
