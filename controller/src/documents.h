#pragma once

// Documents, the jobs that the board keeps in its memory: their count, names and times, choosing
// and deleting one, reading one back page by page, and announcing the download of a new one.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexmo::documents {

// A page as the board sends it: a head of 8 bytes, the data, the 16-bit sum of the data.
inline constexpr std::size_t PageSize = 2122;
inline constexpr std::size_t PageDataSize = 2112;
// A name reply holds a 4-byte head and at most this much name.
inline constexpr std::size_t NameMax = 96;
// How many times a page read tries to reopen a connection whose send failed, 10 ms apart.
inline constexpr int PageReconnectAttempts = 50;
// A page read whose data holds this byte is the document's last.
inline constexpr std::uint8_t DocumentEnd = 0xD7;
inline constexpr std::uint16_t LastPage = 4;

std::uint16_t Count(std::int32_t *count);
// The name with its terminating zero, into a destination of at least NameMax + 1 bytes.
std::uint16_t Name(std::uint16_t document, char *destination);
std::uint16_t Time(std::uint16_t document, std::int32_t *time);
std::uint16_t CalculateTime(std::uint16_t document);
std::uint16_t Select(std::uint16_t document);
std::uint16_t Delete(std::uint16_t document);
std::uint16_t PageCount(std::uint16_t document, std::int32_t *count);
// Up to PageDataSize bytes of the page into buffer: 0 and more pages follow, LastPage when this
// is the last, 1 on any failure (nothing copied).
std::uint16_t PageData(std::uint16_t document, std::uint32_t page, std::uint8_t *buffer,
                       std::int32_t *length);
std::uint16_t StartDownload(const char *name);

// Length of the plain job record at p, of n bytes, as the board frames a download: 0 while more
// bytes are needed, 1 for a byte that starts no record (the board skips it).
std::size_t RecordLength(const std::uint8_t *p, std::size_t n);

// The board keeps a download as it comes, with no word back: a piece that reaches it twice, or
// a download cut short, would leave a document other than the job, and a cut one leaves the
// board taking every later byte as part of it. So the library follows a download from its
// announcement: the write that carries the job's end byte succeeds only once the stored document
// reads back as exactly the job (redone a bounded number of times otherwise, the other new
// documents under its name deleted), and a write that fails ends the board's download with
// padding and an end byte. After a cut, only a document that reads back as a part of this
// upload under its name, with that padding and end byte, is deleted, and only on the board the
// upload went to (its model word, the serial number of an FTDI link, and the documents it held,
// as they were). Documents that the board held before the announcement are never touched, nor
// one that reads back as a whole job, nor any other: a stray part of the upload is a nuisance, a
// lost document of the user's is not. A record given up with its part unsettled is named on the
// error stream.

// Whether an announced download waits for its bytes.
bool DownloadUnderWay();
// The bytes of the announced download, as VX_WritePort takes them.
std::uint16_t WriteDownload(const std::uint8_t *data, std::uint32_t length);
// A download cut while writes were aborted or the link was gone (or left unfinished when the
// connection closed) is ended when the connection of the same kind and address opens again:
// before the board check, which the board would otherwise take as part of the download. Its
// leftovers are deleted once the check passed, when the board is the one it went to; another
// board's documents are not looked at. The next announcement on that connection does the same.
void EndCutDownloadOnOpen(std::uint16_t kind, const std::string &address);
void SettleCutDownload();

} // namespace vexmo::documents
