#pragma once

// Error numbers of the database engine, as callers test and show them.
namespace dao::jet {

inline constexpr int ReservedError = 3000;  // any engine failure without a closer number
inline constexpr int InvalidArgument = 3001;
inline constexpr int TableExists = 3010;        // "Table '|' already exists."
inline constexpr int UpdateWithoutEdit = 3020;  // Update or CancelUpdate without AddNew or Edit
inline constexpr int NoCurrentRecord = 3021;
inline constexpr int DuplicateKey = 3022;
inline constexpr int FileNotFound = 3024;
inline constexpr int DiskFull = 3026;
inline constexpr int ReadOnly = 3027;  // database or object is read-only
inline constexpr int NotValidPassword = 3031;
inline constexpr int NoTransaction = 3034;  // commit or rollback without BeginTrans
inline constexpr int OutOfMemory = 3035;
inline constexpr int DiskOrNetworkError = 3043;
inline constexpr int NotValidPath = 3044;
inline constexpr int CannotOpenFile = 3051;  // in use or no permission
inline constexpr int TooFewParameters = 3061;
inline constexpr int NullInIndex = 3058;  // index or primary key cannot contain Null
inline constexpr int Cancelled = 3059;    // the statement was stopped (operation canceled by user)
inline constexpr int CannotExecuteSelect = 3065;
inline constexpr int SyntaxError = 3075;
inline constexpr int TableNotFound = 3078;  // cannot find input table or query
inline constexpr int AmbiguousField = 3079;
inline constexpr int InvalidName = 3125;
inline constexpr int FieldTooSmall = 3163;
inline constexpr int RecordDeleted = 3167;
inline constexpr int FieldDefinedTwice = 3191;
inline constexpr int DatabaseExists = 3204;
inline constexpr int Locked = 3218;  // could not update; currently locked
inline constexpr int InvalidOperation = 3219;
// The engine ended the caller's transaction after an error (a full disk, for one): nothing more
// is written through the connection until the caller rolls back.
inline constexpr int TransactionEnded = 3246;
inline constexpr int InvalidFieldType = 3259;
inline constexpr int ItemNotFound = 3265;  // item not found in this collection
inline constexpr int PrimaryKeyExists = 3283;
inline constexpr int IndexExists = 3284;
inline constexpr int NoFieldDefined = 3264;
inline constexpr int ZeroLengthNotAllowed = 3315;
inline constexpr int UnrecognizedFormat = 3343;  // not a document database, or damaged
inline constexpr int NumericOverflow = 3349;
inline constexpr int ObjectClosed = 3420;  // object invalid or no longer set
inline constexpr int ConversionError = 3421;
inline constexpr int TypeMismatch = 3464;

}  // namespace dao::jet
