// The 8-bit encodings of Sauce documents that libxml2 does not know by
// itself on every platform: Windows-1252 (and its usual names) and
// ISO-8859-15. libxml2 knows them through iconv on Linux; the Windows build
// has no iconv. The program's own conversion is registered with libxml2 on
// both, so a document loads and saves with the same bytes on either.
#pragma once

namespace tvs {

// Registers the encodings with libxml2, once per process (later calls do
// nothing). Call after xmlInitParser() and before parsing or saving.
void RegisterXmlEncodings();

}  // namespace tvs
