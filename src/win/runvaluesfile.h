// The file beside a command file that keeps the managed Run values as they were taken
// (core/takenrunvalues.h): reading it into a list, and keeping it in step whenever the list is
// saved, in an order that a kill at any moment cannot break.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/takenrunvalues.h"

// What the file beside a command file holds. Raises EFileError when it exists but cannot be read.
struct TRunValuesRead {
    bool Exists = false;
    bool Damaged = false;  // it is there, but not as Velmora writes it: nothing in it is used
    std::vector<TTakenRunValue> Values;
};
TRunValuesRead ReadRunValuesBeside(const std::string& CommandFilePath);

// Replaces the file beside a command file with Values (flushed, then moved into place); with no
// values there is no file. Raises EFileError.
void WriteRunValuesBeside(const std::string& CommandFilePath, const std::vector<TTakenRunValue>& Values);

// The file beside From as it is, beside To (a copy of the list kept under another name); none
// there when From has none. Raises EFileError.
void CopyRunValuesBeside(const std::string& FromCommandFilePath, const std::string& ToCommandFilePath);

// Keeps the file beside the command file a store saves in step with the list: before the list is
// written, the file holds every entry of the list (and the entries it held already, for the
// commands the file on disk still has); after, only the list's. A kill at any moment therefore
// finds an entry on disk for every command of the saved list, and a Run value deleted after its
// command was saved has its entry too.
class TRunValuesKeeper {
public:
    // The file beside CommandFilePath is now known to hold Values (as just read); Stale: it must be
    // written whatever it holds (it was damaged).
    void Known(const std::string& CommandFilePath, std::vector<TTakenRunValue> Values, bool Stale = false);

    // Saves List into CommandFilePath through WriteList, with the file beside it in step.
    void Save(TCommandList& List, const std::string& CommandFilePath, const std::function<void()>& WriteList);

private:
    std::string commandFile_;
    std::vector<TTakenRunValue> onDisk_;
    bool stale_ = false;
};
