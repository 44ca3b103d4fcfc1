// Error numbers and texts of the compression control, and the error its engine throws.
#pragma once

#include "platform/error/ComponentError.h"

namespace zlibtool {

// The control's name as the source of its errors.
inline constexpr char kSource[] = "ZlibTool";

// The run-time library's numbers where one fits, so the program's error boxes show a file
// that is missing or a full disk as it shows them elsewhere; 380 for a bad property value;
// 620s for what only this control can say.
enum ZlibToolErrorNumber : int {
    kErrOutOfMemory = 7,
    kErrFileNotFound = 53,
    kErrIo = 57,
    kErrDiskFull = 61,
    kErrPermissionDenied = 70,
    kErrPathFileAccess = 75,
    kErrPropertyValue = 380,
    kErrDamaged = 621,
    kErrBusy = 622,
    kErrNoRoom = 623,
};

inline constexpr const char* kMsgOutOfMemory = "Out of memory";
inline constexpr const char* kMsgFileNotFound = "File not found";
inline constexpr const char* kMsgIo = "Device I/O error";
inline constexpr const char* kMsgDiskFull = "Disk full";
inline constexpr const char* kMsgPermissionDenied = "Permission denied";
inline constexpr const char* kMsgPathFileAccess = "Path/File access error";
inline constexpr const char* kMsgPropertyValue = "Invalid property value";
inline constexpr const char* kMsgDamaged = "The input file is not a compressed file or is damaged.";
inline constexpr const char* kMsgBusy = "The control is busy with a file operation.";
inline constexpr const char* kMsgNoRoom =
    "The file unpacks to more than its disk has room for; unpacking stopped before the disk was full "
    "and what was unpacked was removed.";

// Thrown by the engine; the control turns it into its recorded error.
using ZlibToolError = klv::ComponentError<kSource>;

}  // namespace zlibtool
