// The firmware images the program carries, as seven tables of byte
// records (index 1..Count), with their counts and versions.
//
// Two record formats:
//   S (tables 1-3): [address high][address low][n data bytes][check byte],
//     the check byte being 0xFF minus the low byte of the sum of (n + 3),
//     the address bytes and the data bytes;
//   H (tables 4-7): [n][address high][address low][type 0][n data bytes]
//     [checksum], all n + 5 bytes summing to 0 modulo 256.
//
// The program carries stand-in images (FirmwareStandIn.h). A real image
// replaces one as a data file <Name>.hex in the firmware folder: Intel HEX
// text, one data record per line (":" nn aaaa 00 dd.. cc), in table order,
// optionally ending with ":00000001FF"; lines beginning with ';' are
// comments, and a comment "; version N" gives the image's version. Format S
// tables take the same lines and store them as format S records. A data
// file that cannot be read as such leaves its table empty (count 0), so
// that no download starts with a broken image.
#pragma once

#include "Classes.h"

#include <cstdint>
#include <vector>

// The record sources of the firmware downloads: record Index (1..Count)
// into Rec.
using TGetRecordEvent = TEvent<int, AnsiString &>;
using TGetRecordProc = void (*)(int Index, AnsiString &Rec);

enum class TFirmwareTable {
  SerialBootStage1 = 1,
  SerialBootStage2 = 2,
  SerialFirmware = 3,
  USBFirmware = 4,
  RIzu2Firmware = 5,
  ATmegaFirmware0 = 6,
  ATmegaFirmware1 = 7
};

enum class TFirmwareFormat { S, H };

// Table 1: serial apparatus, bootstrap stage 1.
int GetSerialBootStage1Count();
void GetSerialBootStage1Record(int Index, AnsiString &Rec);
// Table 2: serial apparatus, bootstrap stage 2 (the loader).
int GetSerialBootStage2Count();
void GetSerialBootStage2Record(int Index, AnsiString &Rec);
// Table 3: serial apparatus, its firmware.
int GetSerialFirmwareCount();
void GetSerialFirmwareRecord(int Index, AnsiString &Rec);
// Table 4: first USB model.
int GetUSBFirmwareCount();
int GetUSBFirmwareVersion();
void GetUSBFirmwareRecord(int Index, AnsiString &Rec);
// Table 5: second USB model.
int GetRIzu2FirmwareCount();
int GetRIzu2FirmwareVersion();
void GetRIzu2FirmwareRecord(int Index, AnsiString &Rec);
// Tables 6 and 7: the second model's auxiliary controllers.
int GetATmegaFirmware0Count();
int GetATmegaFirmware0Version();
void GetATmegaFirmware0Record(int Index, AnsiString &Rec);
int GetATmegaFirmware1Count();
int GetATmegaFirmware1Version();
void GetATmegaFirmware1Record(int Index, AnsiString &Rec);

// The same by table. Record raises ERangeError for an index outside
// 1..Count; Version is -1 for a table without one.
int FirmwareCount(TFirmwareTable table);
int FirmwareVersion(TFirmwareTable table);
void FirmwareRecord(TFirmwareTable table, int index, AnsiString &rec);
TFirmwareFormat FirmwareFormat(TFirmwareTable table);
const char *FirmwareTableName(TFirmwareTable table);  // "USBFirmware", ...
// True while the table holds the compiled-in stand-in image.
bool FirmwareIsStandIn(TFirmwareTable table);
// The data file the table was read from, empty for the stand-in.
AnsiString FirmwareSource(TFirmwareTable table);
// Why a data file was refused (empty when none was).
AnsiString FirmwareLoadError(TFirmwareTable table);

// The folder searched for data files: RIZU_FIRMWARE_DIR when set, else
// "firmware" beside the program, else ../share/rizu/firmware from it.
// Tests set a folder of their own ("" returns to the default search).
AnsiString FirmwareDirectory();
void SetFirmwareDirectory(const AnsiString &dir);
// Reads the tables again (from the folder, or the stand-ins).
void ReloadFirmwareTables();

// Writes a table as a data file in the format above; False when the file
// cannot be written.
bool WriteFirmwareFile(TFirmwareTable table, const AnsiString &path);

// The data file's text read into the records of a table of that format
// (version set by a version comment, else left alone); on failure error
// says why and records stay empty. And the text of a data file holding
// records (the version comment only for a version of 0 and up); False for a
// format S record too short to hold an address and a check byte.
bool ReadFirmwareHex(const AnsiString &text, TFirmwareFormat format, std::vector<AnsiString> &records, int &version,
                     AnsiString &error);
bool FirmwareHexText(TFirmwareFormat format, int version, const std::vector<AnsiString> &records, AnsiString &out);

// Record checks of the two formats.
bool IsValidRecordS(const AnsiString &rec);
bool IsValidRecordH(const AnsiString &rec);
