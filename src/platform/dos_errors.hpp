#pragma once
// DOS error numbers, as the file layer reports them in a Status (status.hpp), so
// that the callers read the same numbers a DOS program would see (and a run-time
// I/O error exits with them).

namespace zentar::platform {

inline constexpr int kDosOk = 0;
inline constexpr int kDosInvalidFunction = 1;
inline constexpr int kDosFileNotFound = 2;
inline constexpr int kDosPathNotFound = 3;
inline constexpr int kDosTooManyOpenFiles = 4;
inline constexpr int kDosAccessDenied = 5;  // also a sharing conflict on open
inline constexpr int kDosInvalidHandle = 6;
inline constexpr int kDosInvalidAccessCode = 12;
inline constexpr int kDosNoMoreFiles = 18;
inline constexpr int kDosSeekError = 25;
inline constexpr int kDosWriteFault = 29;
inline constexpr int kDosReadFault = 30;
inline constexpr int kDosLockViolation = 33;
inline constexpr int kDosSharingBufferExceeded = 36;

// The run-time errors of the file routines, with which a program ends on an I/O
// error of its own making or the disk's.
inline constexpr int kDiskReadError = 100;   // a read past the end or refused
inline constexpr int kDiskWriteError = 101;  // a write the disk had no room for
inline constexpr int kFileNotAssigned = 102;
inline constexpr int kFileNotOpen = 103;
inline constexpr int kFileNotOpenForInput = 104;
inline constexpr int kFileNotOpenForOutput = 105;

}  // namespace zentar::platform
