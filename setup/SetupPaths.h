// Where the installer puts things on this desktop, and the one place where
// the script's Windows-form paths ('\' between names) become file-system
// paths. The folders follow the XDG base directories, so that moving
// $XDG_DATA_HOME (or $HOME) moves every one of them:
//   program files  $XDG_DATA_HOME (the default target is below it)
//   programs       $XDG_DATA_HOME/applications (a group is a sub-folder)
//   icons          $XDG_DATA_HOME/icons (where icon themes look)
// File-system paths are UTF-8; script texts are cp1252 and converted here.
#pragma once

#include "SysUtils.h"

#include <string>

std::string DataHomeFolder();
// The folder that stands for the system's program-files folder.
std::string ProgramFilesFolder();
// The programs folder; False when no user data folder can be found.
bool GetProgramsFolder(std::string &Folder);
std::string IconsFolder();

// True for a name that stays inside its folder: not empty, not "." or "..",
// no '/' or '\', no control character.
bool IsSafeName(const AnsiString &Name);

// Maps a script path relative to Folder ("help\BOOK.CHM") onto the file
// system. False, with Out untouched, when the path would leave Folder: an
// absolute path, a drive ("C:..."), an empty, "." or ".." name.
bool MapScriptPath(const std::string &Folder, const AnsiString &Path, std::string &Out);

// A path text of the script with every "%s" replaced by Target and the
// script's own '\' turned into '/' (Target itself is left as it is).
std::string FormatScriptPath(const std::string &Text, const std::string &Target);

// True when Target is a path that the installer accepts as its target: an
// absolute path without a "." or ".." name.
bool IsAcceptableTarget(const std::string &Target);

// Creates Path and its missing parents. A folder that exists, or one that
// cannot be created for lack of rights while a deeper one still can, does
// not count; any other failure does (False).
bool MakeDirChain(const std::string &Path);
// Removes Path and then each of its parents while they are empty, deepest
// first, but only folders strictly below Floor: Floor and everything above
// it stay, and so does a Path outside Floor.
void RemoveDirChain(const std::string &Path, const std::string &Floor);
// True when Path lies on a network file system (or is a "\\server" path).
bool IsNetworkPath(const std::string &Path);

// "a/b/c" -> "a/b"; "" when there is no '/'.
std::string ParentFolder(const std::string &Path);
// Lexically normalised absolute path (no trailing '/', no "//").
std::string CleanPath(const std::string &Path);
// True when Path equals Folder or lies below it (lexically).
bool IsInside(const std::string &Path, const std::string &Folder);
