#pragma once

// The stream form of a store (SaveToStream, LoadFromStream, SaveToFile, LoadFromFile).
//
// Every number is little-endian. A "text" is a 32-bit byte count followed by that many bytes in
// the ANSI code page, with line breaks as LF; an empty text and a null cell are both the count 0.
// Cells are their N-strings, amounts with the process's decimal separator. F, P, H and R below are
// the counts the stream gives; offsets after the first variable part are relative to it.
//
//   offset  size            meaning
//   0       4               F: the number of utilized fields
//   4       F texts         the field names, in utilized order, as the store spells them
//   ...     1 text          the current index field list ("A;-B"), compared exactly on load
//   +0      4               P: the number of utilized parameters
//   +4      P x 2 texts     each parameter's name and its N-string value
//   +0      4               H: the number of header values: the utilized ones and RECORD_COUNT
//   +4      H x 2 texts     each header value's name and its N-string value
//   +0      4               the finished flag, 1 or 0; in the older layout, which has no
//                           RECORD_COUNT among the header values, the server's record count
//   +4      8               the data version
//   +12     4               R: the number of rows
//   +16     R x F texts     the rows in position order, each row's cells field by field
//
// A count the rest of the stream cannot hold, at 4 bytes for each text it announces, is refused
// before anything is allocated for it.

namespace nux {

// Streams of at least this many rows are written and read on all the machine's cores, in pieces
// of StreamChunkRows rows, and their indexes are sorted the same way; smaller ones on the calling
// thread alone. Either way the bytes and the rows are the same.
inline constexpr int StreamParallelRows = 32768;
inline constexpr int StreamChunkRows = 8192;

} // namespace nux
