// Expansion of files packed by the compress tool's SZDD format, as the
// installer copies them: a 14-byte header ("SZDD" 88 F0 27 33, the mode
// 'A', the missing last letter of the name, the expanded length as 32-bit
// little-endian), then groups of a flag byte and eight items, least
// significant bit first: a set bit is a literal byte, a clear one a pair
// of bytes naming a run of 3 to 18 bytes in a 4096-byte window that starts
// filled with blanks and is written from position 4080 on.
#pragma once

#include <string>

bool IsSzddData(const std::string &Data);
// Expands an SZDD file; any other data is taken as it stands. False when
// an SZDD file is cut short or its length does not match what it holds.
bool LzExpand(const std::string &Data, std::string &Out);
