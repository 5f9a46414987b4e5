// The installer's registry routines over the settings store. Every value
// is a text; key paths are relative to their root. The user hives are the
// current user's own (HKEY_CURRENT_USER, so that the programs started
// after an install read what the script wrote) and every sub-key of
// HKEY_USERS. No routine removes a hive's root or a user's key in
// HKEY_USERS.
#pragma once

#include "Registry.h"
#include "SysUtils.h"

#include <string>
#include <vector>

class TSetupScript;

// A user hive: a root and the path of the hive's root key below it ("" for
// HKEY_CURRENT_USER, "<name>\" for a hive under HKEY_USERS).
struct TUserHive {
  HKEY Root;
  AnsiString Base;
};
// HKEY_CURRENT_USER first, then the hives under HKEY_USERS (names of at
// most 200 characters).
std::vector<TUserHive> UserHives();

bool RegWriteString(HKEY Root, const AnsiString &Key, const AnsiString &Name, const AnsiString &Text);
// In every user hive whose key named like Key's first component exists
// (the current user's hive always takes it). False when a write failed.
bool RegWriteAllUsers(const AnsiString &Key, const AnsiString &Name, const AnsiString &Text);
// Buffer keeps its contents when the key cannot be opened; else it is
// emptied and filled with the value (cut to Size characters).
void RegReadString(HKEY Root, const AnsiString &Key, const AnsiString &Name, AnsiString &Buffer, size_t Size);
// True when the key does not exist or the value is gone afterwards.
bool RegDeleteValueIfPresent(HKEY Root, const AnsiString &Key, const AnsiString &Name);
void RegDeleteAllUsers(const AnsiString &Key, const AnsiString &Name);
// Deletes Key while it has neither sub-keys nor values, then its parent and
// so on upwards; stops at a key that is not empty or missing, and at the
// hive's root (Base). Nothing for a key path of 100 characters or more.
void RegRemoveEmptyKeys(HKEY Root, const AnsiString &Key, const AnsiString &Base = "");
void RegRemoveEmptyKeysAllUsers(const AnsiString &Key);

// The help viewers' lists of allowed addresses ("UrlAllowList" under these
// keys of HKEY_LOCAL_MACHINE): entries each ended by ';'.
extern const char *const UrlAllowKeys[2];
constexpr size_t UrlAllowLimit = 1999;
// Adds Entry unless it is already one of the list's entries (ignoring
// case) or the list would reach 2000 characters.
void AddUrlAllowEntry(const AnsiString &Key, const AnsiString &Entry);
// Removes the first entry that equals Entry (ignoring case): whole entries
// only, never a part of another. A list left holding only "file://;" is
// deleted with its empty keys.
void RemoveUrlAllowEntry(const AnsiString &Key, const AnsiString &Entry);
// The list operations on a list text (what the routines above write back).
AnsiString AddedUrlAllowList(const AnsiString &List, const AnsiString &Entry);
AnsiString RemovedUrlAllowList(const AnsiString &List, const AnsiString &Entry, bool &Found);

extern const char *const UninstallRoot;  // "Software\...\Uninstall\"
extern const char *const Publisher;
// The uninstall entry's key for a script's "UserKey" ("" without one).
AnsiString UninstallEntryKey(const AnsiString &UserKey);
// The folder an earlier install of this script went to ("" when none).
std::string PreviousTarget(const AnsiString &UserKey);
// The uninstall command written for a target folder: the quoted path of
// the installer there and the argument "u".
AnsiString UninstallString(const std::string &Target);

// The registry pass: user values into every user hive, class values, the
// uninstall entry; Uninstalling deletes them again. Target is the target
// folder, put in place of each "%s". SvnFiles tells whether the machine
// allows the SVN files (read for every user key). False when a write failed.
bool ProcessRegistry(const TSetupScript &Script, const std::string &Target, bool Uninstalling, bool &SvnFiles);
