// Error numbers and texts of the cipher control, and the error its engine throws.
#pragma once

#include "platform/error/ComponentError.h"

namespace vedes {

// The control's name as the source of its errors.
inline constexpr char kSource[] = "VeDes";

// Error numbers the control raises. 380, 381 and 600 are the interface's own; the
// others cover refusals the control adds (no key, re-entry, bad input, I/O), a failed read
// or write and a full device with the run-time library's numbers.
enum CipherErrorNumber : int {
    kErrIo = 57,
    kErrDiskFull = 61,
    kErrKeyText = 380,
    kErrBufIndex = 381,
    kErrBufStorage = 600,
    kErrNoKey = 601,
    kErrBusy = 602,
    kErrNotEncrypted = 603,
    kErrWrongKey = 604,
    kErrTooLarge = 605,
};

inline constexpr const char* kMsgDiskFull = "Disk full";
inline constexpr const char* kMsgBufIndex = "Invalid property array index";
inline constexpr const char* kMsgBufStorage = "Could not allocate storage for decryption buffer!";
inline constexpr const char* kMsgNoKey = "No key has been set: assign DesKey first.";
inline constexpr const char* kMsgBusy = "The control is busy with another operation.";
inline constexpr const char* kMsgNotEncrypted = "The input file is not an encrypted file or is damaged.";
inline constexpr const char* kMsgWrongKey = "The key does not match the key the file was encrypted with.";
inline constexpr const char* kMsgTooLarge = "Files of 4 GB or more cannot be encrypted.";

// Thrown by the engine; the control turns it into its recorded error.
using CipherError = klv::ComponentError<kSource>;

}  // namespace vedes
